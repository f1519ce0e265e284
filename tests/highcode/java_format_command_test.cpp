/*
 * Runs the format command on Java sources in temporary projects and then calls the formatting step
 * used before a publish. The command prints a JSON record on standard output and puts the reason
 * for a failure on standard error, so the tests read both. Without --write a source that needs
 * changes gives status 1 and stays as it is; with --write it is rewritten and the status is 0. The
 * step before a publish returns the same kind of record but turns problems into warnings.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <nlohmann/json.hpp>
#include <string>

#include "highcode/format_command.h"
#include "support/cli.h"
#include "support/temp_dir.h"

namespace vellora::test {
namespace {

// Breaks the layout twice on its second line: no indentation and two statements. kTidy is the
// exact result of formatting it.
constexpr const char* kUntidy = "public class Foo {\nint x; int y;\n}\n";
constexpr const char* kTidy = "public class Foo {\n    int x;\n    int y;\n}\n";

TEST(JavaFormatCommand, ChecksThenWritesOneClass) {
  TempDir project;
  // Mode 0600 is unusual enough that a rewrite creating the file with ordinary permissions would
  // be caught below.
  std::string file = project.Write("backend/classes/Foo/Foo.java", kUntidy, 0600);
  // No option is given, so this also pins checking as the default.
  CliResult check = RunCli({"format", "classes", "Foo", project.path()}, project.path());
  EXPECT_EQ(check.status, 1) << check;
  EXPECT_NE(check.err.find("classes source needs lightweight layout cleanup"), std::string::npos) << check;
  // The record is printed in full even though the command fails, so a caller can parse it whatever
  // the status.
  nlohmann::json record = nlohmann::json::parse(check.out);
  EXPECT_EQ(record["status"], "format_check_failed");
  EXPECT_EQ(record["sourceFile"], file);
  EXPECT_EQ(record["issues"][0]["rule"], "multiple_statements_on_line");
  // The suggested command repeats the project path and adds --write, so it can be run from another
  // folder.
  EXPECT_EQ(record["repairCommand"], "vellora format classes Foo " + project.path() + " --write");
  EXPECT_EQ(project.Read("backend/classes/Foo/Foo.java"), kUntidy);

  // The project path is left out here, and the option in its place must not be taken for it; the
  // working folder is used.
  CliResult write = RunCli({"format", "classes", "Foo", "--write"}, project.path());
  EXPECT_EQ(write.status, 0) << write;
  EXPECT_EQ(nlohmann::json::parse(write.out)["status"], "formatted");
  // Searches the raw output, since after a write there is nothing left to repair and the key must
  // be absent, not empty.
  EXPECT_EQ(write.out.find("repairCommand"), std::string::npos);
  EXPECT_EQ(project.Read("backend/classes/Foo/Foo.java"), kTidy);
  EXPECT_EQ(project.Mode("backend/classes/Foo/Foo.java"), 0600u);

  // Both options may stand together, and a second run finds the written file clean, so formatting
  // its own output changes nothing.
  CliResult again = RunCli({"format", "classes", "Foo", ".", "--check", "--write"}, project.path());
  EXPECT_EQ(again.status, 0) << again;
  EXPECT_EQ(nlohmann::json::parse(again.out)["status"], "format_clean");
}

// A nested name keeps its folders in the path: Account/OnSave leads to
// backend/triggers/Account/OnSave/OnSave.java. The record's name is only the last part, while the
// repair command needs the full one.
TEST(JavaFormatCommand, NestedTriggerNameAndPrintedForm) {
  TempDir project;
  project.Write("backend/triggers/Account/OnSave/OnSave.java", "a <b && c;\n");
  CliResult r = RunCli({"format", "triggers", "Account/OnSave", project.path()}, "/");
  EXPECT_EQ(r.status, 0) << r;
  // Compared as text because parsing would lose the key order, which is not alphabetical here. The
  // source line "a <b && c;" counts as clean: spacing around operators is left alone.
  EXPECT_EQ(
      r.out,
      "{\n  \"status\": \"format_clean\",\n  \"resource\": \"trigger\",\n  \"name\": \"OnSave\",\n"
      "  \"sourceFile\": \"" +
          project.Path("backend/triggers/Account/OnSave/OnSave.java") +
          "\",\n  \"changed\": false,\n  \"written\": false,\n  \"formatter\": \"vellora-kiv-layout\",\n"
          "  \"formatterVersion\": \"1\",\n  \"style\": \"lightweight (4-space indentation)\",\n"
          "  \"repairCommand\": \"vellora format trigger Account/OnSave " +
          project.path() + " --write\"\n}\n");
}

TEST(JavaFormatCommand, RefusesBadArgumentsBeforeReading) {
  TempDir project;
  // An untidy source is in place so that a refused command that still wrote would change it; the
  // last check of the test looks for that.
  project.Write("backend/classes/Foo/Foo.java", kUntidy);
  struct Case {
    std::vector<std::string> words;
    const char* message;
  };
  // The first free word after the name is the project, so in "Foo a b" it is b that is one too
  // many. For highcode there is no name, so the project is a and b is again the surplus word. An
  // option never fills the place of a missing name.
  const std::vector<Case> cases = {
      {{"format", "schedule"}, "vellora format schedule <name> [projectPath] [--check|--write]"},
      {{"format", "classes", "--write"}, "vellora format classes <name> [projectPath] [--check|--write]"},
      {{"format", "classes", "Foo", "a", "b"}, "unexpected Java format argument: b"},
      {{"format", "classes", "Foo", "--fast", "b"}, "unknown Java format option: --fast"},
      {{"format", "classes", "../x", "--write"}, "invalid resource name \"../x\""},
      {{"format", "classes", "/etc/x", "--write"}, "invalid resource name \"/etc/x\""},
      {{"format", "classes", "a//b", "--write"}, "invalid resource name \"a//b\""},
      {{"format", "classes", "a\\b", "--write"}, "invalid resource name"},
      {{"format", "highcode", "--write"}, "project-wide highcode format is read-only"},
      {{"format", "highcode", "a", "b"}, "unexpected Java format argument: b"},
  };
  for (const Case& c : cases) {
    CliResult r = RunCli(c.words, project.path());
    EXPECT_EQ(r.status, 1) << r;
    EXPECT_EQ(r.out, "") << r;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r;
  }
  EXPECT_EQ(project.Read("backend/classes/Foo/Foo.java"), kUntidy);
}

// A project without sources is clean and gives an empty array. Otherwise the status is 1 as soon
// as a scanned file needs changes.
TEST(JavaFormatCommand, HighCodeProjectCheck) {
  TempDir project;
  CliResult empty = RunCli({"format", "highcode"}, project.path());
  EXPECT_EQ(empty.status, 0) << empty;
  EXPECT_EQ(nlohmann::json::parse(empty.out)["files"], nlohmann::json::array());

  // Four files are written and three are scanned: FooTest.java is left out although it is untidy,
  // and the upper-case ending of T.JAVA still counts. Foo.java and T.JAVA need changes, Ok.java
  // does not.
  project.Write("backend/classes/Foo/Foo.java", kUntidy);
  project.Write("backend/schedule/T/T.JAVA", "x;  \n");
  project.Write("backend/classes/Foo/FooTest.java", kUntidy);
  project.Write("backend/triggers/A/Ok.java", "x;\n");
  CliResult r = RunCli({"format", "highcode", project.path(), "--check"}, "/");
  EXPECT_EQ(r.status, 1) << r;
  EXPECT_NE(r.err.find("2 high-code Java files need lightweight layout cleanup"), std::string::npos) << r;
  nlohmann::json record = nlohmann::json::parse(r.out);
  EXPECT_EQ(record["scannedFiles"], 3);
  EXPECT_EQ(record["nonCanonicalFiles"], 2);
  // The files are listed with classes before schedule before triggers, which the indexes below
  // rely on.
  EXPECT_EQ(record["files"][0]["path"], project.Path("backend/classes/Foo/Foo.java"));
  EXPECT_EQ(record["files"][1]["path"], project.Path("backend/schedule/T/T.JAVA"));
  EXPECT_EQ(record["files"][1]["issues"][0]["rule"], "trailing_whitespace");
  EXPECT_FALSE(record["files"][2].contains("issues"));
  // rfind with position 0 can match only at the very start, so this checks the opening of the
  // output and its indentation.
  EXPECT_EQ(r.out.rfind("{\n  \"files\": [\n    {\n      \"path\"", 0), 0u) << r.out;
}

TEST(JavaFormatCommand, BeforePublishNeverFails) {
  // As the publishes call it: paths as typed, opened from the working folder.
  TempDir cwd;
  // The string literal is broken by a line feed, which the formatter cannot read.
  cwd.Write("proj/backend/classes/Foo/Foo.java", "s = \"x\n\";\n");
  // The source path is relative to the last argument, not to the test process, and the record must
  // return it exactly as typed.
  auto bad = highcode::FormatJavaFileBeforePublish("proj/backend/classes/Foo/Foo.java", "classes", "Foo",
                                                   "proj", cwd.path());
  EXPECT_EQ(bad.status, "format_warning");
  EXPECT_EQ(bad.issues.at(0).rule, "formatter_error");
  EXPECT_EQ(bad.repairCommand, "vellora format classes Foo proj --write");
  EXPECT_EQ(bad.sourceFile, "proj/backend/classes/Foo/Foo.java");
  // A file that cannot be opened gives formatter_warning, whereas a file that opens but cannot be
  // parsed gives formatter_error.
  auto missing = highcode::FormatJavaFileBeforePublish("proj/nope.java", "timer", "Nope", "proj", cwd.path());
  EXPECT_EQ(missing.issues.at(0).rule, "formatter_warning");
  // A readable source is rewritten by this call without a write option.
  cwd.Write("proj/backend/classes/Bar/Bar.java", kUntidy);
  EXPECT_EQ(highcode::FormatJavaFileBeforePublish("proj/backend/classes/Bar/Bar.java", "classes", "Bar",
                                                  "proj", cwd.path())
                .status,
            "formatted");
  // A source that a link puts outside the project is neither read nor rewritten.
  cwd.Write("elsewhere/Baz.java", kUntidy);
  // The folder must exist before the link can be created in it.
  cwd.MakeDir("proj/backend/classes/Baz");
  ASSERT_EQ(::symlink(cwd.Path("elsewhere/Baz.java").c_str(),
                      cwd.Path("proj/backend/classes/Baz/Baz.java").c_str()),
            0);
  auto linked = highcode::FormatJavaFileBeforePublish("proj/backend/classes/Baz/Baz.java", "classes", "Baz",
                                                      "proj", cwd.path());
  EXPECT_EQ(linked.status, "format_warning");
  // The reason is part of the issue message; checking for one word leaves the rest of the wording
  // free.
  EXPECT_NE(linked.issues.at(0).message.find("outside"), std::string::npos) << linked.issues.at(0).message;
  EXPECT_EQ(cwd.Read("elsewhere/Baz.java"), kUntidy);
}

}  // namespace
}  // namespace vellora::test
