// A solvane project whose configuration names one fake server as its setup service (/setup), API
// service (/apisvc, with the token service at /apisvc/api/cauth/token) and developer console
// (baseUrl). The configuration holds an access token, so loading it makes no request.
#pragma once

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "config/credentials.h"
#include "jsonx/writer.h"
#include "support/cli.h"
#include "support/env_guard.h"
#include "support/fake_server.h"
#include "support/solvane_env.h"
#include "support/temp_dir.h"

namespace vellora::test {

class ModulesTest : public ::testing::Test {
 protected:
  static constexpr const char* kTokenPath = "/apisvc/api/cauth/token";
  static constexpr const char* kProviderLine =
      "vellora low-code provider: uiapi (strict_distribution; safety=direct_uiapi_no_server_rollback)\n";

  void SetUp() override {
    fake_.On("POST", kTokenPath, FakeResponse::Json(R"({"result":true,"data":{"accessToken":"AT1"}})"));
    Configure(Env());
  }

  // The active environment: complete, so loading it asks nothing of the platform.
  nlohmann::json Env(const nlohmann::json& extra = nlohmann::json::object()) const {
    nlohmann::json env = CompleteSolvaneEnv(fake_.url());
    if (extra.is_object()) env.update(extra);
    return env;
  }

  void Configure(const nlohmann::json& env) const {
    project_.WriteConfig(jsonx::MarshalIndent(nlohmann::json{{"use", "dev"}, {"dev", env}}));
  }

  CliResult Run(std::vector<std::string> words) const { return RunCli(std::move(words), project_.path()); }

  // The report of a failed routed command.
  static std::string Routed(const std::string& message) {
    return "\n\u8bf7\u67e5\u770b\u5e2e\u52a9\uff1avellora --help " + message + "\n\n";
  }

  // The requests other than the token service's.
  std::vector<RecordedRequest> ServiceRequests() const {
    std::vector<RecordedRequest> got;
    for (const RecordedRequest& r : fake_.requests()) {
      if (r.path != kTokenPath) got.push_back(r);
    }
    return got;
  }
  size_t TokenRequests() const { return fake_.RequestsTo("POST", kTokenPath).size(); }

  EnvGuard env_ = ServiceVariablesUnset();
  FakeServer fake_;
  config::ScopedDeveloperAPIBaseForTesting default_base_{fake_.url() + "/default"};
  TempProject project_;
};

}  // namespace vellora::test
