/*
 * Drives the Action client against a fake main application and checks both directions: the query,
 * body, headers and parts that arrive there, and the receipt or error text that comes back. A test
 * scripts the page's answer first, then calls the client, then reads the recorded requests. The
 * distributor login is answered by the shared fixture, which numbers its bindings, so the first
 * login of a test gives BIND1 and cookie S1. Calls through one client share that login, which is
 * why login counts and the number in the binding tell whether it was reused.
 */
#include "meridaneaction/client.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>

#include "jsonx/writer.h"
#include "meridaneaction/fake_app.h"
#include "meridaneaction/receipt.h"

namespace vellora::test {
namespace {

using meridaneaction::Receipt;
using meridaneaction::Values;

class ActionClientTest : public MainAppTest {
 protected:
  // The base class is built first, so app_ already has its address here. The extra slash shows
  // that the client trims its base address: the Referer expected below still ends in one slash,
  // not two.
  meridaneaction::Client client_ = meridaneaction::New(app_.url() + "/");
};

TEST_F(ActionClientTest, FormLogsInOnceAndCarriesTheSessionBindingInTheQuery) {
  app_.On("POST", "/vlfag.action", FakeResponse::Text("<p>saved</p>"));
  // The form has its own binding field, which must not be mixed up with the session's binding in
  // the query. The field name has two values, so that repeated keys and form escaping are both
  // exercised.
  Values values = {{"m", {"save"}}, {"binding", {"MINE"}}, {"name", {"a b", "c&d"}}};
  const Values before = values;
  // The path brings x before a stale binding. The session's binding takes the place of OLD instead
  // of being added beside it, and x=1 survives.
  client_.Form(project_.path(), Settings(), "classes", values, "publish", "/vlfag.action?x=1&binding=OLD",
               true);
  client_.Form(project_.path(), Settings(), "classes", values, "publish", "/vlfag.action", true);

  EXPECT_EQ(Logins(), 1u) << "the binding is kept for the client's later calls";
  EXPECT_EQ(values, before) << "the caller's values are not changed";
  auto requests = ActionRequests();
  ASSERT_EQ(requests.size(), 2u);
  const RecordedRequest& first = requests[0];
  EXPECT_EQ(first.method, "POST");
  EXPECT_EQ(first.query, "binding=BIND1&x=1") << "binding replaced, keys ascending";
  // The two values of name become two pairs in their given order, with the blank written as + and
  // the ampersand as %26, so that c&d can't be read as a new field.
  EXPECT_EQ(first.body, "binding=MINE&m=save&name=a+b&name=c%26d")
      << "the form's own binding stays in the body";
  EXPECT_EQ(first.Header("Content-Type"), "application/x-www-form-urlencoded; charset=utf-8");
  EXPECT_EQ(first.Header("Accept"), "text/html,application/xhtml+xml,application/json;q=0.9,*/*;q=0.8");
  EXPECT_EQ(first.Header("Referer"), app_.url() + "/");
  EXPECT_EQ(first.Header("Cookie"), "JSESSIONID=S1") << "the login's cookie reaches the Action page";
  EXPECT_EQ(requests[1].query, "binding=BIND1");
}

TEST_F(ActionClientTest, ReceiptsOfSubmittingAndReadingCalls) {
  // Two credentials in two spellings, a query parameter and an input's value, so that hiding one
  // kind alone would fail the check on Content.
  const std::string page = R"(<a href="/x?binding=abc&y=1">go</a><input name="password" value="pw1">)";
  app_.On("POST", "/page.action", FakeResponse::Text(page));
  Receipt submitted =
      client_.Form(project_.path(), Settings(), "visualPage", {}, "publish", "/page.action", true);
  // The last argument of Form was true, which gives the status submitted and a receipt without the
  // page text. With false, further down, the status is received and Content holds the page with
  // its credentials hidden.
  EXPECT_EQ(jsonx::Marshal(meridaneaction::ReceiptJSON(submitted)),
            R"({"operation":"publish","resource":"visualPage","status":"submitted","httpStatus":200})");
  EXPECT_EQ(submitted.RawContent, page) << "kept for id matching, never written";

  Receipt received =
      client_.Form(project_.path(), Settings(), "visualPage", {}, "pull", "/page.action", false);
  EXPECT_EQ(received.Status, "received");
  EXPECT_EQ(received.Content,
            R"(<a href="/x?binding=[REDACTED]&y=1">go</a><input name="password" value="[REDACTED]">)");
  // RawContent keeps the credentials in clear in both modes, so code that prints or logs a receipt
  // has to use Content or ReceiptJSON.
  EXPECT_EQ(received.RawContent, page);
}

TEST_F(ActionClientTest, RedirectsAreResultsAndRelativeOnesGiveTheId) {
  struct Case {
    const char* name;
    FakeResponse answer;
    int status;
    std::string location;
    std::string id;
    std::string source;
  };
  // The cases fix the order of the id's sources: the header beats the redirect, and within a
  // redirect resourceId beats id. A blank value counts as absent: resourceId=+ decodes to one
  // blank, so id=%207%20 is used and trimmed to 7. Location drops the query, which may hold a
  // binding, but keeps the fragment, as in detail.action#top. An absolute redirect gives neither
  // Location nor id, yet its status 302 is still reported.
  const Case cases[] = {
      {"relative, resourceId before id",
       FakeResponse::Redirect("/staticResource.action?m=detail&id=7&resourceId=12&binding=B"), 302,
       "/staticResource.action", "12", "redirect_location"},
      {"relative, blank resourceId", FakeResponse::Redirect("detail.action?resourceId=+&id=%207%20#top", 303),
       303, "detail.action#top", "7", "redirect_location"},
      {"id header first",
       FakeResponse::Redirect("/d.action?resourceId=12").WithHeader("X-Vellora-Resource-Id", " 99 "), 302,
       "/d.action", "99", "response_header"},
      {"absolute ignored", FakeResponse::Redirect("https://elsewhere.example/d.action?resourceId=12"), 302,
       "", "", ""},
      {"header on a 200", FakeResponse::Text("ok").WithHeader("X-Vellora-Resource-Id", "5"), 200, "", "5",
       "response_header"},
  };
  for (const Case& c : cases) {
    app_.Enqueue("POST", "/trigger.action", c.answer);
    Receipt r = client_.Form(project_.path(), Settings(), "trigger", {}, "publish", "/trigger.action", true);
    EXPECT_EQ(r.HTTPStatus, c.status) << c.name;
    EXPECT_EQ(r.Location, c.location) << c.name;
    EXPECT_EQ(r.ID, c.id) << c.name;
    EXPECT_EQ(r.ResolutionSource, c.source) << c.name;
  }
  // Five cases must leave five requests. A followed relative redirect would come back to the fake
  // application as one more.
  EXPECT_EQ(ActionRequests().size(), std::size(cases)) << "no redirect was followed";
}

TEST_F(ActionClientTest, Failures) {
  struct Case {
    const char* name;
    std::string path;
    FakeResponse answer;
    std::string error;  // its beginning
  };
  // The limit is 16 * 1024 * 1024 = 16777216 bytes, so the oversized body is one byte longer. The
  // cases with a refused path stand last: they send no Action request, so their queued answers are
  // not taken and no case that does reach the page comes after them.
  const Case cases[] = {
      {"status 400", "/vlpeak.action", FakeResponse::Text("bad", 400),
       "meridane timer publish Action returned HTTP 400"},
      {"status 500", "/vlpeak.action", FakeResponse::Text("", 500),
       "meridane timer publish Action returned HTTP 500"},
      {"over 16 MiB", "/vlpeak.action", FakeResponse::Text(std::string(16'777'217, 'x')),
       "meridane timer publish Action response exceeds 16777216 bytes"},
      // The transport names the address through the message door, which hides the session's
      // binding with its own marker.
      {"dropped", "/vlpeak.action", FakeResponse::Drop(),
       "meridane timer publish Action request failed: Post \"" + app_.url() +
           "/vlpeak.action?binding=<redacted>\""},
      // The answer's head came and its body was cut short: read before the status is judged.
      {"cut short", "/vlpeak.action", FakeResponse::CutShort("<html>", 100),
       "meridane timer publish Action response failed: Post \"" + app_.url() +
           "/vlpeak.action?binding=<redacted>\""},
      {"cut short with a failure status", "/vlpeak.action", FakeResponse::CutShort("<html>", 100, 502),
       "meridane timer publish Action response failed: "},
      {"full address", "http://127.0.0.1/vlpeak.action", FakeResponse::Text(""),
       R"(invalid meridane Action path "http://127.0.0.1/vlpeak.action")"},
      {"no leading slash", "vlpeak.action", FakeResponse::Text(""),
       R"(invalid meridane Action path "vlpeak.action")"},
      {"empty", "", FakeResponse::Text(""), R"(invalid meridane Action path "")"},
      {"scheme inside", "/a?next=http://x", FakeResponse::Text(""),
       R"(invalid meridane Action path "/a?next=http://x")"},
  };
  for (const Case& c : cases) {
    // Logins are counted from the recorded requests, so without this the count would add up over
    // the cases.
    app_.ClearRequests();
    app_.Enqueue("POST", "/vlpeak.action", c.answer);
    // A client keeps its binding, so one shared by the cases would log in for the first case and
    // show no login for the later ones.
    meridaneaction::Client client = meridaneaction::New(app_.url());
    std::string error =
        ErrorOf([&] { client.Form(project_.path(), Settings(), "timer", {}, "publish", c.path, true); });
    // Compares just the beginning, since the transport's own reason may follow it. An error
    // shorter than the expected text fails too, because substr then returns all of it.
    EXPECT_EQ(error.substr(0, c.error.size()), c.error) << c.name << ": " << error;
    EXPECT_EQ(Logins(), 1u) << c.name << ": the login comes first";
    // The fixture's bindings are BIND1, BIND2 and so on, so the common prefix covers whichever one
    // this case was given.
    EXPECT_EQ(error.find("BIND"), std::string::npos) << c.name << ": the binding never shows";
    if (c.error.starts_with("invalid")) {
      EXPECT_TRUE(ActionRequests().empty()) << c.name;
    }
  }
}

TEST_F(ActionClientTest, AnswerOfExactly16MiBIsRead) {
  // The limit itself is still accepted; one byte more is refused in Failures.
  app_.On("POST", "/vlpeak.action", FakeResponse::Text(std::string(16'777'216, 'x')));
  Receipt r = client_.Form(project_.path(), Settings(), "timer", {}, "resolve-id", "/vlpeak.action", true);
  EXPECT_EQ(r.RawContent.size(), 16'777'216u);
}

TEST_F(ActionClientTest, LoginFailuresPassUnchanged) {
  // Replaces the fixture's login answer. The error arrives as the distributor step worded it,
  // without the "meridane timer publish Action" lead that page failures get.
  app_.On("POST", kDistributor, FakeResponse::Text("<html>login</html>", 200));
  EXPECT_EQ(
      ErrorOf([&] { client_.Form(project_.path(), Settings(), "timer", {}, "publish", "/x.action", true); }),
      "ACTION_REDIRECT_LOGIN: meridane distributor returned non-JSON response");
  // The same client is used again: the failed login left no binding behind, so this call asks the
  // distributor anew and meets the new answer.
  app_.On("POST", kDistributor, FakeResponse::Redirect("/login.jsp"));
  EXPECT_EQ(
      ErrorOf([&] { client_.Form(project_.path(), Settings(), "timer", {}, "publish", "/x.action", true); }),
      "meridane distributor returned HTTP 302")
      << "the distributor's redirect is not followed either";
  EXPECT_TRUE(ActionRequests().empty());
}

TEST_F(ActionClientTest, MultipartSendsEveryValueAndTheFile) {
  app_.On("POST", "/staticResource.action", FakeResponse::Text("ok"));
  // The length 8 is given because the content holds a zero byte, at which a plain C string would
  // end. It shows that the upload is sent as bytes, not as text.
  std::string file = project_.Write("assets/logo.png", std::string("\x89PNG\r\n\0x", 8));
  Values values = {{"m", {"save"}}, {"tag", {"a", "b"}}};
  client_.MultipartFile(project_.path(), Settings(), "staticResource", values, "publish",
                        "/staticResource.action", "file", file, true);
  client_.MultipartFile(project_.path(), Settings(), "staticResource", values, "publish",
                        "/staticResource.action", "file", "  ", true);

  auto requests = ActionRequests();
  ASSERT_EQ(requests.size(), 2u);
  const RecordedRequest& with_file = requests[0];
  EXPECT_EQ(with_file.query, "binding=BIND1");
  EXPECT_EQ(with_file.multipart_error, "");
  // Four parts: m, the two values of tag, and the file. The blank path in the second call leaves
  // three.
  ASSERT_EQ(with_file.parts.size(), 4u);
  EXPECT_EQ(with_file.parts[1].name, "tag");
  EXPECT_EQ(with_file.parts[1].content, "a");
  EXPECT_EQ(with_file.parts[2].content, "b");
  const MultipartPart* part = with_file.Part("file");
  ASSERT_NE(part, nullptr);
  EXPECT_EQ(part->filename, "logo.png");
  // The type stays generic even though the file name ends in .png.
  EXPECT_EQ(part->content_type, "application/octet-stream");
  EXPECT_EQ(part->content, std::string("\x89PNG\r\n\0x", 8));
  EXPECT_EQ(requests[1].parts.size(), 3u) << "a blank file path sends the fields alone";
  EXPECT_EQ(requests[1].Part("file"), nullptr);

  // A path that is set but can't be opened is an error, unlike a blank one, which means that there
  // is no file to send.
  EXPECT_EQ(ErrorOf([&] {
              client_.MultipartFile(project_.path(), Settings(), "staticResource", values, "publish",
                                    "/staticResource.action", "file", project_.Path("missing.png"), true);
            }),
            "open " + project_.Path("missing.png") + ": no such file or directory");
}

TEST_F(ActionClientTest, ReceiptJSONKeepsItsOrderAndOmitRules) {
  Receipt r;
  r.Operation = "publish";
  r.Resource = "staticResource";
  r.Status = "submitted";
  r.HTTPStatus = 302;
  r.Location = "/a<b";
  r.Content = "c";
  r.OutputPath = "/o";
  r.IDResolution = "resolved";
  r.ID = "12";
  // Set to false on purpose: a false value is still written, while a receipt whose ConfigUpdated
  // was not set leaves the member out, as the submitted one above does.
  r.ConfigUpdated = false;
  r.ResolutionSource = "secondary_query";
  r.Verification = "detail";
  r.RawContent = "secret";
  EXPECT_EQ(jsonx::Marshal(meridaneaction::ReceiptJSON(r)),
            R"({"operation":"publish","resource":"staticResource","status":"submitted","httpStatus":302,)"
            R"("location":"/a\u003cb","content":"c","outputPath":"/o","idResolution":"resolved","id":"12",)"
            R"("configUpdated":false,"resolutionSource":"secondary_query","verification":"detail"})");
}

TEST(ActionClientNew, RefusesAnUnusableAddress) {
  // The four addresses fail for different reasons: empty, a scheme other than HTTP, no scheme, and
  // a scheme without a host.
  for (const char* address : {"", "ftp://h", "no-scheme", "http://"}) {
    EXPECT_EQ(ErrorOf([&] { meridaneaction::New(address); }),
              std::string("invalid meridane mainAppUrl ") + "\"" + address + "\"")
        << address;
  }
  // Blanks around the address and all its trailing slashes go, so that a path beginning with a
  // slash can be appended directly.
  EXPECT_EQ(meridaneaction::New(" https://h.example/app// ").BaseURL(), "https://h.example/app");
}

}  // namespace
}  // namespace vellora::test
