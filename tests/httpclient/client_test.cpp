/*
 * Runs Client against a fake HTTP server on the same machine and checks both ends of a call: what
 * the server recorded, and what came back as a parsed value or an error text. A typical test
 * registers an answer for a path, makes a call and then inspects the last request, so the route
 * has to be in place before the call. Failures that must stop a call before it is sent are proved
 * by a request count of zero. The last test needs no server and covers how a JSON value is turned
 * into text.
 */
#include "httpclient/client.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "base/error.h"
#include "support/env_guard.h"
#include "support/fake_server.h"
#include "support/temp_dir.h"

namespace vellora::httpclient {
namespace {

using nlohmann::json;
using test::EnvGuard;
using test::FakeResponse;
using test::FakeServer;

// GoogleTest builds a new fixture for each test, so routes and recorded requests do not carry
// over. Members are built in the order declared: the proxy variables are out of the way before the
// server starts and the client is made.
class ClientTest : public ::testing::Test {
 protected:
  // An empty result means that nothing was thrown, so a test that expects a failure must compare
  // with some text. Exceptions that are not an Error are not caught here and fail the test through
  // GoogleTest.
  std::string ErrorOf(const std::function<void()>& post) {
    try {
      post();
    } catch (const Error& e) {
      return e.what();
    }
    return "";
  }

