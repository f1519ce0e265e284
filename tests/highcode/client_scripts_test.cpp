/*
 * Tests the client script commands and the function that cuts the body of main out of a script.
 * ClientScriptTest runs the commands in a test project against a fake server that answers any
 * POST, then checks the files written and the requests recorded. Creating a script touches just
 * the project, publishing reads the script and its config.json and posts them, and the query verbs
 * post a JSON body to a different path. Refused commands are therefore checked by a request count
 * of zero as well as by their message.
 */
#include "highcode/client_scripts.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "base/error.h"
#include "base/paths.h"
#include "fixture.h"
#include "jsonx/jsonx.h"

namespace vellora::test {
namespace {

using nlohmann::json;

constexpr const char* kScriptDir = "frontend/scripts/Account/onLoad";
constexpr const char* kSavePath = "/devconsole/script/saveClientScript";
constexpr const char* kQueryPath = "/devconsole/script/pageClientScript";

// A layout registry with the shared directories named; "frontend" among them or not.
std::string LayoutRegistry(bool with_frontend) {
  // Starts with references alone, so that the registry without frontend still has a registered
  // directory and lacks just the one that scripts need.
  json entries =
      json::array({{{"name", "references"}, {"kind", "directory"}, {"role", "r"}, {"tracking", "tracked"}}});
  if (with_frontend) {
    entries.push_back({{"name", "frontend"}, {"kind", "directory"}, {"role", "f"}, {"tracking", "tracked"}});
  }
  return jsonx::MarshalIndent(json{{"schemaVersion", "vellora-project-layout/v2"},
                                   {"referenceMaterials", "references"},
                                   {"rootEntries", entries}});
}

class ClientScriptTest : public HighcodeTest {
 protected:
  void SetUp() override {
    ModulesTest::SetUp();
    // The id has to be printed with its plain digits and the angle brackets escaped, which
    // kAnswerLine pins down.
    fake_.On("POST", "*", FakeResponse::Json(R"({"code":200,"data":{"id":1234567,"n":"<a>"}})"));
  }
  static constexpr const char* kAnswerLine =
      "{\"code\":200,\"data\":{\"id\":1234567,\"n\":\"\\u003ca\\u003e\"}}\n";
};

// The body runs from the first brace after main's parameters to the brace that balances it, both
// left out. For "{ if (x) { y(); } }" the depth goes 1, 2, 1, 0 and the text ends at 0. Braces
// inside single, double or back quotes don't count, nor does a character after a backslash, but
// comments get no such treatment. An unclosed string swallows the closing brace, so it ends in the
// same error as unbalanced braces.
TEST(ExtractMainBodyTest, Cases) {
  struct Case {
    const char* name;
    std::string script;
    std::string want;  // the body, or the error
  };
  const Case cases[] = {
      {"simple", "function main($VLDK, obj) {\n  return 1;\n}\n", "\n  return 1;\n"},
      {"nested braces", "function main(a) { if (x) { y(); } }", " if (x) { y(); } "},
      {"brace in a string", "function main(a) { var s = \"}\"; }", " var s = \"}\"; "},
      {"escaped quote in a string", "function main(a) { s = 'it\\'s }'; }", " s = 'it\\'s }'; "},
      {"back-quoted string", "function main(a) { s = `${x}}`; }", " s = `${x}}`; "},
      {"escape outside strings skips the brace", "function main(a) { x = \\}; }", " x = \\}; "},
      {"a brace in a comment ends the body early", "function main(a) { // }\n y(); }", " // "},
      {"first main counts", "function mainly() { a }\nfunction main() { b }", " a "},
      {"no main", "function other() {}", "no function main($VLDK, obj) found"},
      {"main without a brace", "function main(a);", "main function has no body"},
      {"unbalanced", "function main(a) { if (x) { }", "main function braces are not balanced"},
      {"unclosed string", "function main(a) { s = \"}", "main function braces are not balanced"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Takes either the result or the error message, so one want column serves both kinds of case.
    // A body returned where an error is due fails the comparison too.
    std::string got;
    try {
      got = highcode::ExtractMainBody(c.script);
    } catch (const Error& e) {
      got = e.what();
    }
    EXPECT_EQ(got, c.want);
  }
}

// create writes the scaffold and nothing else; publish sends the trimmed main body inside the
// script's settings, with the whole configuration as the envelope's head.
TEST_F(ClientScriptTest, CreateThenPublish) {
  CliResult r = Run({"create", "script", "Account/onLoad"});
  ASSERT_EQ(r.status, 0) << r;
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "");
  const std::string js = std::string(kScriptDir) + "/onLoad.js";
  EXPECT_EQ(project_.Read(js), "function main($VLDK, obj) {\n    // TODO: implement client script\n}\n");
  // 28 bytes for the first line, 37 for the second and 2 for the last, line ends included.
  EXPECT_EQ(project_.Read(js).size(), 67u);
  EXPECT_EQ(project_.Read(std::string(kScriptDir) + "/config.json"), "{\n  \"name\": \"onLoad\"\n}\n");
  EXPECT_EQ(fake_.request_count(), 0u);

  // The comment before main must not be sent, and the brace inside the string must not end the
  // body early.
  project_.Write(js, "// head\nfunction main($VLDK, obj) {\n  var s = \"}\";\n  return s;\n}\n");
  // The id does not fit in 32 bits, so it shows whether large numbers reach the server with their
  // digits intact.
  project_.Write(std::string(kScriptDir) + "/config.json", R"({"name":"onLoad","objectId":1234567890123})");
  r = Run({"publish", "script", "Account/onLoad"});
  ASSERT_EQ(r.status, 0) << r;
  EXPECT_EQ(r.out, kAnswerLine);
  ASSERT_EQ(fake_.request_count(), 1u);
  RecordedRequest req = fake_.request(0);
  EXPECT_EQ(req.path, kSavePath);
  // The access token does not travel as a header here; the console requests carry it in the head
  // of the JSON body.
  EXPECT_EQ(req.Header("accessToken"), "");
  json sent = jsonx::Parse(req.body);
  // Trimming affects just the two ends of the body: the line end after the opening brace and the
  // first indent are gone, while the second line keeps its two blanks.
  EXPECT_EQ(jsonx::Marshal(sent["body"]),
            R"({"name":"onLoad","objectId":1234567890123,"scriptContent":"var s = \"}\";\n  return s;"})");
  // The head is the resolved configuration: every configured key, plus what loading adds.
  json head = sent["head"];
  EXPECT_EQ(head["source"], "vellora_cli");
  EXPECT_EQ(head["platformMode"], "solvane");
  // Kept in a named variable because items() refers to the object it is called on; iterating over
  // a temporary could leave that reference dangling.
  const json env = Env();
  for (const auto& [key, value] : env.items()) EXPECT_EQ(head[key], value) << key;
  // The file itself is not rewritten.
  EXPECT_EQ(project_.Read(std::string(kScriptDir) + "/config.json"),
            R"({"name":"onLoad","objectId":1234567890123})");
}

TEST_F(ClientScriptTest, ProjectArgumentAndLayoutRegistry) {
  // An unrelated working directory, so the script can land in the project only if the path
  // argument is used.
  TempDir work;
  CliResult r = RunCli({"create", "script", "A/b", project_.path()}, work.path());
  ASSERT_EQ(r.status, 0) << r;
  EXPECT_TRUE(project_.Exists("frontend/scripts/A/b/b.js"));
  // The last component of the project path, which is then resolved against the parent directory
  // that the command runs in.
  std::string relative = project_.path().substr(project_.path().rfind('/') + 1);
  r = RunCli({"create", "script", "A/c", relative}, base::PathDir(project_.path()));
  ASSERT_EQ(r.status, 0) << r;
  EXPECT_TRUE(project_.Exists("frontend/scripts/A/c/c.js"));

  // A registry that exists but does not name frontend blocks both verbs, even for a script that is
  // not there yet. Before this write the same kind of create succeeded.
  project_.Write("docs/project-layout.json", LayoutRegistry(false));
  for (const char* verb : {"create", "publish"}) {
    SCOPED_TRACE(verb);
    r = Run({verb, "script", "A/d"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, Routed("frontend must be registered as a shared source directory"));
  }
  project_.Write("docs/project-layout.json", LayoutRegistry(true));
  r = Run({"create", "script", "A/d"});
  EXPECT_EQ(r.status, 0) << r;
  EXPECT_EQ(fake_.request_count(), 0u);
}

// Bad input: exit status 1, the message on standard error, nothing sent and nothing written.
TEST_F(ClientScriptTest, Refusals) {
  // Each folder lacks one thing, so that a refusal has a single cause: nomain has a valid
  // config.json but no main, noconfig has a main but no config.json, and array has both, with the
  // wrong JSON type.
  project_.Write("frontend/scripts/Account/exists/exists.js", "x");
  project_.Write("frontend/scripts/Account/nomain/nomain.js", "var x = 1;\n");
  project_.Write("frontend/scripts/Account/nomain/config.json", "{}");
  project_.Write("frontend/scripts/Account/noconfig/noconfig.js", "function main() {}\n");
  project_.Write("frontend/scripts/Account/array/array.js", "function main() {}\n");
  project_.Write("frontend/scripts/Account/array/config.json", "[1]");
  project_.MakeDir("references");
  // The link points to a directory that exists; create has to treat the link itself as an existing
  // script and not write through it.
  ASSERT_EQ(
      ::symlink(project_.Path("references").c_str(), project_.Path("frontend/scripts/Account/link").c_str()),
      0);
  const std::string p = project_.path();
  struct Case {
    const char* name;
    std::vector<std::string> words;
    std::string error;
  };
  const Case cases[] = {
      {"create without a selector",
       {"create", "script"},
       "vellora create script <object/name> [projectPath]"},
      {"publish with three words",
       {"publish", "script", "A/b", p, "x"},
       "vellora publish script <object/name> [projectPath]"},
      {"selector of one part", {"create", "script", "onLoad"}, "script selector must be <object>/<name>"},
      {"selector of three parts", {"create", "script", "a/b/c"}, "script selector must be <object>/<name>"},
      {"selector leading out", {"create", "script", "../x"}, "unsafe project-relative path"},
      {"existing script",
       {"create", "script", "Account/exists"},
       "script already exists; create never overwrites an existing resource"},
      {"existing symbolic link",
       {"create", "script", "Account/link"},
       "script already exists; create never overwrites an existing resource"},
      {"no main function", {"publish", "script", "Account/nomain"}, "no function main($VLDK, obj) found"},
      {"missing config.json",
       {"publish", "script", "Account/noconfig"},
       "open " + project_.Path("frontend/scripts/Account/noconfig/config.json") +
           ": no such file or directory"},
      {"config.json not an object",
       {"publish", "script", "Account/array"},
       "expected a JSON object, found an array"},
      {"delete sends nothing",
       {"delete", "script", p, "{\"id\":\"1\"}"},
       "delete script is not supported; nothing was deleted"},
      {"unreadable query file",
       {"get", "script", p, "@missing.json"},
       "open missing.json: no such file or directory"},
      {"broken query JSON",
       {"get", "script", p, "{\"a\":"},
       "get script: encodedBodyJson is not valid JSON: unexpected end of JSON input"},
      {"unknown verb", {"save", "script", p}, "unsupported script action: save"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ExpectRefused(c.words, c.error);
  }
  EXPECT_EQ(fake_.request_count(), 0u);
  // The listing equals what the setup wrote, so no refused create left a folder behind. The outer
  // parentheses keep the macro from splitting the braced list at its commas.
  EXPECT_EQ(project_.Names("frontend/scripts/Account"),
            (std::vector<std::string>{"array", "exists", "link", "noconfig", "nomain"}));
  // Covers the selector a/b/c, whose first part could otherwise have become a folder in the
  // project root.
  EXPECT_FALSE(project_.Exists("a"));
}

// The query verbs all send the same query to the console and print its answer.
TEST_F(ClientScriptTest, QueriesPostTheBody) {
  project_.Write("q.json", R"({"objectId":1234567890123})");
  struct Case {
    const char* name;
    std::vector<std::string> words;  // "P" stands for the project path
    std::string body;
  };
  // The query argument can be plain JSON, @ with a file name, or percent-encoded JSON:
  // %7B%22a%22%3A1%7D decodes to {"a":1}. A plain word such as onLoad is no error and sends an
  // empty object, as does leaving the argument out; text that starts like JSON but breaks off is
  // refused, as tested in Refusals.
  const Case cases[] = {
      {"get without arguments", {"get", "script"}, "{}"},
      {"pull with JSON", {"pull", "script", "P", R"({"name":"onLoad"})"}, R"({"name":"onLoad"})"},
      {"detail with a file", {"detail", "script", "P", "@q.json"}, R"({"objectId":1234567890123})"},
      {"pullList with a plain word", {"pullList", "script", "P", "onLoad"}, "{}"},
      {"empty project means the working directory", {"get", "script", "", "%7B%22a%22%3A1%7D"}, R"({"a":1})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RecordedRequest req = ExpectOnePost(c.words, kAnswerLine);
    EXPECT_EQ(req.path, kQueryPath);
    json sent = jsonx::Parse(req.body);
    EXPECT_EQ(jsonx::Marshal(sent["body"]), c.body);
    EXPECT_EQ(sent["head"]["accessToken"], "AT0");
  }
}

TEST_F(ClientScriptTest, MeridaneProjectsCreateButNeverPost) {
  // mainAppUrl still points at the fake server, so a request sent in spite of the mode would show
  // up in the count at the end.
  Configure(Env({{"platformMode", "meridane"}, {"mainAppUrl", fake_.url()}}));
  CliResult r = Run({"create", "script", "Account/onLoad"});
  ASSERT_EQ(r.status, 0) << r;
  const std::string refusal =
      "devconsole request is not yet supported for platformMode=meridane; no Solvane setup-svc/api-svc "
      "fallback "
      "is allowed";
  // One verb that saves and one that queries, since they post to different paths and both must be
  // refused. The first list spells out its type because the loop's element type is deduced from
  // it.
  for (const std::vector<std::string>& words :
       {std::vector<std::string>{"publish", "script", "Account/onLoad"},
        {"get", "script", project_.path()}}) {
    r = Run(words);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, Routed(refusal));
  }
  EXPECT_EQ(fake_.request_count(), 0u);
}

}  // namespace
}  // namespace vellora::test
