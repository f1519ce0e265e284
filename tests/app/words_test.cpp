// What the front door makes of words that are no request: "-h" and "--help" anywhere ask for the
// usage, and a word that is not valid UTF-8 never reaches a request or a created file's name. Each
// case runs a whole command in a project whose services all point at a recording server.
#include <gtest/gtest.h>

#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "base/files.h"
#include "config/credentials.h"
#include "support/cli.h"
#include "support/env_guard.h"
#include "support/fake_server.h"
#include "support/kill_runs.h"
#include "support/temp_dir.h"

namespace vellora::test {
namespace {

using nlohmann::json;

constexpr char kBadJSON[] = "{\"id\":\"Se\xffings\",\"name\":\"Se\xffings\",\"apiName\":\"Se\xffings\"}";

class WordsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fake_.On("*", "*",
             FakeResponse::Json(R"({"code":"200","result":true,"msg":"ok","data":{"id":"r1","list":[{"id":"r1"}]}})"));
    project_.WriteConfig(json({{"use", "dev"},
                               {"dev",
                                {{"setupSvc", fake_.url() + "/setup"},
                                 {"apiSvc", fake_.url() + "/apisvc"},
                                 {"baseUrl", fake_.url()},
                                 {"accessToken", "token-1"},
                                 {"metadataService", {{"url", fake_.url()}, {"accessToken", "mds-1"}}}}}})
                             .dump());
    base::WriteFile(project_.Path("bad.json"), kBadJSON);
  }

  CliResult Run(std::vector<std::string> words) const { return RunCli(std::move(words), project_.path()); }

  EnvGuard env_ = ServiceVariablesUnset();
  FakeServer fake_;
  config::ScopedDeveloperAPIBaseForTesting default_base_{fake_.url()};
  TempProject project_;
};

TEST_F(WordsTest, HelpAnywhereAfterTheProgramNamePrintsTheUsageAndTouchesNothing) {
  const CliResult help = Run({"help"});
  ASSERT_EQ(help.status, 0) << help;
  ASSERT_NE(help.out.find("Usage:"), std::string::npos) << help;
  const std::vector<std::vector<std::string>> lines = {
      // Words that a command would take as a name, an id or an environment.
      {"delete", "user", ".", "--help"},
      {"delete", "user", "--help"},
      {"delete", "pagecomponent", "--help"},
      {"delete", "customPage", ".", "--help"},
      {"delete", "classes", ".", "-h"},
      {"delete", "report", ".", "--help"},
      {"create", "classes", "--help"},
      {"create", "project", "-h"},
      {"create", "trigger", "-h", "."},
      {"use", "config", "--help"},
      {"use", "config", "dev", "--help"},
      // After a body, in the place of the project path, as the target.
      {"update", "role", ".", R"({"name":"x"})", "--help"},
      {"get", "role", "--help", "."},
      {"get", "--help"},
      {"query", "openapi", ".", "-h"},
      {"plan", "vador", ".", "objects", "--help"},
      {"init", "project-layout", ".", "--help"},
      {"init", "test-governance", ".", "P1", "-h"},
      // The information and documentation words, whose later words mean nothing else.
      {"doc", "--help"},
      {"doc", "list", "-h"},
      {"domains", "--help"},
      {"doctor", "platform", "--help"},
      {"--help", "version"},
      {"-h", "delete", "user"},
  };
  const std::map<std::string, std::string> before = TreeSnapshot(project_.path());
  for (const auto& words : lines) {
    const std::string name = words[0] + " " + words[1];
    const CliResult r = Run(words);
    EXPECT_EQ(r.status, 0) << name << "\n" << r;
    EXPECT_EQ(r.out, help.out) << name;
    EXPECT_EQ(r.err, help.err) << name;
    EXPECT_EQ(fake_.request_count(), 0u) << name;
    EXPECT_EQ(TreeSnapshot(project_.path()), before) << name;
  }
}

TEST_F(WordsTest, OtherHelpSpellingsAfterTheVerbKeepTheirMeaning) {
  // Only "-h" and "--help" ask for help in a later place: "-help" is an id like any other.
  const CliResult r = Run({"delete", "role", ".", "-help"});
  EXPECT_EQ(r.out.find("Usage:"), std::string::npos) << r;
  EXPECT_NE(fake_.request_count(), 0u) << r;
}

