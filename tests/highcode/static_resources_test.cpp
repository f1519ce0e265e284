/*
 * Runs the staticResource verbs through the command line against a fake HTTP server and checks the
 * exact request or refusal each one leads to. The tables pair command words and a working
 * directory with the expected path and body, or with the expected error text. The fixture
 * registers one answer for the whole class, so the cases differ only in what they send. The
 * refusal and meridane tests end by asserting that the fake received no request.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fixture.h"

namespace vellora::test {
namespace {

class StaticResourceTest : public HighcodeTest {
 protected:
  void SetUp() override {
    ModulesTest::SetUp();
    // One answer serves whichever service path a verb posts to. Its result is false, yet the first
    // test expects it on standard output, so these verbs print the answer instead of judging it.
    fake_.On("POST", "*", FakeResponse::Json(R"({"result":false,"data":[1234567]})"));
  }
};

TEST_F(StaticResourceTest, VerbsPostAndPrint) {
  project_.Write("body.json", R"({"id":1234567890123})");
  TempDir elsewhere;
  struct Case {
    const char* name;
    std::vector<std::string> words;  // "P" stands for the project path
    std::string cwd;                 // "" for the project
    std::string path;
    std::string body;
  };
  // Deleting by a plain id sends that id under two keys, while a JSON argument or file is sent as
  // it stands. Bodies are compared as text, so 1234567890123 must keep its digits and stay a
  // number.
  const Case cases[] = {
      {"get", {"get", "staticResource", "P"}, elsewhere.path(), "/setup/api/staticResource/list", "{}"},
      {"count in the working directory",
       {"count", "staticResource"},
       "",
       "/setup/api/staticResource/count",
       "{}"},
      {"detail with JSON",
       {"detail", "staticResource", "P", R"({"id":"7"})"},
       elsewhere.path(),
       "/setup/api/staticResource/detail",
       R"({"id":"7"})"},
      {"delete by id",
       {"delete", "staticResource", "P", "42"},
       elsewhere.path(),
       "/setup/api/staticResource/delete",
       R"({"id":"42","staticResourceid":"42"})"},
      {"delete with a file",
       {"delete", "staticResource", "P", "@body.json"},
       "",
       "/setup/api/staticResource/delete",
       R"({"id":1234567890123})"},
      {"create sends the path as text",
       {"create", "staticResource", "logo", "img/logo.png", "x"},
       "",
       "/setup/api/staticResource/save",
       R"({"filePath":"img/logo.png","name":"logo"})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RecordedRequest req = ExpectOnePost(c.words, "{\"data\":[1234567],\"result\":false}\n", c.cwd);
    EXPECT_EQ(req.path, c.path);
    EXPECT_EQ(req.body, c.body);
    EXPECT_EQ(req.Header("accessToken"), "AT0");
  }
}

TEST_F(StaticResourceTest, Refusals) {
  TempDir empty;
  // For create, this path fills the name position, not the project position. The error must
  // therefore name the empty working directory, even though a valid project path is among the
  // words.
  const std::string p = project_.path();
  struct Case {
    const char* name;
    std::vector<std::string> words;
    std::string cwd;  // "" for the project
    std::string error;
  };
  const Case cases[] = {
      {"delete with an unreadable file",
       {"delete", "staticResource", p, "@missing.json"},
       "",
       "open missing.json: no such file or directory"},
      {"delete without an id",
       {"delete", "staticResource", p},
       "",
       "vellora delete staticResource <projectPath> <id|encodedBodyJson>"},
      {"create without a file",
       {"create", "staticResource", "logo"},
       "",
       "vellora create staticResource <name> <filePath>"},
      {"unknown verb", {"save", "staticResource", p}, "", "unsupported staticResource action: save"},
      // The configuration comes first, from the working directory for create.
      {"create loads the working directory",
       {"create", "staticResource", p, "f"},
       empty.path(),
       "no valid vellora-cli config found in " + empty.path()},
      {"unknown verb without configuration",
       {"save", "staticResource", empty.path()},
       "",
       "no valid vellora-cli config found in " + empty.path()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ExpectRefused(c.words, c.error, c.cwd);
  }
  // The count covers the whole table, so one stray request from an earlier case fails here.
  EXPECT_EQ(fake_.request_count(), 0u);
}

// A meridane project is the meridane side's whatever the verb; it never reaches the setup service.
TEST_F(StaticResourceTest, MeridaneProjectsNeverFallBack) {
  // The main application address is the fake as well, so a request to either side would show up in
  // the final count.
  Configure(Env({{"platformMode", "meridane"}, {"mainAppUrl", fake_.url()}}));
  // The first verb is one the setup service accepts, the second is unknown to it; both must get
  // the same meridane refusal.
  for (const char* verb : {"count", "frob"}) {
    SCOPED_TRACE(verb);
    CliResult r = Run({verb, "staticResource", project_.path(), "x"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, Routed(std::string("unsupported meridane staticResource action: ") + verb));
  }
  EXPECT_EQ(fake_.request_count(), 0u);
}

}  // namespace
}  // namespace vellora::test
