// Output that cannot be written is a failure of the command, reported once.
#include <gtest/gtest.h>

#include <cerrno>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "app/command.h"
#include "jsonx/writer.h"
#include "support/fake_server.h"
#include "support/refusing_stream.h"
#include "support/solvane_env.h"
#include "support/temp_dir.h"

namespace vellora::app {
namespace {

using test::RefusingBuf;

TEST(OutputTest, AnOutputThatCannotBeWrittenFailsTheCommand) {
  struct Case {
    const char* name;
    std::vector<std::string> words;
    int error;
    std::string err;
  };
  const Case cases[] = {
      {"version to a full disk", {"version"}, ENOSPC, "write error: no space left on device\n"},
      {"catalog to a full disk", {"domains"}, ENOSPC, "write error: no space left on device\n"},
      {"documentation to a closed stream", {"doc", "list"}, EBADF, "write error: bad file descriptor\n"},
      {"reader gone: quiet", {"version"}, EPIPE, ""},
  };
  for (const Case& c : cases) {
    RefusingBuf refusing(c.error);
    std::ostream out(&refusing);
    std::ostringstream err;
    EXPECT_EQ(app::Run(c.words, out, err, "/"), 1) << c.name;
    EXPECT_EQ(err.str(), c.err) << c.name;
  }
}

// The stream that carries the result fails the command in the same words whichever it is: the
// changelog's result is on standard error, and a workflow that checks its own output (format)
// reports as the router does, never with words of its own.
TEST(OutputTest, TheResultsOwnStreamFailsTheCommandInTheSameWords) {
  test::TempDir project;
  project.Write("backend/classes/Foo/Foo.java", "public class Foo {\n    int x;\n}\n");
  struct Case {
    const char* name;
    std::vector<std::string> words;
    bool result_on_err;
    int error;
    std::string err;  // what reaches standard error when it is not the refusing stream
  };
  const Case cases[] = {
      {"changelog to a full disk", {"changelog"}, true, ENOSPC, ""},
      {"changelog to a closed pipe", {"changelog"}, true, EPIPE, ""},
      {"format to a full disk", {"format", "classes", "Foo", project.path()}, false, ENOSPC,
       "write error: no space left on device\n"},
      {"format to a closed pipe", {"format", "classes", "Foo", project.path()}, false, EPIPE, ""},
  };
  for (const Case& c : cases) {
    RefusingBuf refusing(c.error);
    std::ostream refused(&refusing);
    std::ostringstream other;
    std::ostream& out = c.result_on_err ? static_cast<std::ostream&>(other) : refused;
    std::ostream& err = c.result_on_err ? refused : static_cast<std::ostream&>(other);
    EXPECT_EQ(app::Run(c.words, out, err, project.path()), 1) << c.name;
    EXPECT_EQ(other.str(), c.err) << c.name;
  }
  // The same commands succeed when their streams take the result.
  for (const Case& c : cases) {
    std::ostringstream out, err;
    EXPECT_EQ(app::Run(c.words, out, err, project.path()), 0) << c.name << err.str();
    EXPECT_FALSE((c.result_on_err ? err : out).str().empty()) << c.name;
  }
}

// Every command whose result is its report on standard error: a report that did not arrive fails
// it, and a reader that went away ends it quietly with the same status. A creator is done only
// once it has said so: its files go again; what a pull wrote stays, as the server's side does.
TEST(OutputTest, EveryResultOnStandardErrorThatCannotBeWrittenFailsTheCommand) {
  using test::CompleteSolvaneEnv, test::FakeResponse, test::FakeServer, test::TempProject;
  FakeServer server;
  const nlohmann::json ok = {{"returnCode", "200"}};
  server.On("POST", "/devconsole/custom/pc/1.0/post/deleteCustomComp", FakeResponse::Json(ok.dump()));
  server.On("POST", "/devconsole/custom/pc/1.0/post/detailCustomComp",
            FakeResponse::Json(nlohmann::json{{"returnCode", "200"},
                                              {"data",
                                               {{"id", "srv9"},
                                                {"compUniName", "component-card"},
                                                {"compContentVue", R"({"card.vue":"main"})"}}}}
                                   .dump()));
  const std::string solvane =
      jsonx::MarshalIndent(nlohmann::json{{"use", "dev"}, {"dev", CompleteSolvaneEnv(server.url())}});
  const std::string meridane = R"({"use":"dev","dev":{"platformMode":"meridane"}})";
  struct Case {
    std::vector<std::string> words;
    std::string config;
    std::string made;  // a file the command writes
    bool kept;         // whether it stays when the report fails
  };
  const Case cases[] = {
      {{"changelog"}, "", "", false},
      {{"create", "project", "np"}, "", "np/vellora-cli.config.json", false},
      {{"create", "classes", "Foo"}, "", "backend/classes/Foo/Foo.java", false},
      {{"create", "timer", "Nightly"}, "", "backend/schedule/Nightly/Nightly.java", false},
      {{"create", "trigger", "Account/OnSave"}, "", "backend/triggers/Account/OnSave/OnSave.java", false},
      {{"create", "pagecomponent", "card"}, "", "frontend/pagecomponents/vl-card/vl-card.vue", false},
      {{"create", "visualPage", "Demo"}, meridane, "visualpage/Demo/config.json", false},
      {{"create", "customComponent", "Card"}, meridane, "customComponent/Card/config.json", false},
      {{"pull", "pagecomponent", "srv9"}, solvane, "frontend/pagecomponents/card/config.json", true},
      {{"delete", "pagecomponent", "srv9"}, solvane, "", false},
  };
  for (const int error : {ENOSPC, EBADF, EPIPE}) {
    for (const Case& c : cases) {
      const std::string name = c.words.back() + " " + c.words.front() + " (errno " + std::to_string(error) + ")";
      TempProject project;
      if (!c.config.empty()) project.WriteConfig(c.config);
      RefusingBuf refusing(error);
      std::ostream err(&refusing);
      std::ostringstream out;
      EXPECT_EQ(app::Run(c.words, out, err, project.path()), 1) << name;
      EXPECT_EQ(out.str(), "") << name;
      if (!c.made.empty()) {
        EXPECT_EQ(project.Exists(c.made), c.kept) << name;
        // The folders made for it went with it.
        EXPECT_EQ(project.Exists(c.made.substr(0, c.made.find('/'))), c.kept) << name;
      }
    }
  }
  // With a stream that takes the report, each of them succeeds and reports there.
  for (const Case& c : cases) {
    TempProject project;
    if (!c.config.empty()) project.WriteConfig(c.config);
    std::ostringstream out, err;
    EXPECT_EQ(app::Run(c.words, out, err, project.path()), 0) << c.words.front() << " " << c.words.back() << err.str();
    EXPECT_NE(err.str(), "") << c.words.front() << " " << c.words.back();
  }
}

// A doctor prints its report also when it fails; a report that did not arrive is that failure,
// in the words of every other output, before the doctor's own finding.
TEST(OutputTest, ADoctorsReportThatCannotBeWrittenFailsAsAnyOutput) {
  test::TempDir cwd;
  const std::string missing = cwd.Path("missing");
  const std::vector<std::string> cases[] = {
      {"doctor", "project-governance", missing},
      {"doctor", "project-layout", missing},
      {"doctor", "project-outputs", missing},
      {"doctor", "test-governance", missing},
  };
  const std::pair<int, std::string> outcomes[] = {{ENOSPC, "write error: no space left on device\n"},
                                                  {EPIPE, ""}};
  for (const std::vector<std::string>& words : cases) {
    for (const auto& [error, want] : outcomes) {
      RefusingBuf refusing(error);
      std::ostream out(&refusing);
      std::ostringstream err;
      EXPECT_EQ(app::Run(words, out, err, cwd.path()), 1) << words[1];
      EXPECT_EQ(err.str(), want) << words[1];
    }
  }
}

}  // namespace
}  // namespace vellora::app