TEST_F(WordsTest, WordsThatAreNotUTF8NeverReachARequestOrAName) {
  struct Case {
    const char* name;
    std::vector<std::string> words;
    std::string error;  // the command's own error (standard error holds it)
  };
  const Case cases[] = {
      // Ids and names that become a request's body, at any depth of it.
      {"user id in a nested record", {"delete", "user", ".", "\xff"}, R"(vellora delete user: "\xff" is not valid UTF-8)"},
      {"report id", {"detail", "report", ".", "Se\xffings"}, R"("Se\xffings" is not valid UTF-8)"},
      {"report folder", {"get", "reportFolder", ".", "\xff"}, R"("\xff" is not valid UTF-8)"},
      {"class delete", {"delete", "classes", ".", "Se\xffings"}, R"("Se\xffings" is not valid UTF-8)"},
      {"trigger delete", {"delete", "trigger", ".", "Se\xffings"}, R"("Se\xffings" is not valid UTF-8)"},
      // JSON arguments and @file bodies: refused as JSON text, never read with U+FFFD.
      {"@file body", {"update", "reportFolder", ".", "f1", "@bad.json"}, "invalid UTF-8 in JSON text"},
      {"@file body of a row", {"update", "role", ".", "@bad.json"}, "invalid UTF-8 in JSON text"},
      {"JSON word", {"update", "role", ".", "{\"name\":\"Se\xffings\"}"}, "invalid UTF-8 in JSON text"},
      {"percent-encoded JSON", {"update", "role", ".", "%7B%22name%22%3A%22%FF%22%7D"}, "invalid UTF-8 in JSON text"},
      // Created files' names.
      {"class name", {"create", "classes", "Se\xffings"}, R"(vellora create classes: "Se\xffings" is not valid UTF-8)"},
      {"trigger name", {"create", "trigger", "Se\xffings", "."}, R"("Se\xffings" is not valid UTF-8)"},
      {"timer name", {"create", "timer", "Se\xffings", "."}, R"("Se\xffings" is not valid UTF-8)"},
      {"html name", {"create", "html", "Se\xffings", "."}, R"("Se\xffings" is not valid UTF-8)"},
      {"project name", {"create", "project", "Se\xffings"}, R"(vellora create project: "Se\xffings" is not valid UTF-8)"},
      // A name written down for later commands to select.
      {"environment", {"use", "config", "Se\xffings"}, R"(vellora use config: "Se\xffings" is not valid UTF-8)"},
  };
  const std::map<std::string, std::string> before = TreeSnapshot(project_.path());
  for (const Case& c : cases) {
    const CliResult r = Run(c.words);
    EXPECT_EQ(r.status, 1) << c.name << "\n" << r;
    EXPECT_NE(r.err.find(c.error), std::string::npos) << c.name << "\n" << r;
    EXPECT_EQ(r.out, "") << c.name;
    EXPECT_EQ(fake_.request_count(), 0u) << c.name;
    EXPECT_EQ(TreeSnapshot(project_.path()), before) << c.name;
  }
}

TEST_F(WordsTest, LocalPathsMayHoldAnyBytes) {
  // A folder and a file that are only opened: their names are the user's, whatever the bytes.
  const std::string folder = project_.MakeDir("p\xff");
  base::WriteFile(project_.Path("body\xff.json"), R"({"id":"r1","name":"n"})");

  const CliResult created = Run({"create", "trigger", "Settings", folder});
  EXPECT_EQ(created.status, 0) << created;
  EXPECT_TRUE(base::IsRegularFile(folder + "/backend/triggers/Settings/Settings.java")) << created;

  const CliResult sent = Run({"update", "role", ".", "@body\xff.json"});
  EXPECT_EQ(sent.status, 0) << sent;
  ASSERT_EQ(fake_.request_count(), 1u) << sent;
  EXPECT_NE(fake_.request(0).body.find("\"name\":\"n\""), std::string::npos) << fake_.request(0).body;
}

}  // namespace
}  // namespace vellora::test
