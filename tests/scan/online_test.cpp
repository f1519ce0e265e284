// The online high-code scan against one fake server playing the setup service (/setup), the
// token service (/apisvc/api/cauth/token) and the developer console (baseUrl): the requests
// sent, the judgement of answers, the static-resource fall-through and token renewal. Request
// heads carry the environment's secrets, so they are compared without being printed.
#include "scan/online.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "base/error.h"
#include "config/config.h"
#include "config/credentials.h"
#include "scan/report.h"
#include "support/env_guard.h"
#include "support/fake_server.h"
#include "support/golden.h"
#include "support/solvane_env.h"
#include "support/temp_dir.h"

namespace vellora::test {
namespace {

using nlohmann::json;

// What the token service's failure adds to its message.
constexpr const char* kScanRefreshHint =
    "; check vellora-cli.config.json active env for username/safetyMark/clientId/openSecretKey/orgId/apiSvc";
// Serves both as the route to stub and as the path to count: a renewal shows up in these tests as
// one request recorded here.
constexpr const char* kScanTokenService = "/apisvc/api/cauth/token";
// Paths as the fake server sees them. Reports shorten the setup ones by dropping "/setup", so this
// one appears as "/api/vlfag/list", while the console paths are shown in full.
constexpr const char* kProbeClasses = "/setup/api/vlfag/list";
constexpr const char* kProbeTriggers = "/setup/api/triggerSetup/getTriggerByCondition";
constexpr const char* kProbeTimer = "/setup/api/vlPeak/list";
constexpr const char* kProbeScript = "/devconsole/script/pageClientScript";
// The order matters: the scan tries these from first to last and stops at the first one that
// answers. Tests refer to them by index, with 0 to 2 on the setup service and 3 and 4 on the
// console.
constexpr const char* kProbeStatic[] = {"/setup/api/staticResource/list", "/setup/api/staticresource/list",
                                        "/setup/api/staticResources/queryList",
                                        "/devconsole/staticResource/pageStaticResource",
                                        "/devconsole/staticResource/listStaticResource"};
constexpr const char* kProbePageComponent = "/devconsole/custom/pc/1.0/post/pageCustomComp";
constexpr const char* kProbeHtml = "/devconsole/htmlComponent/pageHtmlComponent";
constexpr const char* kProbeCustomPage = "/devconsole/custom/pc/1.0/post/pageCustomPage";

// Each test gets its own server, temporary folder and "shop" project, so the configuration, token
// cache and recorded requests of one test never reach another.
class OnlineScanTest : public ::testing::Test {
 protected:
  // The loaded environment holds the token AT0 and the token service hands out AT1, so the token
  // on a request tells whether it was sent before or after a renewal.
  OnlineScanTest() : project_(work_.MakeDir("shop")) {
    fake_.On("POST", kScanTokenService,
             FakeResponse::Json(R"({"result":true,"data":{"accessToken":"AT1"}})"));
    Configure(Env());
  }

  // A complete solvane environment: loading it asks nothing of the platform.
  json Env() const {
    // The base URL ends in a slash on purpose. The expected paths have a single leading slash, so
    // a scan that merely glued the two together would ask for "//devconsole/..." and miss its
    // routes.
    json env = CompleteSolvaneEnv(fake_.url());
    env["baseUrl"] = fake_.url() + "/";
    return env;
  }
  // Replaces the whole file, so a test can call it again to change the environment the next scan
  // loads. It leaves the token cache alone.
  void Configure(const json& env) const {
    work_.Write("shop/vellora-cli.config.json", json{{"use", "dev"}, {"dev", env}}.dump());
  }

  // Every probe answers with an empty success unless told otherwise.
  void AnswerAll(const std::string& body) {
    // Call this before stubbing a single path, because the tests count on a later On for the same
    // path replacing the answer given here. The token service is left out and keeps its own
    // answer.
    for (const char* path : {kProbeClasses, kProbeTriggers, kProbeTimer, kProbeScript, kProbePageComponent,
                             kProbeHtml, kProbeCustomPage}) {
      fake_.On("POST", path, FakeResponse::Json(body));
    }
    for (const char* path : kProbeStatic) fake_.On("POST", path, FakeResponse::Json(body));
  }

