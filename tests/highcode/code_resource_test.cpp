/*
 * Runs the class and timer commands against a project on disk and a fake server, then calls the
 * marked-source and id helpers directly. The command tests hand command lines to Run,
 * ExpectOnePost or ExpectRefused and then compare status, both output streams, the project's files
 * and the recorded requests. They share the catch-all answer registered in SetUp, so a command
 * that should stay local would get a reply and be noticed only through the request count. The
 * helper tests use neither server nor configuration; they compare returned text or JSON with a
 * table.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "base/error.h"
#include "fixture.h"
#include "highcode/code_resource_files.h"
#include "jsonx/jsonx.h"
#include "support/golden.h"

namespace vellora::test {
namespace {

using nlohmann::json;

// Ends with a slash because file names are appended directly. ExpectGolden takes the path as it
// stands, while a direct read passes it through SourcePath first.
constexpr const char* kHighcodeGolden = "tests/highcode/testdata/highcode/";

// Pairs one canned answer with the line the commands must print for it, so the JSON in SetUp and
// kAnswerLine have to change together.
class CodeResourceTest : public HighcodeTest {
 protected:
  // HighcodeTest declares no SetUp of its own, so calling ModulesTest::SetUp directly skips
  // nothing; that holds only as long as HighcodeTest adds none.
  void SetUp() override {
    ModulesTest::SetUp();
    // The answer is chosen to differ from its printed form: its keys are out of alphabetical order
    // and its msg holds angle brackets. It also reports a business failure, which must still end
    // with status 0.
    fake_.On("POST", "*", FakeResponse::Json(R"({"success":false,"msg":"<no>","data":{"id":1234567}})"));
  }
  static constexpr const char* kAnswerLine =
      "{\"data\":{\"id\":1234567},\"msg\":\"\\u003cno\\u003e\",\"success\":false}\n";
};

// create writes the three files from the templates byte for byte and prints one line on
// standard error; a second run changes nothing.
TEST_F(CodeResourceTest, CreateWritesTheScaffoldOnce) {
  // golden must equal the last part of the resource name, because the files in dir are named after
  // it: util/Foo gives backend/classes/util/Foo/Foo.java.
  struct Case {
    const char* name;
    std::vector<std::string> words;
    std::string dir;     // project-relative
    std::string golden;  // N, the golden files' stem
    std::string kind;
  };
  // The surplus word "ignored" must not cause a failure. The word schedule is reported as kind
  // timer, and both spellings write below backend/schedule.
  const Case cases[] = {
      {"nested class",
       {"create", "classes", "util/Foo", "ignored"},
       "backend/classes/util/Foo",
       "Foo",
       "classes"},
      {"timer", {"create", "timer", "Nightly"}, "backend/schedule/Nightly", "Nightly", "timer"},
      {"schedule is a timer",
       {"create", "schedule", "jobs/Nightly"},
       "backend/schedule/jobs/Nightly",
       "Nightly",
       "timer"},
  };
  // Nightly and jobs/Nightly are compared with the same golden files, so the folders in front of
  // the last name part must not show up in the generated source.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CliResult r = Run(c.words);
    ASSERT_EQ(r.status, 0) << r;
    EXPECT_EQ(r.out, "");
    // The message goes to standard error and standard output stays empty, so a script reading the
    // output sees nothing.
    EXPECT_EQ(r.err, "Created " + c.kind + " resource: " + project_.Path(c.dir) + "\n");
    const std::string java = c.dir + "/" + c.golden + ".java";
    const std::string test_java = c.dir + "/" + c.golden + "Test.java";
    ExpectGolden(project_.Read(java), kHighcodeGolden + c.golden + ".java");
    ExpectGolden(project_.Read(test_java), kHighcodeGolden + c.golden + "Test.java");
    // The version is the text "3", not a number, and the file ends with a line feed.
    EXPECT_EQ(project_.Read(c.dir + "/config.json"),
              "{\n  \"interface\": true,\n  \"name\": \"" + c.golden + "\",\n  \"version\": \"3\"\n}\n");
    EXPECT_EQ(project_.Mode(java), 0644);
    EXPECT_EQ(project_.Mode(c.dir), 0755);

    // The content has to differ from the template first; otherwise a second run that rewrote the
    // file would leave the same bytes and go unnoticed.
    project_.Write(java, "edited");
    r = Run(c.words);
    EXPECT_EQ(r.status, 1);
    // The three files all exist by now, and the message names the .java file.
    EXPECT_EQ(r.err,
              Routed(project_.Path(java) + " already exists; create never overwrites an existing resource"));
    EXPECT_EQ(project_.Read(java), "edited");
  }
  // The catch-all route would have answered a POST, so only the count proves that create works
  // without the server.
  EXPECT_EQ(fake_.request_count(), 0u);
}

// Any one existing file stops the create before anything is written; bad names are refused
// before anything is touched.
TEST_F(CodeResourceTest, CreateRefusals) {
  // Half holds config.json but no Java source. A create that checked file by file while writing
  // could leave new sources beside it, which the Names checks below would reveal.
  project_.Write("backend/classes/Half/config.json", "{}");
  TempDir outside;
  // symlink makes no parent folders and fails on a name already taken, so backend must exist and
  // backend/schedule must not at this point.
  ASSERT_EQ(::symlink(outside.path().c_str(), project_.Path("backend/schedule").c_str()), 0);
  // Begins with the quote that closes the name, so each row writes only the opening quote and the
  // name before it.
  const std::string bad_name = "\": use a relative name without empty or \"..\" parts or backslashes";
  struct Case {
    const char* name;
    std::vector<std::string> words;
    std::string error;
  };
  // "./x" gets a different message from the other bad names: it is refused as an unsafe project
  // path, not as an invalid name. The usage text says timer even when schedule was typed.
  const Case cases[] = {
      {"no name", {"create", "classes"}, "vellora create classes <name>"},
      {"no timer name", {"create", "schedule"}, "vellora create timer <name>"},
      {"dot-dot", {"create", "classes", "../x"}, "invalid resource name \"../x" + bad_name},
      {"nested dot-dot", {"create", "classes", "a/../../x"}, "invalid resource name \"a/../../x" + bad_name},
      {"absolute", {"create", "classes", "/tmp/x"}, "invalid resource name \"/tmp/x" + bad_name},
      {"empty part", {"create", "classes", "a//b"}, "invalid resource name \"a//b" + bad_name},
      {"backslash", {"create", "classes", "a\\b"}, "invalid resource name \"a\\b" + bad_name},
      {"dot part", {"create", "classes", "./x"}, "unsafe project-relative path"},
      {"link leading out", {"create", "timer", "T"}, "project path escapes through symlink"},
      {"existing config.json",
       {"create", "classes", "Half"},
       project_.Path("backend/classes/Half/config.json") +
           " already exists; create never overwrites an existing resource"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ExpectRefused(c.words, c.error);
  }
  // Checked after the whole table, so a folder left behind by one of the refused class names would
  // appear next to Half.
  EXPECT_EQ(project_.Names("backend/classes"), std::vector<std::string>{"Half"});
  EXPECT_EQ(project_.Names("backend/classes/Half"), std::vector<std::string>{"config.json"});
  // A create that followed the backend/schedule link would have put its files here.
  EXPECT_TRUE(outside.Names().empty());
  EXPECT_FALSE(project_.Exists("x"));
}

// The read and delete verbs post to the setup service and print the answer as one compact line,
// also when it reports a business failure.
TEST_F(CodeResourceTest, RequestVerbsPostAndPrint) {
  // Serves as a working folder without configuration, so a row that names the project can succeed
  // only by using its argument.
  TempDir elsewhere;
  struct Case {
    const char* name;
    std::vector<std::string> words;  // "P" stands for the project path
    std::string path;
    std::string body;
  };
  // The third word is the project and the fourth the name or id. Listing classes goes to a list
  // path, while listing timers goes to the same detail path as a single timer. Without a name the
  // body is {}. The delete id stays text with its blank and leading zeros, where a conversion to a
  // number would send 42.
  const Case cases[] = {
      {"get without arguments", {"get", "classes"}, "/setup/api/vlfag/list", "{}"},
      {"get with a name", {"get", "classes", "P", "Foo"}, "/setup/api/vlfag/list", R"({"name":"Foo"})"},
      {"get with an empty project",
       {"get", "classes", "", "Foo"},
       "/setup/api/vlfag/list",
       R"({"name":"Foo"})"},
      {"pullList of timers", {"pullList", "timer", "P"}, "/setup/api/vlPeak/detail", "{}"},
      {"pullList with a name",
       {"pullList", "schedule", "P", "N"},
       "/setup/api/vlPeak/detail",
       R"({"name":"N"})"},
      {"pull", {"pull", "classes", "P", "Foo", "more"}, "/setup/api/vlfag/detail", R"({"name":"Foo"})"},
      {"detail of a timer", {"detail", "schedule", "P", "N"}, "/setup/api/vlPeak/detail", R"({"name":"N"})"},
      {"delete keeps the id as typed",
       {"delete", "classes", "P", " 0042"},
       "/setup/api/vlfag/delete",
       R"({"id":" 0042"})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The project comes from the arguments: the working directory holds no configuration.
    const std::string cwd = c.words.size() > 2 && c.words[2] == "P" ? elsewhere.path() : "";
    // An empty cwd makes ExpectOnePost run inside the project. The rows without a project need
    // that: "get classes" has only two words, and the empty project argument has to fall back to
    // the working folder. Bodies are compared as exact text, so key names and spacing count.
    RecordedRequest req = ExpectOnePost(c.words, kAnswerLine, cwd);
    EXPECT_EQ(req.path, c.path);
    EXPECT_EQ(req.body, c.body);
    EXPECT_EQ(req.Header("accessToken"), "AT0");
  }
}

TEST_F(CodeResourceTest, RequestVerbRefusals) {
  TempDir empty;
  // Real paths are used here instead of "P"; Words leaves them as they are.
  const std::string p = project_.path();
  struct Case {
    const char* name;
    std::vector<std::string> words;
    std::string error;
  };
  // A blank id counts as missing, although the delete row above keeps the blank in " 0042". The
  // row without configuration also lacks a name, so getting the configuration error instead of the
  // usage text is what proves the order.
  const Case cases[] = {
      {"pull without a name", {"pull", "classes", p}, "vellora pull classes <projectPath> <name>"},
      {"detail of a schedule without a name",
       {"detail", "schedule", p},
       "vellora detail timer <projectPath> <name>"},
      {"delete without an id", {"delete", "timer", p}, "vellora delete timer <projectPath> <id>"},
      {"delete with a blank id", {"delete", "classes", p, " "}, "vellora delete classes <projectPath> <id>"},
      {"unknown verb", {"frob", "classes", p}, "unsupported classes action: frob"},
      {"verbs are exact", {"Get", "timer", p}, "unsupported timer action: Get"},
      // The configuration is loaded before any usage check.
      {"no configuration",
       {"pull", "classes", empty.path()},
       "no valid vellora-cli config found in " + empty.path()},
      {"timer publish without a name", {"publish", "timer"}, "vellora publish <resource> <name>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ExpectRefused(c.words, c.error);
  }
  EXPECT_EQ(fake_.request_count(), 0u);
}

// A meridane project never reaches the setup service; its local create still works.
TEST_F(CodeResourceTest, MeridaneProjectNeverFallsBackToSolvane) {
  // mainAppUrl points at the fake server so that a request sent by mistake would be counted there.
  Configure(Env({{"platformMode", "meridane"}, {"mainAppUrl", fake_.url()}}));
  // Project and name are both given, so a usage message cannot be what stops these verbs. The
  // error must name meridane, unlike the plain "unsupported classes action" of the other platform
  // mode.
  for (const char* verb : {"count", "frob"}) {
    SCOPED_TRACE(verb);
    CliResult r = Run({verb, "classes", project_.path(), "1"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, Routed(std::string("unsupported meridane classes action: ") + verb));
  }
  EXPECT_EQ(fake_.request_count(), 0u);
  CliResult r = Run({"create", "timer", "T"});
  EXPECT_EQ(r.status, 0) << r;
  EXPECT_TRUE(project_.Exists("backend/schedule/T/T.java"));
}

// Pins the rule for cutting out a region: the text between the first start marker and the next end
// marker that stands first on its line. Without such a pair the input comes back unchanged.
TEST(MarkedSourceTest, Regions) {
  struct Case {
    const char* name;
    std::string text;
    std::string want;
  };
  const std::string start = "// @SOURCE_CONTENT_START";
  const std::string end = "// @SOURCE_CONTENT_END";
  // The start marker needs a line break directly after it, so one trailing blank defeats the
  // match, while code before it is allowed. Blank lines and indentation ahead of the end marker
  // are dropped, but blanks on a text line stay: "  x  " followed by two blank lines and an
  // indented marker gives "  x  ". With CRLF the break inside the region survives and the last one
  // goes.
  const Case cases[] = {
      {"one region", "package a;\n" + start + "\nclass A {\n}\n" + end + "\n", "class A {\n}"},
      {"adjacent markers do not match", start + "\n" + end + "\n", start + "\n" + end + "\n"},
      {"one empty line gives an empty region", start + "\n\n" + end, ""},
      {"space after the start marker", start + " \nx\n" + end, start + " \nx\n" + end},
      {"text after the end marker", start + "\nx\n" + end + " trailing", "x"},
      {"indented end after empty lines", start + "\n  x  \n\n   \n\t" + end, "  x  "},
      {"end marker not first on its line", start + "\nx; " + end + "\ny\n" + end, "x; " + end + "\ny"},
      {"CRLF", start + "\r\nA\r\nB\r\n" + end + "\r\n", "A\r\nB"},
      {"marker without blanks", "//@SOURCE_CONTENT_START\nx\n//@SOURCE_CONTENT_END", "x"},
      {"marker with wider blanks", "code //\t @SOURCE_CONTENT_START\nx\n  //   @SOURCE_CONTENT_END", "x"},
      {"only the first region", start + "\n1\n" + end + "\n" + start + "\n2\n" + end, "1"},
      {"no end marker", start + "\nx\n", start + "\nx\n"},
      {"no markers", "class A {}", "class A {}"},
      // Bytes that are not UTF-8 (GBK) inside and around the region are only bytes.
      {"GBK comment inside", "// \xd6\xd0\n" + start + "\nint a; // \xce\xc4\n" + end, "int a; // \xce\xc4"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(highcode::MarkedSource(c.text), c.want);
  }
}

// Reads the same golden files that create is compared with, so a template whose markers stop
// matching fails here too.
TEST(MarkedSourceTest, ReadsTheTemplatesAndFailsOnAMissingFile) {
  TempDir dir;
  EXPECT_EQ(
      highcode::ReadMarkedSource(SourcePath(std::string(kHighcodeGolden) + "Nightly.java")),
      "        vllogger.devLogInfo(\"Nightly timer start\");\n        // TODO: implement schedule logic");
  // Only both ends are compared: the region starts at the class line, without what precedes the
  // marker, and stops at the closing brace without a line feed.
  std::string cls = highcode::ReadMarkedSource(SourcePath(std::string(kHighcodeGolden) + "Foo.java"));
  EXPECT_TRUE(cls.starts_with("public class Foo {\n")) << cls;
  EXPECT_TRUE(cls.ends_with("        return null;\n    }\n}")) << cls;
  // A missing file throws instead of yielding empty text, which would look the same as an empty
  // region.
  EXPECT_THROW(highcode::ReadMarkedSource(dir.Path("missing.java")), vellora::Error);
}

// A usable id wins over devid. Null, empty text, blanks and the text "<nil>" are passed over, but
// the number 0 is a usable value.
TEST(ConfigIDTest, FirstUsableKeyKeepsItsType) {
  struct Case {
    const char* name;
    const char* config;
    // Written as JSON text so that the type shows: 7 is a number and "7" in quotes would be text.
    const char* want;  // JSON
  };
  // 1234567890123456789 is above 2^53, so a detour through a double would change its last digits.
  // When no key fits, the result is an empty string and not null.
  const Case cases[] = {
      {"empty id, devid taken", R"({"id":"","devid":"D"})", R"("D")"},
      {"number zero", R"({"id":0,"devid":"D"})", "0"},
      {"null id, devId taken", R"({"id":null,"devId":"X"})", R"("X")"},
      {"blank and <nil> skipped", R"({"id":"  ","devid":"<nil>","devId":7})", "7"},
      {"untrimmed text returned as it is", R"({"id":" A "})", R"(" A ")"},
      {"integer kept exact", R"({"id":1234567890123456789})", "1234567890123456789"},
      {"none of the keys", R"({"name":"x"})", R"("")"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(jsonx::Marshal(highcode::ConfigID(jsonx::Parse(c.config))), c.want);
  }
}

}  // namespace
}  // namespace vellora::test
