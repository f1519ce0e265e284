/*
 * Checks how the request functions choose a token, renew a rejected one, build addresses and
 * envelopes, and report failures. Most tests set or queue answers on the fake server, post through
 * a configuration, and then compare the result with the recorded requests. The configuration
 * starts with token AT0 and the token path hands out AT1, so the token in a recorded request tells
 * whether it was sent before or after a renewal. The project's configuration, its cache file and
 * VELLORA_ACCESS_TOKEN are shared state that one post can leave changed for the next, so tables
 * that renew reset it for each row.
 */
#include "modules/request.h"

#include <gtest/gtest.h>

#include <chrono>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>

#include "base/error.h"
#include "config/config.h"
#include "fixture.h"

namespace vellora::test {
namespace {

using nlohmann::json;

// The path as the fake server sees it: the /setup part belongs to the service base, and callers
// pass only /api/role/queryRole.
constexpr const char* kRolePath = "/setup/api/role/queryRole";

class RequestLayerTest : public ModulesTest {
 protected:
  // Text and error are kept side by side, so a test can also see that a failed post printed
  // nothing.
  struct Outcome {
    std::string out;
    std::string error;  // "" on success
  };

  // PostClass of the role list through the project's configuration.
  Outcome PostRole(const json& body = json::object()) const {
    std::ostringstream out;
    try {
      // The configuration is loaded anew on each call. Only Error is turned into an Outcome;
      // another exception type would fail the test.
      modules::PostClass(out, project_.path(), config::Load(project_.path()), "setup", "/api/role/queryRole",
                         body);
    } catch (const Error& e) {
      return {out.str(), e.what()};
    }
    return {out.str(), ""};
  }

