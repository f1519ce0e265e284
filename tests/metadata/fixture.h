// A project whose active environment points at a fake MetadataService, and a runner that hands a
// command straight to the metadata dispatcher (after routing and the provider check) with the
// same error handling as app::Run.
#pragma once

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "base/error.h"
#include "cli/invocation.h"
#include "metadataverbs/dispatcher.h"
#include "support/cli.h"
#include "support/env_guard.h"
#include "support/fake_server.h"
#include "support/temp_dir.h"

namespace vellora::test {

class MetadataTest : public ::testing::Test {
 protected:
  MetadataTest() { Configure(Env()); }

  // The active environment "dev": the fake's address and a MetadataService token of its own
  // beside the user token, so that the two headers can be told apart.
  nlohmann::json Env() const {
    return {{"metadataService", {{"url", mds_.url() + "/"}, {"accessToken", "Bearer MST"}}},
            {"accessToken", "UT"},
            {"apiSvc", "x"},
            {"setupSvc", "y"},
            {"secretKey", "s"},
            {"pluginToken", "p"}};
  }
  void Configure(const nlohmann::json& env, const std::string& name = "dev") const {
    project_.WriteConfig(nlohmann::json{{"use", name}, {name, env}}.dump());
  }

  // "<verb> <target> <project> <args...>" through metadataverbs::Handle; the error message, when there is
  // one, is in `err` with status 1.
  CliResult Handle(const std::string& verb, std::vector<std::string> args,
                   const std::string& target = "vador") {
    std::vector<std::string> words = {verb, target, project_.path()};
    words.insert(words.end(), args.begin(), args.end());
    return HandleWords(std::move(words));
  }
  CliResult HandleWords(std::vector<std::string> words) {
    std::ostringstream out, err;
    CliResult r;
    try {
      metadataverbs::Handle(cli::Invocation::From(std::move(words), out, err, project_.path()));
      r.status = 0;
    } catch (const Error& e) {
      err << e.what();
      r.status = 1;
    }
    r.out = out.str();
    r.err = err.str();
    return r;
  }

  EnvGuard env_{{"VELLORA_METADATA_SERVICE_URL", std::nullopt},
                {"VELLORA_METADATA_SERVICE_ACCESS_TOKEN", std::nullopt},
                {"VELLORA_EXECUTION_MODE", std::nullopt},
                {"http_proxy", std::nullopt},
                {"HTTP_PROXY", std::nullopt}};
  FakeServer mds_;
  TempProject project_;
};

}  // namespace vellora::test
