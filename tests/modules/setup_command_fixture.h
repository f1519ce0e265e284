// The setup-service module commands: every post answered with one business failure, so tests see
// that answers are printed unchecked.
#pragma once

#include <string>
#include <vector>

#include "highcode/fixture.h"
#include "shortcuts/shortcuts.h"
#include "support/temp_dir.h"

namespace vellora::test {

class SetupCommandTest : public HighcodeTest {
 protected:
  static constexpr const char* kAnswer = "{\"msg\":\"\\u003cok\\u003e\",\"success\":false}\n";

  void SetUp() override {
    ModulesTest::SetUp();
    fake_.On("POST", "*", FakeResponse::Json(R"({"success":false,"msg":"<ok>"})"));
  }

  // The provider line that the low-code shortcuts among these commands print first.
  static std::string Provider(const std::vector<std::string>& words) {
    return shortcuts::IsLowCodeShortcut(words[0], words[1]) ? kProviderLine : "";
  }

  // ExpectRefused with the provider line of `words`.
  void ExpectRefusedRouted(const std::vector<std::string>& words, const std::string& error) {
    ExpectRefused(words, error, "", Provider(words));
  }

  // `verb module` run in a folder without configuration fails on the configuration, not on the
  // verb or arguments.
  static void ExpectConfigurationFirst(const std::string& verb, const std::string& module) {
    TempDir bare;
    CliResult r = RunCli({verb, module, bare.path()}, bare.path());
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err.find("unsupported"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("vellora " + verb), std::string::npos) << r.err;
  }
};

}  // namespace vellora::test
