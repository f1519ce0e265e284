/*
 * Runs the command that writes the default layout registry and checks that it writes once, never
 * replaces what is there and leaves no trace when it fails. Most tests list the whole tree before
 * and after a refused run and expect the two to be equal. The command line is used throughout,
 * except for actions that the router does not pass on; those go straight to the handler, which
 * throws instead of printing.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <sstream>
#include <string>
#include <vector>

#include "cli/invocation.h"
#include "fixture.h"
#include "projectlayout/projectlayout.h"
#include "support/cli.h"
#include "support/file_size_limit.h"
#include "support/temp_dir.h"

namespace vellora::test {
namespace {

// The exact standard output of a successful run: one line of compact JSON.
const std::string kCreated =
    R"({"message":"Review rootEntries and project rules before adopting; existing directories were not )"
    R"(auto-registered or moved.","path":"docs/project-layout.json","reviewRequired":true,"status":"created"})"
    "\n";

TEST(InitProjectLayoutTest, WritesTheDefaultRegistryOnce) {
  TempDir work;
  work.MakeDir("proj");
  CliResult first = RunCli({"init", "project-layout", "proj"}, work.path());
  ASSERT_EQ(first.status, 0) << first;
  EXPECT_EQ(first.out, kCreated);
  EXPECT_EQ(first.err, "");
  // Compared byte for byte with a stored file, so any change to the default registry needs that
  // file changed as well.
  EXPECT_EQ(work.Read("proj/docs/project-layout.json"), Testdata("project-layout.json"));
  EXPECT_EQ(work.Mode("proj/docs/project-layout.json"), 0644);
  EXPECT_EQ(work.Mode("proj/docs"), 0755);

  auto before = Tree(work.path());
  // The same project, now given as an absolute path; the refusal must not depend on how the path
  // is written.
  CliResult second = RunCli({"init", "project-layout", work.Path("proj")}, work.path());
  EXPECT_EQ(second.status, 1);
  EXPECT_EQ(second.out, "");
  EXPECT_EQ(second.err, Routed("layout registry already exists; review it without overwriting"));
  EXPECT_EQ(Tree(work.path()), before);
}

TEST(InitProjectLayoutTest, RefusesAnythingAtThePath) {
  const std::string exists = "layout registry already exists; review it without overwriting";
  struct Case {
    std::string name;
    // A plain function pointer is enough because the lambdas capture nothing; each gets its
    // project when the loop runs it.
    void (*make)(const TempProject&);
    std::string error;
  };
  const std::vector<Case> cases = {
      {"file", [](const TempProject& p) { p.Write("docs/project-layout.json", "mine"); }, exists},
      {"folder", [](const TempProject& p) { p.MakeDir("docs/project-layout.json"); }, exists},
      {"link",
       [](const TempProject& p) {
         // The link target is relative to docs, so the link leads to a real file inside the
         // project. It is still refused, and mine.json has to stay as it was.
         p.Write("docs/mine.json", "{}");
         ASSERT_EQ(::symlink("mine.json", p.Path("docs/project-layout.json").c_str()), 0);
       },
       exists},
      // The safe-path check comes first and cannot resolve where a dangling link leads.
      {"dangling link",
       [](const TempProject& p) {
         p.MakeDir("docs");
         ASSERT_EQ(::symlink("nowhere", p.Path("docs/project-layout.json").c_str()), 0);
       },
       "unresolvable project path: realpath {}/docs/project-layout.json: no such file or directory"},
  };
  for (const Case& c : cases) {
    TempProject project;
    c.make(project);
    auto before = Tree(project.path());
    CliResult r = RunCli({"init", "project-layout"}, project.path());
    EXPECT_EQ(r.status, 1) << c.name;
    std::string error = c.error;
    // The table is built before any project exists, so "{}" stands in for its path and is replaced
    // here. Errors without it are compared as they are.
    if (size_t at = error.find("{}"); at != std::string::npos) error.replace(at, 2, project.path());
    EXPECT_EQ(r.err, Routed(error)) << c.name;
    EXPECT_EQ(Tree(project.path()), before) << c.name;
  }
}

TEST(InitProjectLayoutTest, WordsAndActions) {
  TempProject project;
  struct Case {
    std::vector<std::string> words;
    std::string err;
  };
  // The first two cases give one path too many and get the usage text of their own action. The
  // third names a folder that does not exist, which init must not create.
  const std::vector<Case> cases = {
      {{"init", "project-layout", "a", "b"}, Routed("usage: vellora init project-layout [projectPath]")},
      {{"doctor", "project-layout", "a", "b"}, Routed("usage: vellora doctor project-layout [projectPath]")},
      {{"init", "project-layout", "missing"},
       Routed("realpath " + project.Path("missing") + ": no such file or directory")},
  };
  for (const Case& c : cases) {
    CliResult r = RunCli(c.words, project.path());
    EXPECT_EQ(r.status, 1) << ::testing::PrintToString(c.words);
    EXPECT_EQ(r.out, "") << ::testing::PrintToString(c.words);
    EXPECT_EQ(r.err, c.err) << ::testing::PrintToString(c.words);
  }
  EXPECT_TRUE(project.Names().empty()) << "nothing written";

  // The router sends only init and doctor; the word count is checked before the action.
  for (const auto& [words, error] : std::vector<std::pair<std::vector<std::string>, std::string>>{
           {{"check", "project-layout"}, "unsupported project-layout action"},
           {{"check", "project-layout", "a", "b"}, "usage: vellora check project-layout [projectPath]"},
       }) {
    std::ostringstream out, err;
    try {
      // Both calls must throw. With the extra words "a" and "b" the same unknown action gets the
      // usage text, which shows which check runs first.
      projectlayout::Handle(cli::Invocation::From(words, out, err, project.path()));
      ADD_FAILURE() << "no error for " << ::testing::PrintToString(words);
    } catch (const std::exception& e) {
      EXPECT_EQ(e.what(), error);
    }
  }
}

// A write that fails while the registry is written (as on a full disk): the run fails and takes
// away what it made, so that the retry, with room again, is not refused as "already exists".
TEST(InitProjectLayoutTest, AFailedWriteLeavesNothingAndTheRetryWorks) {
  TempDir project;
  {
    // With a limit of 0 bytes a file can be created but not filled, so the failure comes after the
    // run has begun to change the disk. The block ends the limit before the retry.
    FileSizeLimit full(0);
    CliResult r = RunCli({"init", "project-layout"}, project.path());
    EXPECT_EQ(r.status, 1) << r;
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find("file too large"), std::string::npos) << r;
  }
  // The docs folder has to be gone too, since the run created it.
  EXPECT_TRUE(base::ReadDir(project.path()).empty());

  CliResult r = RunCli({"init", "project-layout"}, project.path());
  ASSERT_EQ(r.status, 0) << r;
  EXPECT_EQ(base::ReadFile(project.path() + "/docs/project-layout.json"), Testdata("project-layout.json"));
}

TEST(InitProjectLayoutTest, RefusesAnEscapingDocsLink) {
  TempDir outside;
  TempProject project;
  // docs itself leads out of the project, so a registry written "inside" would land in the other
  // folder. The last check looks there, because the project would not show it.
  ASSERT_EQ(::symlink(outside.path().c_str(), project.Path("docs").c_str()), 0);
  CliResult r = RunCli({"init", "project-layout"}, project.path());
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, Routed("project path escapes through symlink"));
  EXPECT_TRUE(outside.Names().empty());
}

}  // namespace
}  // namespace vellora::test
