// Runs command lines in-process with an empty temporary working directory and the provider
// environment variables cleared.
#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "support/cli.h"
#include "support/env_guard.h"
#include "support/temp_dir.h"

namespace vellora::test {

using Result = vellora::test::CliResult;

class RunTest : public ::testing::Test {
 protected:
  Result Run(const std::vector<std::string>& words) { return vellora::test::RunCli(words, dir_); }

  static Result RunIn(const std::vector<std::string>& words, const std::string& cwd) {
    return vellora::test::RunCli(words, cwd);
  }

  // The error report of a routed command.
  static std::string Routed(const std::string& message) {
    return "\n\u8bf7\u67e5\u770b\u5e2e\u52a9\uff1avellora --help " + message + "\n\n";
  }

  vellora::test::TempDir tmp_{"vellora-command-*"};
  std::string dir_ = tmp_.path();
  vellora::test::EnvGuard env_{{"VELLORA_EXECUTION_MODE", std::nullopt},
                               {"VELLORA_METADATA_SERVICE_URL", std::nullopt}};
};

}  // namespace vellora::test
