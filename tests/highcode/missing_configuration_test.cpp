// The page and high-code commands in a folder without a configuration: the message names the
// project as the user typed it, never the folder it was resolved to.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/cli.h"
#include "support/temp_dir.h"

namespace vellora::test {
namespace {

// Each command line reaches the configuration (the local files it reads first are in place) with
// the project typed as "."; and one typed as a relative folder below the working one.
TEST(MissingConfigurationTest, NamesTheProjectAsTyped) {
  TempDir dir;
  for (const std::vector<std::string>& words : std::vector<std::vector<std::string>>{
           {"create", "classes", "Foo"},
           {"create", "timer", "T1"},
           {"create", "trigger", "Acc/Trig"},
           {"create", "pagecomponent", "vl-comp"},
       }) {
    const CliResult made = RunCli(words, dir.path());
    ASSERT_EQ(made.status, 0) << made;
  }
  dir.Write("backend/triggers/Acc/Trig/config.json", R"({"targetObjectId":"acc","triggerTime":"before"})");
  dir.Write("html/page1/config.json", R"({"apiName":"page1"})");
  dir.Write("html/page1/index.html", "<p></p>\n");
  dir.Write("frontend/scripts/Account/onLoad/onLoad.js", "function main() {}\n");
  dir.Write("frontend/scripts/Account/onLoad/config.json", R"({"name":"onLoad"})");
  dir.Write("logo.png", "png");
  const std::vector<std::vector<std::string>> commands = {
      {"detail", "customPage", ".", "page1"},
      {"create", "customPage", ".", R"({"pageApi":"page1","pageName":"P"})"},
      {"update", "customPage", ".", "page1", R"({"pageName":"P"})"},
      {"verify", "injectionPage", ".", "page1"},
      {"bind", "pagecomponent", ".", "page1", "vl-comp"},
      {"get", "pagecomponent", "."},
      {"detail", "pagecomponent", "", "1", "."},
      {"pull", "pagecomponent", "vl-comp", "."},
      {"delete", "pagecomponent", "vl-comp", "."},
      {"publish", "pagecomponent", "vl-comp", "."},
      {"publish", "classes", "Foo", "."},
      {"publish", "timer", "T1", "."},
      {"publish", "trigger", "Acc/Trig", "."},
      {"detail", "trigger", ".", "x"},
      {"publish", "visualPage", "p", "."},
      {"get", "visualPage", "."},
      {"get", "staticResource", "."},
      {"update", "staticResource", ".", "1", "logo", "logo.png"},
      {"publish", "html", "page1", "."},
      {"create", "validationRule", ".", R"({"name":"r"})"},
      {"get", "validationRule", ".", "acc"},
      {"publish", "script", "Account/onLoad", "."},
  };
  for (const std::vector<std::string>& words : commands) {
    const CliResult r = RunCli(words, dir.path());
    EXPECT_EQ(r.status, 1) << words[0] << " " << words[1] << r;
    EXPECT_NE(r.err.find("no valid vellora-cli config found in .\n"), std::string::npos)
        << words[0] << " " << words[1] << r;
  }
  TempDir work;
  work.MakeDir("sub");
  const CliResult below = RunCli({"get", "pagecomponent", "sub"}, work.path());
  EXPECT_NE(below.err.find("no valid vellora-cli config found in sub\n"), std::string::npos) << below;
}

}  // namespace
}  // namespace vellora::test