  // A project without a cache file counts as not holding the key, so callers need not know whether
  // the file was ever written.
  bool CacheHolds(const char* key) const {
    if (!project_.Exists(".vellora-cache.json")) return false;
    return json::parse(project_.Read(".vellora-cache.json")).contains(key);
  }
};

TEST_F(RequestLayerTest, TokenChoice) {
  struct Case {
    const char* name;
    // nullopt leaves the variable alone, which is a different case from setting it to blanks.
    std::optional<std::string> env;
    const char* sent;
  };
  const Case cases[] = {
      {"configuration", std::nullopt, "AT0"},
      {"environment first, trimmed", " ET \t", "ET"},
      {"blank environment passed over", "   ", "AT0"},
      {"<nil> environment passed over", "<nil>", "AT0"},
  };
  // The body says code 500 while the HTTP status is a success. PostClass prints such an answer and
  // raises no error.
  fake_.On("POST", kRolePath, FakeResponse::Json(R"({"code":500,"data":[1]})"));
  for (const Case& c : cases) {
    EnvGuard env;
    if (c.env) env.Set("VELLORA_ACCESS_TOKEN", *c.env);
    fake_.ClearRequests();
    Outcome got = PostRole({{"n", 12345678901234}});
    EXPECT_EQ(got.error, "") << c.name;
    EXPECT_EQ(got.out, "{\"code\":500,\"data\":[1]}\n") << c.name << ": no business check";
    ASSERT_EQ(fake_.request_count(), 1u) << c.name;
    RecordedRequest r = fake_.request(0);
    EXPECT_EQ(r.Header("accessToken"), c.sent) << c.name;
    EXPECT_EQ(r.Header("Content-Type"), "application/json; charset=utf-8") << c.name;
    // Compared as raw text, so a number rewritten as 12345678901234.0 would fail although it has
    // the same value.
    EXPECT_EQ(r.body, R"({"n":12345678901234})") << c.name;
  }
}

TEST_F(RequestLayerTest, MissingTokenFailsBeforeAnyRequest) {
  // The blanks around <nil> do not turn it into a token: the value is trimmed first and then
  // counts as absent.
  const config::Config cfg(json{{"setupSvc", fake_.url() + "/setup"}, {"accessToken", " <nil> "}});
  json answer;
  try {
    modules::PostClassAbsoluteResponse(project_.path(), cfg, fake_.url() + kRolePath, json::object(), answer);
    FAIL() << "no failure";
  } catch (const Error& e) {
    EXPECT_STREQ(e.what(), "OpenAPI Token is null. Please check your vellora-cli.config file or cache");
  }
  // No request at all means that no renewal was tried either: an absent token is an error at once,
  // unlike a rejected one.
  EXPECT_EQ(fake_.request_count(), 0u);
  EXPECT_FALSE(project_.Exists(".vellora-cache.json"));
}

// One renewal and one retry at most; what the caller gets in each case.
TEST_F(RequestLayerTest, Renewal) {
  const std::string still_rejected =
      "Vellora accessToken refresh succeeded but the target service still rejected the refreshed token: ";
  struct Case {
    const char* name;
    std::vector<FakeResponse> answers;  // of the role path, in order
    // In the <nil> row the variable supplies no token, yet its being set is enough to forbid the
    // renewal.
    const char* env_token;              // VELLORA_ACCESS_TOKEN, nullptr: unset
    std::string out;
    std::string error;
    // The token of each post to the role path, in order. {"AT0", "AT1"} means a first post, a
    // renewal and one retry.
    std::vector<std::string> tokens_sent;
    size_t renewals;
  };
  // A 2xx answer is a rejection when a status member such as msg, code or returnInfo says so; the
  // same words inside data are not. A 401 is a rejection by its text, and a 500 that says nothing
  // of a token is a plain failure. After a rejected 2xx the retry is searched again and can end in
  // still_rejected; after a rejected 401 the retry's answer is taken as it is. Redaction covers
  // each cookie value and the password, but leaves n=2 after it readable.
  const Case cases[] = {
      {"2xx rejection: renewed once, the retry's answer printed",
       {FakeResponse::Json(R"({"returnInfo":"accessToken无效"})"), FakeResponse::Json(R"({"ok":true})")},
       nullptr,
       "{\"ok\":true}\n",
       "",
       {"AT0", "AT1"},
       1},
      {"401 with an expired token: the retry is not searched again",
       {FakeResponse::Json(R"({"error":"Token Expired"})", 401),
        FakeResponse::Json(R"({"msg":"token expired"})")},
       nullptr,
       "{\"msg\":\"token expired\"}\n",
       "",
       {"AT0", "AT1"},
       1},
      {"failed retry is the result",
       {FakeResponse::Text("invalid_token", 401), FakeResponse::Text("down", 503)},
       nullptr,
       "",
       "http 503: down",
       {"AT0", "AT1"},
       1},
      {"second rejection after a 2xx retry",
       {FakeResponse::Json(R"({"msg":"登录过期"})"), FakeResponse::Json(R"({"code":"token无效"})")},
       nullptr,
       "",
       still_rejected + "token无效",
       {"AT0", "AT1"},
       1},
      {"a second rejection is shown without its secrets",
       {FakeResponse::Json(R"({"msg":"登录过期"})"),
        FakeResponse::Json(R"({"code":"token无效 token=XYZ-LONG-TOKEN-1 password=p1"})")},
       nullptr,
       "",
       still_rejected + "token无效 token=<redacted> password=<redacted>",
       {"AT0", "AT1"},
       1},
      {"500 without a token text: no renewal",
       {FakeResponse::Text("boom", 500)},
       nullptr,
       "",
       "http 500: boom",
       {"AT0"},
       0},
      {"a failed answer is shown without its secrets",
       {FakeResponse::Text("boom Cookie: sid=1; x=2\npassword=p1&n=2", 500)},
       nullptr,
       "",
       "http 500: boom Cookie: sid=<redacted>; x=<redacted>\npassword=<redacted>&n=2",
       {"AT0"},
       0},
      {"echoed record mentioning an expired token is posted once",
       {FakeResponse::Json(R"({"code":200,"data":{"note":"token expired","list":["invalid_token"]}})")},
       nullptr,
       "{\"code\":200,\"data\":{\"list\":[\"invalid_token\"],\"note\":\"token expired\"}}\n",
       "",
       {"AT0"},
       0},
      {"environment token is never renewed",
       {FakeResponse::Json(R"({"message":"Access token has expired"})")},
       "ET",
       "",
       "Vellora accessToken was rejected by the target service, but VELLORA_ACCESS_TOKEN is explicitly set "
       "so "
       "the CLI will not refresh it automatically: Access token has expired",
       {"ET"},
       0},
      {"an environment <nil> is not sent but still forbids renewal",
       {FakeResponse::Json(R"({"returnMsg":"认证失败"})")},
       "<nil>",
       "",
       "Vellora accessToken was rejected by the target service, but VELLORA_ACCESS_TOKEN is explicitly set "
       "so "
       "the CLI will not refresh it automatically: 认证失败",
       {"AT0"},
       0},
      {"a repeated status member counts by its last value",
       {FakeResponse::Json(R"({"msg":"token expired","msg":"ok"})")},
       nullptr,
       "{\"msg\":\"ok\"}\n",
       "",
       {"AT0"},
       0},
      {"a rejection in the last of a repeated status member",
       {FakeResponse::Json(R"({"msg":"ok","\u006dsg":"token expired"})"),
        FakeResponse::Json(R"({"ok":true})")},
       nullptr,
       "{\"ok\":true}\n",
       "",
       {"AT0", "AT1"},
       1},
      {"the answer is printed as decoded: keys in order, a repeated key's last value, texts and numbers "
       "written again",
       {FakeResponse::Json(
           R"( {"z":1,"a":{"c":"\u003c\ud800 <","b":[1.0,-0,1E2,18446744073709551616]},"z":2} )")},
       nullptr,
       "{\"a\":{\"b\":[1,-0,100,18446744073709551616],\"c\":\"\\u003c\xef\xbf\xbd \\u003c\"},\"z\":2}\n",
       "",
       {"AT0"},
       0},
      {"empty 2xx body", {FakeResponse::Json("")}, nullptr, "", "unexpected end of JSON input", {"AT0"}, 0},
      {"JSON null prints null", {FakeResponse::Json("null")}, nullptr, "null\n", "", {"AT0"}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Configure(Env());
    // A renewal in an earlier row leaves AT1 in the cache, while each row without an environment
    // token expects AT0 first.
    project_.Write(".vellora-cache.json", "{}", 0600);
    fake_.ClearRoutes();
    fake_.ClearRequests();
    // Set after ClearRoutes, which would remove it. It is there in rows without a renewal too, so
    // a needless renewal would succeed and show up in the count.
    fake_.On("POST", kTokenPath, FakeResponse::Json(R"({"result":true,"data":{"accessToken":"AT1"}})"));
    // The first answer goes to the first post and the second, if there is one, to the retry.
    for (const FakeResponse& answer : c.answers) fake_.Enqueue("POST", kRolePath, answer);
    EnvGuard env;
    if (c.env_token != nullptr) env.Set("VELLORA_ACCESS_TOKEN", c.env_token);

    Outcome got = PostRole();
    EXPECT_EQ(got.out, c.out);
    EXPECT_EQ(got.error, c.error);
    std::vector<std::string> sent;
    // Only posts to the role path are gathered here; the posts that fetch a token are counted by
    // TokenRequests.
    for (const RecordedRequest& r : fake_.RequestsTo("POST", kRolePath))
      sent.push_back(r.Header("accessToken"));
    EXPECT_EQ(sent, c.tokens_sent);
    EXPECT_EQ(TokenRequests(), c.renewals);
  }
}

TEST_F(RequestLayerTest, RenewalKeepsOrDropsTheCacheEntry) {
  // A renewal caches the new token; a second rejection removes that entry again.
  fake_.Enqueue("POST", kRolePath, FakeResponse::Json(R"({"returnInfo":"accessToken无效"})"));
  // An empty object holds no rejection, so the retry succeeds and AT1 stays in the cache.
  fake_.Enqueue("POST", kRolePath, FakeResponse::Json("{}"));
  EXPECT_EQ(PostRole().error, "");
  ASSERT_TRUE(CacheHolds("SM"));
  EXPECT_EQ(json::parse(project_.Read(".vellora-cache.json"))["SM"]["accessToken"], "AT1");

  // Both the post and its retry are rejected this time. The entry that the first half left behind
  // must then go, or a later command would start with a token already refused.
  fake_.Enqueue("POST", kRolePath, FakeResponse::Json(R"({"returnInfo":"accessToken无效"})"));
  fake_.Enqueue("POST", kRolePath, FakeResponse::Json(R"({"returnInfo":"accessToken无效"})"));
  EXPECT_NE(PostRole().error, "");
  EXPECT_FALSE(CacheHolds("SM"));
}

TEST_F(RequestLayerTest, RenewalFailureNamesTheRejectionAndKeepsTheCause) {
  // The token path itself fails, so there is no new token to retry with.
  fake_.On("POST", kTokenPath, FakeResponse::Text("no", 502));
  fake_.Enqueue("POST", kRolePath, FakeResponse::Json(R"({"msg":"token无效"})"));
  Outcome got = PostRole();
  EXPECT_EQ(got.out, "");
  // rfind with position 0 tests for a prefix, so more text may follow. The message gives the
  // rejection first, then the failed renewal with its own cause, http 502.
  EXPECT_EQ(got.error.rfind("Vellora accessToken was rejected by the target service (token无效), and refresh "
                            "through /api/cauth/token failed: Vellora accessToken refresh failed at "
                            "/api/cauth/token: http 502: no",
                            0),
            0u)
      << got.error;
  // The rejected post is not repeated when the renewal fails.
  EXPECT_EQ(fake_.RequestsTo("POST", kRolePath).size(), 1u);
}

TEST_F(RequestLayerTest, StalledServiceFailsAtTheTimeLimit) {
  const config::Config cfg = config::Load(project_.path());
  json answer;
  // A first answered post, so that loading the HTTP library is not timed.
  fake_.Enqueue("POST", kRolePath, FakeResponse::Json("{}"));
  modules::PostClassResponse(project_.path(), cfg, "setup", "/api/role/queryRole", json::object(), answer);

  // Set only after the first post, which may take longer than 50 ms. The delayed answer below
  // comes after 1500 ms, thirty times the limit, so a slow machine does not blur the result.
  modules::ScopedRequestTimeLimitForTesting limit(std::chrono::milliseconds(50));
  EXPECT_EQ(modules::RequestTimeLimit(), std::chrono::milliseconds(50));
  // The answer would be a success: only the time limit can make the post fail. How soon it fails
  // is measured by BM_StalledServiceTimeLimit.
  fake_.Enqueue("POST", kRolePath, FakeResponse::Json("{}").WithDelay(1500));
  EXPECT_THROW(modules::PostClassResponse(project_.path(), cfg, "setup", "/api/role/queryRole",
                                          json::object(), answer),
               Error);
}

TEST_F(RequestLayerTest, MeridaneIsRefusedBeforeAnyRequest) {
  // The mode is recognised in spite of blanks and the capital letter. Addresses and token are all
  // present, so nothing but the mode can cause the refusal.
  const config::Config cfg(json{{"platformMode", " Meridane "},
                                {"setupSvc", fake_.url()},
                                {"accessToken", "AT0"},
                                {"baseUrl", fake_.url()}});
  json answer;
  // Returns the message, or "" if nothing was thrown. The std::string return type matters: a
  // deduced const char* would point into the exception after its handler has ended.
  auto error = [&](auto post) -> std::string {
    try {
      post();
    } catch (const Error& e) {
      return e.what();
    }
    return "";
  };
  const std::string tail =
      " is not yet supported for platformMode=meridane; no Solvane setup-svc/api-svc fallback "
      "is allowed";
  // The message names the kind of request: setup and api posts share one wording, and both
  // devconsole posts share another.
  EXPECT_EQ(error([&] { modules::PostClassResponse("", cfg, "api", "/x", json::object(), answer); }),
            "setup/api service request" + tail);
  EXPECT_EQ(
      error([&] { modules::PostDevconsoleEnvelopeResponse("", cfg, "/x", json::object(), nullptr, answer); }),
      "devconsole request" + tail);
  EXPECT_EQ(error([&] {
              modules::PostDevconsoleRawEnvelopeResponse("", cfg, "/x", json::object(), nullptr, answer);
            }),
            "devconsole request" + tail);
  EXPECT_EQ(fake_.request_count(), 0u);
}

TEST_F(RequestLayerTest, Addresses) {
  struct Case {
    const char* name;
    json cfg;
    std::string service_base;  // PostClassServiceBase(cfg, word)
    const char* word;
    std::string base_url;  // BaseURL(cfg)
  };
  const std::string u = fake_.url();
  const Case cases[] = {
      {"api word", {{"apiSvc", "http://a//"}, {"setupSvc", "http://s"}}, "http://a", "api", u + "/default"},
      {"API is not api",
       {{"apiSvc", "http://a"}, {"setupSvc", "http://s/"}},
       "http://s",
       "API",
       u + "/default"},
      {"empty setupSvc", {{"apiSvc", "http://a"}}, "", "setup", u + "/default"},
      {"baseUrl slashes trimmed", {{"baseUrl", "https://dev.example//"}}, "", "setup", "https://dev.example"},
      {"baseUrl of slashes only", {{"baseUrl", "///"}}, "", "setup", ""},
      {"null baseUrl", {{"baseUrl", nullptr}}, "", "setup", u + "/default"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(modules::PostClassServiceBase(config::Config(c.cfg), c.word), c.service_base) << c.name;
    EXPECT_EQ(modules::BaseURL(config::Config(c.cfg)), c.base_url) << c.name;
  }
}

TEST_F(RequestLayerTest, DevconsoleEnvelopes) {
  struct Case {
    const char* name;
    json extra;           // configuration keys
    bool raw;             // the raw envelope post
    json head;            // what the builder returns; null: none
    FakeResponse answer;  // of every console path
    std::string path;     // where the post went
    std::string body;     // what it carried
    std::string error;
    json answer_got;
  };
  // The expected start of each envelope: n sorts before name, and the markup is escaped.
  // 9007199254740993 is 2^53 + 1, which a double would turn into 9007199254740992.
  const std::string body = R"("body":{"n":9007199254740993,"name":"\u003cb\u003e"})";
  // The plain post overwrites source in the builder's head and keeps its other members; without a
  // head it fills in appVersion and source. It accepts code 200 as number or text, or no code at
  // all, and otherwise fails with msg, or with Unknown exception if msg is empty. The raw post
  // sends the head untouched, null included, and does not judge the code. A dispatcher is joined
  // without trimming: /d/ and /script/saveClientScript give /d//script/saveClientScript.
  const Case cases[] = {
      {"default head, slashes of baseUrl dropped",
       {{"baseUrl", fake_.url() + "//"}},
       false,
       nullptr,
       FakeResponse::Json(R"({"code":"200","data":1})"),
       "/devconsole/script/saveClientScript",
       "{" + body + R"(,"head":{"appVersion":"1.0.0","source":"vellora_cli"}})",
       "",
       {{"code", "200"}, {"data", 1}}},
      {"dispatcher taken as it is, source replaced",
       {{"devSvcDispatch", "/d/"}},
       false,
       {{"source", "other"}, {"token", "T"}},
       FakeResponse::Json(R"({"code":200})"),
       "/d//script/saveClientScript",
       "{" + body + R"(,"head":{"source":"vellora_cli","token":"T"}})",
       "",
       {{"code", 200}}},
      {"business failure",
       {},
       false,
       nullptr,
       FakeResponse::Json(R"({"code":500,"msg":"name taken"})"),
       "/devconsole/script/saveClientScript",
       "{" + body + R"(,"head":{"appVersion":"1.0.0","source":"vellora_cli"}})",
       "name taken",
       nullptr},
      {"business failure without msg",
       {},
       false,
       nullptr,
       FakeResponse::Json(R"({"code":"E1","msg":""})"),
       "/devconsole/script/saveClientScript",
       "{" + body + R"(,"head":{"appVersion":"1.0.0","source":"vellora_cli"}})",
       "Unknown exception",
       nullptr},
      {"raw: head unchanged, code 500 is a success",
       {},
       true,
       {{"source", "other"}},
       FakeResponse::Json(R"({"code":500})"),
       "/devconsole/script/saveClientScript",
       "{" + body + R"(,"head":{"source":"other"}})",
       "",
       {{"code", 500}}},
      {"raw: no head",
       {},
       true,
       nullptr,
       FakeResponse::Json(R"({"code":200})"),
       "/devconsole/script/saveClientScript",
       "{" + body + R"(,"head":null})",
       "",
       {{"code", 200}}},
      {"default developer address",
       {{"baseUrl", ""}},
       false,
       nullptr,
       FakeResponse::Json(R"({})"),
       "/default/devconsole/script/saveClientScript",
       "{" + body + R"(,"head":{"appVersion":"1.0.0","source":"vellora_cli"}})",
       "",
       json::object()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fake_.ClearRequests();
    fake_.On("POST", "*", c.answer);
    config::Config cfg(Env(c.extra));
    json answer = json::object();
    std::string error;
    // A builder is passed in each row; a row without a head returns JSON null from it, which the
    // post treats as no head.
    modules::EnvelopeHeadBuilder head = [&](const config::Config&) { return c.head; };
    try {
      json b = {{"name", "<b>"}, {"n", 9007199254740993ULL}};
      if (c.raw) {
        modules::PostDevconsoleRawEnvelopeResponse(project_.path(), cfg, "/script/saveClientScript", b, head,
                                                   answer);
      } else {
        modules::PostDevconsoleEnvelopeResponse(project_.path(), cfg, "/script/saveClientScript", b, head,
                                                answer);
      }
    } catch (const Error& e) {
      error = e.what();
    }
    EXPECT_EQ(error, c.error);
    // In rows that fail, answer_got is null and only a filler, so the answer is compared on
    // success alone.
    if (c.error.empty()) {
      EXPECT_EQ(answer, c.answer_got);
    }
    // Holds for the failing rows too: a business failure is not posted again.
    ASSERT_EQ(fake_.request_count(), 1u);
    RecordedRequest r = fake_.request(0);
    EXPECT_EQ(r.path, c.path);
    EXPECT_EQ(r.body, c.body);
    // Devconsole posts carry no token header; a token travels only in the head, if the builder
    // puts it there.
    EXPECT_FALSE(r.headers.Has("accessToken"));
  }
}

TEST_F(RequestLayerTest, DevconsoleRenewalRebuildsTheHeadFromTheRenewedConfiguration) {
  // The rejection comes in the envelope's msg, and it must lead to a renewal before code 401 is
  // reported as a business failure.
  fake_.Enqueue("POST", "/devconsole/p", FakeResponse::Json(R"({"code":401,"msg":"accessToken无效"})"));
  fake_.Enqueue("POST", "/devconsole/p", FakeResponse::Json(R"({"code":200,"data":"ok"})"));
  json answer = json::object();
  // The builder reads the configuration it is handed, not one it captured. It has to run once for
  // each post, since a head kept from the first would send AT0 again.
  modules::PostDevconsoleEnvelopeResponse(
      project_.path(), config::Load(project_.path()), "/p", json::object(),
      [](const config::Config& cfg) {
        return json{{"token", cfg.raw()["accessToken"]}};
      },
      answer);
  EXPECT_EQ(answer, json::parse(R"({"code":200,"data":"ok"})"));
  auto posts = fake_.RequestsTo("POST", "/devconsole/p");
  ASSERT_EQ(posts.size(), 2u);
  EXPECT_EQ(json::parse(posts[0].body)["head"]["token"], "AT0");
  EXPECT_EQ(json::parse(posts[1].body)["head"]["token"], "AT1");
  EXPECT_EQ(TokenRequests(), 1u);
}

TEST_F(RequestLayerTest, DevconsoleBaseOfSlashesOnlyIsRefusedByTheClient) {
  json answer;
  // The base is trimmed to "", as in the slashes row of Addresses, and the post throws. It does
  // not fall back to the default address as an empty baseUrl does.
  EXPECT_THROW(
      modules::PostDevconsoleEnvelopeResponse(project_.path(), config::Config(Env({{"baseUrl", "//"}})), "/p",
                                              json::object(), nullptr, answer),
      Error);
  EXPECT_EQ(fake_.request_count(), 0u);
}

TEST(ValueFunctions, FirstAnyAndAnyString) {
  // FirstAny skips null, "" and the exact text <nil>, but does not trim, so a single blank is
  // taken as a value. The number 0 counts as present too, and null comes back when nothing is
  // left.
  EXPECT_EQ(modules::FirstAny({nullptr, "", "<nil>", " ", "x"}), " ");
  EXPECT_EQ(modules::FirstAny({nullptr, "", 0}), 0);
  EXPECT_EQ(modules::FirstAny({nullptr, "<nil>"}), nullptr);
  EXPECT_EQ(modules::FirstAny({}), nullptr);
  struct Case {
    json value;
    std::string text;
  };
  // AnyString trims before it looks for <nil>, unlike FirstAny, so " <nil> " gives "". Integers
  // are written in full, while the floating-point 1e6 comes out as 1e+06.
  const Case cases[] = {
      {" a b ", "a b"},     {nullptr, ""},  {"<nil>", ""},  {" <nil> ", ""},
      {1000000, "1000000"}, {1e6, "1e+06"}, {true, "true"}, {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(modules::AnyString(c.value), c.text) << c.value.dump();
}

}  // namespace
}  // namespace vellora::test
