/*
 * Runs the create and publish commands for HTML components against a project on disk and a fake
 * server. Create writes index.html and config.json; publish reads both back and posts them as one
 * JSON body to a fixed path. The tests follow that order, then change one condition at a time: an
 * empty plugin token, a 401 answer, bad names or missing files, and a meridane project. Request
 * counts run on within a test, because Run is used here without clearing them.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "fixture.h"
#include "jsonx/jsonx.h"

namespace vellora::test {
namespace {

using nlohmann::json;

// Used both as the expected request path and as the route that is later given a 401 answer.
constexpr const char* kHtmlSavePath = "/devconsole/htmlComponent/saveHtmlComponent";

class HtmlComponentTest : public HighcodeTest {
 protected:
  // The second Configure puts a dispatch setting in place that would show up in the request path
  // if the save used it.
  void SetUp() override {
    ModulesTest::SetUp();
    // The console's own dispatch setting does not apply to the HTML save.
    Configure(Env({{"devSvcDispatch", "/elsewhere"}}));
    // The code "500" sits in the body only; publish prints such an answer and still exits with 0.
    fake_.On("POST", "*", FakeResponse::Json(R"({"code":"500","msg":"not checked","id":1234567})"));
  }
};

TEST_F(HtmlComponentTest, CreateThenPublishWithThePluginToken) {
  CliResult r = Run({"create", "html", "page1", "ignored"});
  ASSERT_EQ(r.status, 0) << r;
  EXPECT_EQ(r.out, "");
  // Unlike create for classes and timers, this create reports nothing on standard error.
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(project_.Read("html/page1/index.html"), "<!doctype html>\n<html><body></body></html>\n");
  // The first line has 16 bytes and the second 27, line feeds included, which makes 43.
  EXPECT_EQ(project_.Read("html/page1/index.html").size(), 43u);
  EXPECT_EQ(project_.Read("html/page1/config.json"),
            "{\n  \"apiName\": \"page1\",\n  \"htmlLabel\": \"page1\"\n}\n");

  // Leading blanks, an ampersand and the final line feed must reach htmlContent untouched.
  project_.Write("html/page1/index.html", "  <p>a & b</p>\n");
  // Running from another folder leaves the fourth word as the way to find the project.
  TempDir work;
  r = RunCli({"publish", "html", "page1", project_.path()}, work.path());
  ASSERT_EQ(r.status, 0) << r;
  // Printed whatever the business result.
  EXPECT_EQ(r.out, R"({"code":"500","id":1234567,"msg":"not checked"})"
                   "\n");
  ASSERT_EQ(fake_.request_count(), 1u);
  RecordedRequest req = fake_.request(0);
  EXPECT_EQ(req.path, kHtmlSavePath);
  // The save carries the plugin token, where the class and timer requests carry the access token
  // AT0.
  EXPECT_EQ(req.Header("accessToken"), "PT");
  EXPECT_EQ(req.Header("content-type"), "application/json; charset=utf-8");
  // Compared as parsed JSON, so the key order of the body does not matter.
  EXPECT_EQ(jsonx::Parse(req.body),
            json({{"apiName", "page1"}, {"htmlLabel", "page1"}, {"htmlContent", "  <p>a & b</p>\n"}}));
  // The answer contains an id, yet publish must not write it back into config.json.
  EXPECT_EQ(project_.Read("html/page1/config.json"),
            "{\n  \"apiName\": \"page1\",\n  \"htmlLabel\": \"page1\"\n}\n");
}

TEST_F(HtmlComponentTest, EmptyPluginTokenIsSentEmptyAndFailuresAreReported) {
  // Without a user name the loader does not fetch a plugin token either.
  Configure(Env({{"pluginToken", ""}, {"username", ""}}));
  // An empty object is enough: publish succeeds without apiName or htmlLabel in the file.
  project_.Write("html/p/config.json", "{}");
  project_.Write("html/p/index.html", "x");
  CliResult r = Run({"publish", "html", "p"});
  ASSERT_EQ(r.status, 0) << r;
  ASSERT_EQ(fake_.request_count(), 1u);
  // Sent empty: never the access token in its place (the fake server drops empty header lines,
  // so only the value is checked).
  EXPECT_EQ(fake_.request(0).Header("accessToken"), "");

  // From here the exact path answers with 401 in place of the catch-all.
  fake_.On("POST", kHtmlSavePath, FakeResponse::Json("token expired", 401));
  r = Run({"publish", "html", "p"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, Routed("http 401: token expired"));
  // A rejected plugin token is not renewed.
  EXPECT_EQ(TokenRequests(), 0u);
  // One request from the first publish and one from the rejected one: a retry would make it three.
  EXPECT_EQ(fake_.request_count(), 2u);
}

TEST_F(HtmlComponentTest, Refusals) {
  // old has no index.html and noindex has no usable fields, so each folder serves one refusal: the
  // existing config.json for create, the missing page for publish.
  project_.Write("html/old/config.json", "{\"apiName\":\"old\"}");
  project_.Write("html/noindex/config.json", "{}");
  const std::string bad_name = "\": use a relative name without empty or \"..\" parts or backslashes";
  struct Case {
    const char* name;
    std::vector<std::string> words;
    std::string error;
  };
  // Publish applies the same name rule as create, as the backslash row shows. The project argument
  // of publish is optional, hence the brackets in its usage text.
  const Case cases[] = {
      {"create without a name", {"create", "html"}, "vellora create html <apiName>"},
      {"publish without a name", {"publish", "html"}, "vellora publish html <apiName> [projectPath]"},
      {"dot-dot", {"create", "html", "../x"}, "invalid resource name \"../x" + bad_name},
      {"absolute", {"create", "html", "/x"}, "invalid resource name \"/x" + bad_name},
      {"backslash", {"publish", "html", "a\\b"}, "invalid resource name \"a\\b" + bad_name},
      {"existing config.json",
       {"create", "html", "old"},
       project_.Path("html/old/config.json") +
           " already exists; create never overwrites an existing resource"},
      {"missing index.html",
       {"publish", "html", "noindex"},
       "open " + project_.Path("html/noindex/index.html") + ": no such file or directory"},
      {"unknown verb", {"get", "html", "old"}, "unsupported html action: get"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ExpectRefused(c.words, c.error);
  }
  EXPECT_EQ(fake_.request_count(), 0u);
  // The extra parentheses keep the macro from splitting the braced list at its comma.
  EXPECT_EQ(project_.Names("html"), (std::vector<std::string>{"noindex", "old"}));
  EXPECT_EQ(project_.Names("html/old"), std::vector<std::string>{"config.json"});
  EXPECT_FALSE(project_.Exists("x"));
}

// The files are read first, then the configuration, then a meridane project is refused.
TEST_F(HtmlComponentTest, MeridaneRefusalComesAfterTheFiles) {
  Configure(Env({{"platformMode", "meridane"}, {"mainAppUrl", fake_.url()}}));
  // Nothing exists under html/p yet, so the file error has to win over the platform refusal.
  CliResult r = Run({"publish", "html", "p"});
  EXPECT_EQ(r.err, Routed("open " + project_.Path("html/p/config.json") + ": no such file or directory"));
  // Create works in a meridane project too and supplies the files, so the same publish command now
  // gets as far as the platform check.
  ASSERT_EQ(Run({"create", "html", "p"}).status, 0);
  r = Run({"publish", "html", "p"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, Routed("HTML component publish is not yet supported for platformMode=meridane; no Solvane "
                          "setup-svc/api-svc fallback is allowed"));
  EXPECT_EQ(fake_.request_count(), 0u);
}

}  // namespace
}  // namespace vellora::test
