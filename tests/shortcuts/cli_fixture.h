// What the shortcut command-line tests share: a vador build, a fake MetadataService and a temporary
// project, with the environment's service settings cleared so the project's configuration decides.
#pragma once

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "cli/distribution.h"
#include "support/cli.h"
#include "support/env_guard.h"
#include "support/fake_server.h"
#include "support/temp_dir.h"

namespace vellora::test {

class ShortcutCliTest : public ::testing::Test {
 protected:
  // Runs the words with "P" standing for the project path, in the project folder.
  CliResult Run(std::vector<std::string> words) const {
    for (std::string& word : words) {
      if (word == "P") word = project_.path();
    }
    return RunCli(std::move(words), project_.path());
  }

  // The plan request a shortcut files for `domain` and `operation`.
  static nlohmann::json PlanRequest(const std::string& domain, const std::string& operation,
                                    nlohmann::json spec) {
    return {{"context", {{"locale", "zh-CN"}, {"source", "cli"}}},
            {"domain", domain},
            {"mode", operation},
            {"operation", operation},
            {"spec", std::move(spec)}};
  }

  EnvGuard env_ = ServiceVariablesUnset();
  FakeServer fake_;
  TempProject project_;
  cli::ScopedDistributionOverride vador_build_{{"vl-fernhollow-vador", "-vador", "vador", "vador"}};
};

}  // namespace vellora::test