  // Each call runs a complete scan and sends its requests again, as Printed does, so a test that
  // counts requests calls just one of the two, once.
  json Scan() const { return json(scan::ScanOnlineHighCodeProject(project_)); }
  std::string Printed() const { return ShownReport(scan::ScanOnlineHighCodeProject(project_), project_); }
  // The result is a reference into the report, so callers keep the report in a named variable for
  // as long as they use the entry. An unknown name records a failure and yields null.
  static const json& Domain(const json& report, const std::string& name) {
    for (const json& d : report["domains"]) {
      if (d["domain"] == name) return d;
    }
    static const json kNone;
    ADD_FAILURE() << "no domain " << name;
    return kNone;
  }
  // Gives one entry per request, in the order sent, so comparing the list checks the number of
  // attempts as well as the token used for each.
  std::vector<std::string> TokensSentTo(const std::string& path) const {
    std::vector<std::string> tokens;
    for (const RecordedRequest& r : fake_.RequestsTo("POST", path)) tokens.push_back(r.Header("accessToken"));
    return tokens;
  }

  // Members are initialised in the order they are declared, and that order matters: the service
  // variables are unset before any configuration is loaded, default_base_ needs the URL of fake_,
  // and project_ is a folder inside work_.
  EnvGuard env_ = ServiceVariablesUnset();
  FakeServer fake_;
  // The extra "/default" segment makes the path of a request show whether it used this fallback or
  // the environment's own baseUrl.
  config::ScopedDeveloperAPIBaseForTesting default_base_{fake_.url() + "/default"};
  TempDir work_;
  std::string project_;
};

// AnswerAll is not called here, so the first three static resource candidates have no route and
// the scan has to move on to the fourth.
TEST_F(OnlineScanTest, ReportOfEveryKindOfAnswer) {
  // The bare 3 among the rows is no item, since only objects count, which leaves one item here.
  fake_.On(
      "POST", kProbeClasses,
      FakeResponse::Json(R"({"returnCode":"000-000","data":{"rows":[{"id":1,"name":"A","x":null},3]}})"));
  fake_.On("POST", kProbeTriggers, FakeResponse::Json(R"({"code":200,"data":{"list":[{"x":1,"a":2}]}})"));
  fake_.On("POST", kProbeTimer, FakeResponse::Json(R"({"result":false})"));
  fake_.On(
      "POST", kProbeScript,
      FakeResponse::Json(
          R"({"code":200,"data":{"records":[{"scriptName":"s<1>","isActive":true,"apiName":"<nil>"}]}})"));
  // This id is above 2^53, so passing it through a double would change it to 12345678901234568.
  // The digits survive only if it stays an integer.
  fake_.On("POST", kProbeStatic[3],
           FakeResponse::Json(R"({"data":{"list":[{"label":"L","id":12345678901234567}]}})"));
  fake_.On("POST", kProbePageComponent, FakeResponse::Json(R"({"code":"Success"})"));
  // This answer and the next fail through codes in their bodies, one under returnCode and one
  // under code. Neither speaks of a token, so no renewal may follow, as the last check confirms.
  fake_.On("POST", kProbeHtml, FakeResponse::Json(R"({"returnCode":"E-500","msg":"boom"})"));
  fake_.On("POST", kProbeCustomPage, FakeResponse::Json(R"({"code":"500","msg":"denied"})"));
  // This is the test's only scan, and the request counts below depend on that.
  ExpectGolden(Printed(), "tests/scan/testdata/online_report.json");
  EXPECT_EQ(fake_.RequestsTo("POST", kProbeStatic[4]).size(), 0u) << "the fourth candidate answered";
  EXPECT_EQ(fake_.RequestsTo("POST", kScanTokenService).size(), 0u);
}

TEST_F(OnlineScanTest, RequestsSentByEachProbe) {
  Configure([&] {
    json env = Env();
    // The dispatch prefix replaces "/devconsole" for the static resource, component, HTML and page
    // probes. The client-script probe keeps its "/devconsole" path, as the list below shows.
    env["devSvcDispatch"] = "/dc2";
    return env;
  }());
  // The failing answer drives the static resource probe through its three setup candidates. The
  // "{}" given to the fourth ends the search, so the fifth never appears among the eleven
  // requests.
  AnswerAll(R"({"code":"500","msg":"no"})");
  fake_.On("POST", "/dc2/staticResource/pageStaticResource", FakeResponse::Json("{}"));
  Scan();
  std::vector<RecordedRequest> sent = fake_.requests();
  struct Want {
    std::string path, token, body;
  };
  // Bodies are compared as text, so keys stand in alphabetical order, and the trigger probe sends
  // "2000" and "1" as strings where the others send numbers. An empty body marks a request that
  // wraps its query in a head and a body. The positions matter too, because the checks below pick
  // requests 3, 8 and 10 by index.
  const std::vector<Want> want = {
      {kProbeClasses, "AT0", R"({"shownum":2000,"showpage":1,"sname":""})"},
      {kProbeTriggers, "AT0",
       R"({"fid":"","objId":"","rptcond":"lastmodifydate","rptorder":"desc","shownum":"2000","showpage":"1","sname":""})"},
      {kProbeTimer, "AT0", R"({"shownum":2000,"showpage":1,"sname":""})"},
      {kProbeScript, "", ""},  // the envelope is compared below
      {kProbeStatic[0], "AT0", "{}"},
      {kProbeStatic[1], "AT0", "{}"},
      {kProbeStatic[2], "AT0", R"({"contentType":"","fileAPI":"","keyWord":""})"},
      {"/dc2/staticResource/pageStaticResource", "AT0",
       R"({"condition":{"fileAPI":"","label":""},"pageNo":1,"pageSize":2000})"},
      {"/dc2/custom/pc/1.0/post/pageCustomComp", "", ""},
      {"/dc2/htmlComponent/pageHtmlComponent", "AT0",
       R"({"condition":{"apiName":"","htmlLabel":""},"pageNo":1,"pageSize":2000})"},
      {"/dc2/custom/pc/1.0/post/pageCustomPage", "", ""},
  };
  // The loop and the checks after it index into sent, so a wrong count has to end the test here.
  ASSERT_EQ(sent.size(), want.size());
  for (size_t i = 0; i < want.size(); ++i) {
    SCOPED_TRACE(want[i].path);
    EXPECT_EQ(sent[i].path, want[i].path);
    // Only the path is checked for the wrapped requests, because their token travels in the head
    // inside the body and not in the header.
    if (want[i].body.empty()) continue;
    EXPECT_EQ(sent[i].Header("accessToken"), want[i].token);
    EXPECT_EQ(sent[i].body, want[i].body);
  }

  // The client-script head is the whole environment plus "source"; the page heads are fixed.
  json script = json::parse(sent[3].body);
  json env_head = config::Load(project_).raw();
  env_head["source"] = "vellora_cli";
  EXPECT_TRUE(script["head"] == env_head) << "script head differs (not shown: it holds secrets)";
  EXPECT_EQ(script["body"],
            json::parse(
                R"({"condition":{"objName":"","pageLabel":"","scriptName":""},"pageNo":1,"pageSize":2000})"));
  const json page_head = {{"appType", "solvane-setup"},
                          {"appVersion", "0.0.1"},
                          {"accessToken", "AT0"},
                          {"version", "public"},
                          {"source", "vellora_cli"}};
  EXPECT_TRUE(json::parse(sent[8].body)["head"] == page_head);
  EXPECT_EQ(json::parse(sent[10].body)["body"],
            json::parse(R"({"condition":{"pageApi":"","pageLabel":""},"pageNo":1,"pageSize":2000})"));
}

TEST_F(OnlineScanTest, DeveloperHostDefaultsAndSampleIsCappedAt20) {
  json env = Env();
  // Without baseUrl, the console probes fall back to default_base_ and their paths gain the
  // "/default" prefix.
  env.erase("baseUrl");
  Configure(env);
  AnswerAll("{}");
  json rows = json::array();
  // Makes c0 to c24, five more than a sample holds. The "other" field is there to show that a
  // sample drops it.
  for (int i = 0; i < 25; ++i) rows.push_back({{"compName", "c" + std::to_string(i)}, {"other", i}});
  fake_.On("POST", "/default/devconsole/custom/pc/1.0/post/pageCustomComp",
           FakeResponse::Json(json{{"code", 200}, {"data", {{"items", rows}}}}.dump()));
  json report = Scan();
  // Nothing may reach the console under the plain path; the script probe, too, must have gone to
  // the default host.
  EXPECT_EQ(fake_.RequestsTo("POST", kProbePageComponent).size(), 0u);
  EXPECT_EQ(fake_.RequestsTo("POST", "/default/devconsole/script/pageClientScript").size(), 1u);
  const json& pc = Domain(report, "pagecomponent");
  // The count covers all 25 items while the sample stops at 20, so its last entry is c19, reduced
  // to compName.
  EXPECT_EQ(pc["count"], 25);
  ASSERT_EQ(pc["sample"].size(), 20u);
  EXPECT_EQ(pc["sample"][19], json({{"compName", "c19"}}));
  // No other probe finds an item, so the total equals the count of this one domain.
  EXPECT_EQ(report["totals"]["onlineItems"], 25);
}

TEST_F(OnlineScanTest, AllStaticResourceCandidatesFailing) {
  AnswerAll("{}");
  for (const char* path : kProbeStatic) fake_.On("POST", path, FakeResponse::Text("down", 503));
  json report = Scan();
  const json& entry = Domain(report, "staticResource");
  // When no candidate answers, the entry names both transports and joins all five endpoints with
  // commas. Cutting six characters removes "/setup", which turns "/setup/api/staticResource/list"
  // into "/api/staticResource/list".
  json want = {{"domain", "staticResource"},
               {"transport", "setup,devconsole-token"},
               {"endpoint",
                std::string(kProbeStatic[0]).substr(6) + "," + std::string(kProbeStatic[1]).substr(6) + "," +
                    std::string(kProbeStatic[2]).substr(6) + "," + kProbeStatic[3] + "," + kProbeStatic[4]},
               {"status", "endpoint_unavailable"},
               {"count", 0},
               {"issues", json::array()}};
  // Every failed attempt leaves its own issue, in the order tried, with the path written as it is
  // in the endpoint field.
  for (const char* path : kProbeStatic) {
    std::string shown = std::string(path).starts_with("/setup") ? std::string(path).substr(6) : path;
    want["issues"].push_back(shown + ": http 503: down");
  }
  EXPECT_EQ(entry, want);
}

TEST_F(OnlineScanTest, EmptyAccessTokenFailsSetupProbesBeforeSending) {
  // A fresh cache entry is the whole environment, so its empty token is what the scan holds.
  config::Load(project_);
  // The load just above has written the cache file. Only the token of its "SM" entry is blanked,
  // so the rest of the environment stays usable.
  json cache = json::parse(work_.Read("shop/.vellora-cache.json"));
  cache["SM"]["accessToken"] = "";
  work_.Write("shop/.vellora-cache.json", cache.dump(), 0600);
  AnswerAll("{}");
  json report = Scan();
  const json& classes = Domain(report, "classes");
  EXPECT_EQ(
      classes["issues"],
      json::array(
          {"/api/vlfag/list: OpenAPI Token is null. Please check your vellora-cli.config file or cache"}));
  // The setup candidates fail without a request, yet the search goes on to the console, which is
  // sent PT where it gets AT0 when an access token is present. The transport then names only the
  // candidate that answered.
  EXPECT_EQ(fake_.RequestsTo("POST", kProbeClasses).size(), 0u);
  EXPECT_EQ(fake_.RequestsTo("POST", kProbeStatic[0]).size(), 0u);
  EXPECT_EQ(TokensSentTo(kProbeStatic[3]), std::vector<std::string>{"PT"});
  EXPECT_EQ(Domain(report, "staticResource")["transport"], "devconsole-token");
  // A missing token is reported as it is and does not start a renewal.
  EXPECT_EQ(fake_.RequestsTo("POST", kScanTokenService).size(), 0u);
}

TEST_F(OnlineScanTest, TokenRenewal) {
  struct Case {
    std::string name;
    // These are queued ahead of the "{}" that AnswerAll gives the same path. Once the queue is
    // used up, that standing answer applies again.
    std::vector<FakeResponse> answers;  // the classes probe, in order
    const char* user_token;             // VELLORA_ACCESS_TOKEN, nullptr = unset
    FakeResponse token_service;
    json entry;                       // the classes entry; only "status" and "issues" compared
    std::vector<std::string> tokens;  // sent to the classes probe
    size_t renewals;
  };
  const FakeResponse renewed = FakeResponse::Json(R"({"result":true,"data":{"accessToken":"AT1"}})");
  const json passed = {{"status", "passed"}};
  auto failed = [](const std::string& issue) {
    return json{{"status", "endpoint_unavailable"}, {"issues", {"/api/vlfag/list: " + issue}}};
  };
  // A rejection can arrive as an HTTP 401 or as a message in the body, and either allows one
  // renewal and one retry. If the renewal itself fails there is no retry, so AT0 is the only token
  // sent. The last case keeps the words inside a listed item, where they must not count as a
  // rejection.
  const std::vector<Case> cases = {
      {"a rejecting answer is renewed once",
       {FakeResponse::Json(R"({"returnInfo":"accessToken无效"})"), FakeResponse::Json("{}")},
       nullptr,
       renewed,
       passed,
       {"AT0", "AT1"},
       1},
      {"a rejected call is renewed once",
       {FakeResponse::Text("token expired", 401), FakeResponse::Json("{}")},
       nullptr,
       renewed,
       passed,
       {"AT0", "AT1"},
       1},
      {"a failed retry is the issue",
       {FakeResponse::Text("token expired", 401), FakeResponse::Text("still", 500)},
       nullptr,
       renewed,
       failed("http 500: still"),
       {"AT0", "AT1"},
       1},
      {"still rejected after renewal",
       {FakeResponse::Json(R"({"msg":"token无效"})"), FakeResponse::Json(R"({"msg":"token无效"})")},
       nullptr,
       renewed,
       failed("Vellora accessToken refresh succeeded but high-code scan still rejected the refreshed token: "
              "token无效"),
       {"AT0", "AT1"},
       1},
      {"renewal that fails after a rejecting answer",
       {FakeResponse::Json(R"({"returnCode":"401","returnInfo":"accessToken无效"})")},
       nullptr,
       FakeResponse::Text("no", 502),
       failed(std::string(
                  "Vellora accessToken was rejected by high-code scan (accessToken无效), and refresh through "
                  "/api/cauth/token failed: Vellora accessToken refresh failed at /api/cauth/token: http "
                  "502: no") +
              kScanRefreshHint),
       {"AT0"},
       1},
      {"renewal that fails after a rejected call",
       {FakeResponse::Text("token expired", 401)},
       nullptr,
       FakeResponse::Text("no", 502),
       failed(std::string(
                  "Vellora accessToken was rejected by high-code scan (http 401: token expired), and refresh "
                  "through "
                  "/api/cauth/token failed: Vellora accessToken refresh failed at /api/cauth/token: http "
                  "502: no") +
              kScanRefreshHint),
       {"AT0"},
       1},
      {"a user token is never renewed",
       {FakeResponse::Json(R"({"returnCode":"401","returnInfo":"accessToken无效"})")},
       " UT ",
       renewed,
       failed("accessToken无效"),
       {"AT0"},
       0},
      {"a listed item that mentions an expired token is content",
       {FakeResponse::Json(R"({"data":{"list":[{"name":"token expired","msg":"token无效"}]}})")},
       nullptr,
       renewed,
       passed,
       {"AT0"},
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Configure(Env());
    // A scan that renews its token leaves AT1 in the cache. Without this reset the next case would
    // start from AT1 instead of AT0.
    work_.Write("shop/.vellora-cache.json", "{}", 0600);
    fake_.ClearRoutes();
    fake_.ClearRequests();
    AnswerAll("{}");
    // ClearRoutes has also removed the constructor's answer for the token service, so each case
    // has to set its own.
    fake_.On("POST", kScanTokenService, c.token_service);
    for (const FakeResponse& answer : c.answers) fake_.Enqueue("POST", kProbeClasses, answer);
    // Declared inside the loop so that it is destroyed at the end of each case, before the next
    // one starts. The user token switches renewal off, although the classes probe still sends AT0.
    EnvGuard env;
    if (c.user_token != nullptr) env.Set("VELLORA_ACCESS_TOKEN", c.user_token);

    json report = Scan();
    const json& entry = Domain(report, "classes");
    EXPECT_EQ(entry["status"], c.entry["status"]);
    // Both sides default to null, so a passed entry must have no "issues" at all; an empty list
    // would fail here.
    EXPECT_EQ(entry.value("issues", json()), c.entry.value("issues", json()));
    EXPECT_EQ(TokensSentTo(kProbeClasses), c.tokens);
    EXPECT_EQ(fake_.RequestsTo("POST", kScanTokenService).size(), c.renewals);
    // The renewed token serves its retry only: the next probe starts from the loaded environment.
    EXPECT_EQ(TokensSentTo(kProbeTriggers), std::vector<std::string>{"AT0"});
  }
}

TEST_F(OnlineScanTest, RenewalKeepsOrDropsTheCacheEntry) {
  AnswerAll("{}");
  // Yields "" when the file, the entry or its token is missing, so the final check accepts any of
  // these as dropped.
  auto cached_token = [&]() -> std::string {
    if (!work_.Exists("shop/.vellora-cache.json")) return "";
    json cache = json::parse(work_.Read("shop/.vellora-cache.json"));
    return cache.contains("SM") ? cache["SM"].value("accessToken", "") : "";
  };
  // Only one rejection is queued, so the retry with AT1 gets the "{}" of AnswerAll and succeeds.
  fake_.Enqueue("POST", kProbeClasses, FakeResponse::Json(R"({"returnInfo":"accessToken无效"})"));
  Scan();
  EXPECT_EQ(cached_token(), "AT1") << "the renewed token is cached";

  // Two rejections cover both the first call and its retry. The renewal itself succeeds, but the
  // token it brings is refused, so it must not stay in the cache.
  fake_.Enqueue("POST", kProbeClasses, FakeResponse::Json(R"({"returnInfo":"accessToken无效"})"));
  fake_.Enqueue("POST", kProbeClasses, FakeResponse::Json(R"({"returnInfo":"accessToken无效"})"));
  Scan();
  EXPECT_EQ(cached_token(), "") << "a token rejected again is not kept";
}

TEST_F(OnlineScanTest, ErrorAnswersThatEchoTheHeadShowNoSecret) {
  json env = Env();
  // Each secret gets a distinct value, so that a plain text search can find it in the issue.
  env.update({{"accessToken", "token-0000"},
              {"pluginToken", "plugin-1111"},
              {"secretKey", "secret-2222"},
              {"openSecretKey", "open-3333"},
              {"safetyMark", "mark-4444"},
              {"auth", {{"username", "amy"}, {"password", "pass-5555"}}}});
  Configure(env);
  AnswerAll("{}");
  // The head of this probe is the whole environment, so echoing the request puts every one of
  // these secrets into the error text.
  fake_.On("POST", kProbeScript,
           [](const RecordedRequest& r) { return FakeResponse::Text("echo " + r.body, 500); });
  json report = Scan();
  ASSERT_EQ(fake_.RequestsTo("POST", kProbeScript).size(), 1u);
  std::string issue = Domain(report, "script")["issues"][0].get<std::string>();
  bool leaked = false;
  // The findings are gathered into one flag, so a failure does not print the issue or say which
  // secret was found.
  for (const char* secret :
       {"token-0000", "plugin-1111", "secret-2222", "open-3333", "mark-4444", "pass-5555"}) {
    leaked = leaked || issue.find(secret) != std::string::npos;
  }
  EXPECT_FALSE(leaked) << "a secret of the head is shown in the issue (not printed here)";
  EXPECT_TRUE(issue.starts_with("/devconsole/script/pageClientScript: http 500: echo {"))
      << "starts differently";
  // The answer passes the shared secret patterns before the scan sees it.
  EXPECT_NE(issue.find(R"("accessToken":"<redacted>")"), std::string::npos) << "token not replaced";
}

TEST_F(OnlineScanTest, AnswerJudgementAndItems) {
  struct Case {
    std::string answer, error;
  };
  // An empty error means the answer is accepted. A boolean false in result fails it even beside
  // code 200, while the string "false" does not and leaves the decision to the code. returnCode
  // goes before code unless it is "<nil>", which counts as absent, and " 200 " is trimmed. For the
  // message, blank and "<nil>" texts are passed over: msg " " gives way to errormsg "bad".
  const std::vector<Case> cases = {
      {R"({})", ""},
      {R"({"code":200})", ""},
      {R"({"code":1.0})", ""},
      {R"({"returnCode":"000-000","code":"x"})", ""},
      {R"({"returnCode":"A-000-B"})", ""},
      {R"({"code":"SUCCESS"})", ""},
      {R"({"returnCode":"<nil>","code":" 200 "})", ""},
      {R"({"result":false,"code":200})", "business response returned result=false"},
      {R"({"result":false,"msg":" ","errormsg":"bad"})", "bad"},
      {R"({"result":"false","code":"E1"})", "business response returned code E1"},
      {R"({"code":"NOK","returnInfo":"<nil>","msg":"not ok"})", "not ok"},
      {R"([1])", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(scan::OnlineHighCodeResponseError(json::parse(c.answer)), c.error) << c.answer;
  }

  // The empty list and the rows without objects do not end the search. It goes on into
  // data.records, where {"a":1} is kept and [2] is dropped.
  EXPECT_EQ(
      scan::OnlineHighCodeItems(json::parse(R"({"list":[],"rows":[1],"data":{"records":[{"a":1},[2]]}})")),
      json::parse(R"([{"a":1}])"));
  // A top-level array is taken as the items themselves, so the list inside the second one is not
  // opened.
  EXPECT_EQ(scan::OnlineHighCodeItems(json::parse(R"([{"a":1},{"list":[{"b":2}]}])")),
            json::parse(R"([{"a":1},{"list":[{"b":2}]}])"));
  // Nesting beyond 32 values yields nothing, and very deep answers are safe.
  auto nested = [](int depth) {
    // Starts from a list holding one empty object and wraps it in "data" depth times. At 32 the
    // item is still found, at 33 it is not.
    json value = json::array({json::object()});
    for (int i = 0; i < depth; ++i) {
      json outer = json::object();
      // Moving avoids copying the whole nested value on every turn, which would add up at a depth
      // of 10000.
      outer["data"] = std::move(value);
      value = std::move(outer);
    }
    return value;
  };
  EXPECT_EQ(scan::OnlineHighCodeItems(nested(32)).size(), 1u);
  EXPECT_EQ(scan::OnlineHighCodeItems(nested(33)).size(), 0u);
  EXPECT_EQ(scan::OnlineHighCodeItems(nested(10000)).size(), 0u);
}

TEST_F(OnlineScanTest, ConfigurationThatCannotBeLoadedFails) {
  // The file is valid JSON, but it selects "dev" without defining it. The scan must throw before
  // it sends anything.
  work_.Write("shop/vellora-cli.config.json", R"({"use":"dev"})");
  try {
    scan::ScanOnlineHighCodeProject(project_);
    ADD_FAILURE() << "no error";
  } catch (const vellora::Error& e) {
    EXPECT_EQ(std::string(e.what()), "no valid vellora-cli config found in " + project_);
  }
  EXPECT_EQ(fake_.request_count(), 0u);
}

}  // namespace
}  // namespace vellora::test
