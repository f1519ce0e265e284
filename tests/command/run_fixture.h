// In-process runner for command::Run with an empty temporary working directory and the provider
// environment variables cleared.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "base/env.h"
#include "base/files.h"
#include "command/command.h"

namespace vellora::testing_local {

struct Result {
  int status;
  std::string out;
  std::string err;
};

// Sets environment variables for the lifetime of the guard and restores them afterwards.
class EnvGuard {
 public:
  void Set(const std::string& name, const std::optional<std::string>& value) {
    saved_.push_back({name, base::LookupEnv(name)});
    base::SetEnv(name, value);
  }
  ~EnvGuard() {
    for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) base::SetEnv(it->first, it->second);
  }

 private:
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

class RunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = base::MakeTempDir("", "vellora-command-*");
    env_.Set("VELLORA_EXECUTION_MODE", std::nullopt);
    env_.Set("VELLORA_METADATA_SERVICE_URL", std::nullopt);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  Result Run(const std::vector<std::string>& words) { return RunIn(words, dir_); }

  static Result RunIn(const std::vector<std::string>& words, const std::string& cwd) {
    std::ostringstream out, err;
    int status = command::Run(words, out, err, cwd);
    return {status, out.str(), err.str()};
  }

  // The error report of a routed command.
  static std::string Routed(const std::string& message) {
    return "\n\u8bf7\u67e5\u770b\u5e2e\u52a9\uff1avellora --help " + message + "\n\n";
  }

  std::string dir_;
  EnvGuard env_;
};

}  // namespace vellora::testing_local
