/*
 * Runs the create verb for triggers through the command line and checks what lands on disk, what
 * is printed and that scaffolding sends nothing. An accepted name yields a folder with a source, a
 * test class and a config.json, while a refused one leaves the project without a backend folder.
 * One test takes the other branch, where the second word is JSON and the command posts it to the
 * save path. The scaffold cases run in one test over shared directories, so each must resolve to
 * its own folder: a repeated one would fail its first run.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/golden.h"
#include "trigger_fixture.h"

namespace vellora::test {
namespace {

constexpr const char* kTriggerGolden = "tests/highcode/testdata/trigger/";

// The scaffold: the folder, package and schemetableName follow the name's elements; a second
// run fails and changes nothing.
TEST_F(TriggerTest, CreateWritesTheScaffoldOnce) {
  // A root apart from the project, so the case that names it shows the files following the project
  // argument and not the working directory.
  TempDir other;
  project_.MakeDir("proj");
  struct Case {
    const char* name;
    std::vector<std::string> words;
    const TempDir* root;  // where the scaffold lands
    std::string dir;      // below root
    std::string package;
    std::string object;
    std::string shown = "";  // the folder as printed; root's path of dir when empty
  };
  // The object element is lower-cased only in the package: Account/OnSave keeps its case in the
  // folder and in schemetableName but gives triggers.account.OnSave. The blanks around " OnSave "
  // are trimmed before the folder is named, and without an object schemetableName stays empty.
  const Case cases[] = {
      {"object and trigger",
       {"create", "trigger", "Account/OnSave"},
       &project_,
       "backend/triggers/Account/OnSave",
       "triggers.account.OnSave",
       "Account"},
      {"trigger only, project named",
       {"create", "triggers", " OnSave ", other.path()},
       &other,
       "backend/triggers/OnSave",
       "triggers.OnSave",
       ""},
      {"project typed relative, printed as typed",
       {"create", "trigger", "Account/OnSave", "proj"},
       &project_,
       "proj/backend/triggers/Account/OnSave",
       "triggers.account.OnSave",
       "Account",
       "proj/backend/triggers/Account/OnSave"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CliResult r = Run(c.words);
    ASSERT_EQ(r.status, 0) << r;
    EXPECT_EQ(r.out, "");
    const std::string& dir = c.dir;
    EXPECT_EQ(r.err, "Created trigger resource: " + (c.shown.empty() ? c.root->Path(dir) : c.shown) + "\n");
    const std::string java = dir + "/OnSave.java";
    std::string source = c.root->Read(java);
    std::string test_source = c.root->Read(dir + "/OnSaveTest.java");
    if (c.object.empty()) {
      // The same template with the shorter package.
      EXPECT_EQ(source.substr(0, source.find('\n')), "package triggers.OnSave;");
      EXPECT_EQ(test_source, "package triggers.OnSave;\n\npublic class OnSaveTest {\n}\n");
    } else {
      ExpectGolden(source, std::string(kTriggerGolden) + "AccountOnSave.java");
      ExpectGolden(test_source, std::string(kTriggerGolden) + "AccountOnSaveTest.java");
    }
    // Compared byte for byte, so key order, indentation and the final newline count. The empty
    // targetObjectId and triggerTime are what publish later refuses as unbound.
    EXPECT_EQ(c.root->Read(dir + "/config.json"),
              "{\n  \"interface\": true,\n  \"name\": \"OnSave\",\n  \"schemetableName\": \"" + c.object +
                  "\",\n  \"targetObjectId\": \"\",\n  \"triggerTime\": \"\",\n  \"version\": \"3\"\n}\n");
    EXPECT_EQ(c.root->Mode(java), 0644);
    EXPECT_EQ(c.root->Mode(dir), 0755);

    // The second run must fail on the existing source before it touches anything else; a marked
    // config.json shows whether it was rewritten on the way.
    c.root->Write(dir + "/config.json", "{\"mine\":1}");
    r = Run(c.words);
    EXPECT_EQ(r.status, 1);
    // Names the path under root even in the case whose success line echoed the relative project.
    EXPECT_EQ(r.err,
              Routed(c.root->Path(java) + " already exists; create never overwrites an existing resource"));
    EXPECT_EQ(c.root->Read(dir + "/config.json"), "{\"mine\":1}");
  }
  EXPECT_EQ(fake_.request_count(), 0u);
}

TEST_F(TriggerTest, CreateRefusesNamesOutsideTheTriggerFolder) {
  const std::string rule =
      "vellora create trigger requires <objectApi/TriggerName> (recommended) or <TriggerName> "
      "(compatibility)";
  for (const char* name :
       {"a/b/c", "/abs/On", ".", "..", "../x", "Account/..", "a\\b", " ", "./.", "a//b/c"}) {
    SCOPED_TRACE(name);
    ExpectRefused({"create", "trigger", name}, rule);
  }
  // With no name at all the usage line is expected instead of the name rule.
  ExpectRefused({"create", "trigger"},
                "vellora create trigger <objectApi/TriggerName|TriggerName> [projectPath]");
  // Checked once at the end, because a folder left by any of the refused names would still be
  // there.
  EXPECT_FALSE(project_.Exists("backend"));
}

// A spec-like second argument is a spec, not a project path: create saves it instead.
TEST_F(TriggerTest, CreateWithASpecSecondSaves) {
  Answer(kSave, {{"code", "1"}});
  RecordedRequest req = ExpectOnePost({"create", "trigger", "P", R"({"name":"N"})"}, "{\"code\":\"1\"}\n");
  EXPECT_EQ(req.path, kSave);
  EXPECT_FALSE(project_.Exists("backend"));
}

}  // namespace
}  // namespace vellora::test
