// The environment of a complete solvane project whose services are one fake server: its setup
// service (/setup/), API service (/apisvc) and developer console. Complete, so that loading it asks
// nothing of the platform.
#pragma once

#include <nlohmann/json.hpp>
#include <string>

namespace vellora::test {

inline nlohmann::json CompleteSolvaneEnv(const std::string& url) {
  return {{"setupSvc", url + "/setup/"},
          {"apiSvc", url + "/apisvc"},
          {"baseUrl", url},
          {"accessToken", "AT0"},
          {"secretKey", "SK"},
          {"pluginToken", "PT"},
          {"username", "amy"},
          {"safetyMark", "SM"},
          {"clientId", "CID"},
          {"openSecretKey", "OSK"},
          {"orgId", 1234567890123}};
}

}  // namespace vellora::test