  EnvGuard env_{{"http_proxy", std::nullopt}, {"HTTP_PROXY", std::nullopt}};
  FakeServer server_;
  Client client_{Transport()};
};

TEST_F(ClientTest, PostJSONSendsCompactSortedJSONAndHeaders) {
  server_.On("POST", "/p", FakeResponse::Json(R"({"a":1})"));
  json target;
  std::string raw =
      client_.PostJSON(server_.url() + "/p", {{"b", "<x>"}, {"a", 123456789012345678}},
                       {{"content-type", "application/json"}, {"x-extra", "1"}}, &target, false);
  EXPECT_EQ(raw, R"({"a":1})");
  EXPECT_EQ(target, json({{"a", 1}}));
  auto r = server_.last_request();
  EXPECT_EQ(r.body, R"({"a":123456789012345678,"b":"\u003cx\u003e"})");
  // Comparing the whole list rather than one value also catches a second Content-Type, such as a
  // default added beside the one the caller spelled in lower case.
  EXPECT_EQ(r.headers.GetAll("Content-Type"), std::vector<std::string>{"application/json"});
  EXPECT_EQ(r.Header("X-Extra"), "1");
}

TEST_F(ClientTest, EnvelopeBusinessCodes) {
  struct Case {
    const char* name;
    std::string answer;
    int status;
    std::string error;
  };
  // A code of 200, as number or text, and a missing or empty code count as success, even when a
  // msg is present. Other codes fail with msg as the error, or with a fixed text when msg is
  // missing or not a string. Code 0 is therefore a failure here. An HTTP error status is reported
  // with the body as it stands, JSON or not.
  const std::vector<Case> cases = {
      {"number 200", R"({"code":200,"msg":"x"})", 200, ""},
      {"text 200", R"({"code":"200"})", 200, ""},
      {"absent", R"({"data":1})", 200, ""},
      {"empty text", R"({"code":"","msg":"ignored"})", 200, ""},
      {"zero with msg", R"({"code":0,"msg":"名称重复"})", 200, "名称重复"},
      {"500 without msg", R"({"code":500})", 200, "Unknown exception"},
      {"msg not a text", R"({"code":"E1","msg":5})", 200, "Unknown exception"},
      {"http error", "token expired", 401, "http 401: token expired"},
  };
  for (const Case& c : cases) {
    server_.On("POST", "/env", FakeResponse::Json(c.answer, c.status));
    json target;
    EXPECT_EQ(ErrorOf([&] {
                client_.PostEnvelope(server_.url() + "/env", {{"k", "v"}}, nullptr, &target);
              }),
              c.error)
        << c.name;
  }
  // A null head makes the client supply its own. The keys come out sorted, so body stands before
  // head whatever the order of building.
  EXPECT_EQ(server_.last_request().body,
            R"({"body":{"k":"v"},"head":{"appVersion":"1.0.0","source":"vellora_cli"}})");
}

TEST_F(ClientTest, EnvelopeHeadAndNonJSONAnswers) {
  server_.On("POST", "/env", FakeResponse::Text("<html>ok</html>"));
  // The caller's appVersion is kept but its source is overwritten, and the change is made in the
  // caller's own object, which must then equal the head that was sent.
  json head = {{"appVersion", "2.0"}, {"source", "other"}};
  // A read takes an answer that is no JSON; a write's is no answer to it (below).
  client_.WithEffect(Effect::kReads).PostEnvelope(server_.url() + "/env", json::object(), &head, nullptr);
  EXPECT_EQ(head, json({{"appVersion", "2.0"}, {"source", "vellora_cli"}})) << "the caller's head is changed";
  EXPECT_EQ(json::parse(server_.last_request().body)["head"], head);
  json target;
  EXPECT_NE(ErrorOf([&] { client_.PostEnvelope(server_.url() + "/env", json::object(), nullptr, &target); }),
            "")
      << "a target that cannot be filled is an error";
}

// For a write only an answer that shows a refusal is a plain failure: a 4xx, or a business code
// that refuses it. Whatever else comes after the request went out leaves it unknown: the
// command's own message first, then the lines that name the write and its find-out. A read is
// never named.
TEST_F(ClientTest, AWriteIsUnknownUnlessTheAnswerShowsARefusal) {
  // The header block announces no length, so the closing connection is what ends the body. At the
  // HTTP level this answer is complete; only the JSON parser can tell that it was cut.
  const std::string cut_json = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nConnection: close\r\n\r\n"
                               R"({"code":"200","data":{"id":)";
  struct Case {
    const char* name;
    FakeResponse answer;
    bool unknown;
    std::string message;  // the command's own text, first
  };
  // The HTTP status is weighed before the business code. A body of code 500 under HTTP 500 leaves
  // the write unknown, while the same body under HTTP 200 is a plain refusal, as the business code
  // test shows.
  const std::vector<Case> cases = {
      {"gateway 502", FakeResponse::Text("Bad Gateway", 502), true, "http 502: Bad Gateway"},
      {"gateway 504", FakeResponse::Text("Gateway Timeout", 504), true, "http 504: Gateway Timeout"},
      {"service 500", FakeResponse::Json(R"({"code":500})", 500), true, R"(http 500: {"code":500})"},
      {"JSON cut by the close", FakeResponse::Raw(cut_json), true, "unexpected end of JSON input"},
      {"HTML page 200", FakeResponse::Text("<html>sign in</html>"), true, ""},
      {"redirect to a page", FakeResponse::Redirect("/login", 302), true, "http 302: "},
      {"see other", FakeResponse::Redirect("/login", 303), true, "http 303: "},
      {"dropped", FakeResponse::Drop(), true, ""},
      {"refused 400", FakeResponse::Json(R"({"code":"400","msg":"bad"})", 400), false, "http 400: "},
      {"refused 403", FakeResponse::Text("forbidden", 403), false, "http 403: forbidden"},
      {"business refusal", FakeResponse::Json(R"({"code":"E1","msg":"name taken"})"), false, "name taken"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    server_.ClearRoutes();
    server_.ClearRequests();
    server_.On("POST", "/api/save", c.answer);
    // Gives a followed redirect a page to land on. A read that follows it gets HTML, which cannot
    // fill the target, so the read fails as well and the check for a non-empty text holds for both
    // effects.
    server_.On("GET", "/login", FakeResponse::Text("<html>sign in</html>"));
    const ScopedFindOut find_out([] { return std::string("vellora get role ."); }, "its answer shows the role");
    // The write has to run first. Requests are cleared once per case, not per effect, so a read
    // that had already followed the redirect would leave a GET /login behind and break the write's
    // last check.
    for (Effect effect : {Effect::kByMethod, Effect::kReads}) {
      std::string text;
      bool unknown = false;
      try {
        json target;
        client_.WithEffect(effect).PostEnvelope(server_.url() + "/api/save", {{"name", "r"}}, nullptr, &target);
      } catch (const OutcomeUnknownError& e) {
        text = e.what();
        unknown = true;
      } catch (const Error& e) {
        text = e.what();
      }
      ASSERT_NE(text, "") << "taken for an answer";
      const bool named = text.find("sent with its outcome unknown: POST /api/save\nfind out with: vellora get role "
                                   ".\nits answer shows the role") != std::string::npos;
      if (effect == Effect::kReads) {
        EXPECT_FALSE(named) << "a read named: " << text;
        continue;
      }
      // A search from the back limited to index 0 is a prefix test. An empty message in the table
      // matches any text, for cases whose wording is not pinned down.
      EXPECT_EQ(text.rfind(c.message, 0), 0u) << text;
      EXPECT_EQ(unknown, c.unknown) << text;
      EXPECT_EQ(named, c.unknown) << text;
      // A write is never sent on as another request.
      EXPECT_TRUE(server_.RequestsTo("GET", "/login").empty());
    }
  }
}

TEST_F(ClientTest, JSONBodiesAreNotResentToAnotherOrigin) {
  FakeServer elsewhere;
  // A 307 asks for the same method and body again, so following it would hand the secretKey to the
  // second server. The two servers differ in port, which makes them different origins.
  server_.On("POST", "/token", FakeResponse::Redirect(elsewhere.url() + "/token", 307));
  std::string err = ErrorOf([&] {
    client_.PostJSON(server_.url() + "/token", {{"secretKey", "s"}}, {}, nullptr, false);
  });
  EXPECT_NE(err.find("refused to resend credentials"), std::string::npos) << err;
  EXPECT_EQ(elsewhere.request_count(), 0u);
}

TEST_F(ClientTest, PostClassNeedsAToken) {
  EXPECT_EQ(ErrorOf([&] { client_.PostClass(server_.url() + "/c", json::object(), "", nullptr); }),
            "OpenAPI Token is null. Please check your vellora-cli.config file or cache");
  // Checked before the route exists and before the second call, so the count speaks for the call
  // without a token alone.
  EXPECT_EQ(server_.request_count(), 0u);

  // Code 500 would make PostEnvelope fail. PostClass returns normally, so it leaves the business
  // code to its caller.
  server_.On("POST", "/c", FakeResponse::Json(R"({"code":500,"msg":"not checked"})"));
  client_.PostClass(server_.url() + "/c", json::array({1}), "tok", nullptr);
  EXPECT_EQ(server_.last_request().Header("accessToken"), "tok");
  EXPECT_EQ(server_.last_request().body, "[1]");
}

TEST_F(ClientTest, MultipartUpload) {
  test::TempDir dir;
  // The file has 200003 bytes. The distinct tail shows that the last piece arrives, and in its
  // place, which a run of equal bytes could not.
  std::string file = dir.Write("class.zip", std::string(200000, 'z') + "end");
  server_.On("POST", "/up", FakeResponse::Json(R"({"id":7})"));
  json target;
  client_.PostMultipartFile(server_.url() + "/up", file, "class.zip", {{"zz", "2"}, {"aa", "1"}}, "tok",
                            &target);
  EXPECT_EQ(target, json({{"id", 7}}));
  auto r = server_.last_request();
  EXPECT_TRUE(r.chunked) << "the length is not announced in advance";
  // libcurl may add this header by itself to a large upload or one of unknown length, so its
  // absence has to be arranged by the client.
  EXPECT_FALSE(r.headers.Has("Expect")) << "an upload must not wait for a 100-continue";
  EXPECT_EQ(r.Header("accessToken"), "tok");
  // An assertion that stops the test, because the lines below index three parts. Fields are given
  // as zz, aa and arrive sorted by name, with the file after them.
  ASSERT_EQ(r.parts.size(), 3u) << r.multipart_error;
  EXPECT_EQ(r.parts[0].name, "aa");
  EXPECT_EQ(r.parts[0].content, "1");
  EXPECT_EQ(r.parts[1].name, "zz");
  EXPECT_EQ(r.parts[2].name, "file");
  EXPECT_EQ(r.parts[2].filename, "class.zip");
  EXPECT_EQ(r.parts[2].content_type, "application/octet-stream");
  EXPECT_EQ(r.parts[2].content, std::string(200000, 'z') + "end");
}

TEST_F(ClientTest, MultipartFailures) {
  test::TempDir dir;
  std::string file = dir.Write("f.bin", std::string(100000, 'x'));
  // Each of the first two calls has one thing wrong: here the file exists and the token is empty,
  // below the token is set and the file is missing. Both must fail before a request is made.
  EXPECT_EQ(ErrorOf([&] { client_.PostMultipartFile(server_.url() + "/up", file, "f", {}, "", nullptr); }),
            "OpenAPI Token is null. Please check your vellora-cli.config file or cache");
  std::string missing = dir.Path("missing.bin");
  EXPECT_EQ(
      ErrorOf([&] { client_.PostMultipartFile(server_.url() + "/up", missing, "f", {}, "t", nullptr); }),
      "open " + missing + ": no such file or directory");
  EXPECT_EQ(server_.request_count(), 0u);

  server_.On("POST", "/up", FakeResponse::Text("quota exceeded", 413));
  EXPECT_EQ(ErrorOf([&] { client_.PostMultipartFile(server_.url() + "/up", file, "f", {}, "t", nullptr); }),
            "http 413: quota exceeded");
  // With no form fields the file is the only part, hence also the last.
  EXPECT_EQ(server_.last_request().parts.back().content.size(), 100000u) << "the whole file was sent";
}

TEST(NumberOrStringTest, Forms) {
  struct Case {
    json value;
    std::string want;
  };
  // Halves go to the even neighbour: 2.5 gives 2 and 3.5 gives 4. Large values are written out in
  // full, so 1e21 becomes 22 digits with no exponent, and an 18-digit integer keeps its last
  // digits.
  const std::vector<Case> cases = {
      {nullptr, "dflt"},
      {200, "200"},
      {2.5, "2"},
      {3.5, "4"},
      {1e21, "1000000000000000000000"},
      {"1", "1"},
      {true, "true"},
      {123456789012345678, "123456789012345678"},
  };
  for (const Case& c : cases) EXPECT_EQ(NumberOrString(&c.value, "dflt"), c.want) << c.value.dump();
  // A null pointer, unlike the JSON null in the table, stands for no value at all; both give the
  // default.
  EXPECT_EQ(NumberOrString(nullptr, "dflt"), "dflt");
}

}  // namespace
}  // namespace vellora::httpclient
