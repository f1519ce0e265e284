/*
 * Runs the doctor platform command against local fake servers and compares its whole report, its
 * error text and the number of requests it sends. The fixture writes a project configuration,
 * clears the session cache and redirects the developer API base. For meridane, a test queues a
 * login answer and then a validity answer on the fake main app, and the report combines both with
 * the configuration. For solvane, the report must come from the configuration alone, with no
 * request to the developer API. Queued answers are used in order, so they must follow the order of
 * the calls.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "base/files.h"
#include "config/credentials.h"
#include "support/cli.h"
#include "support/env_guard.h"
#include "support/fake_server.h"
#include "support/temp_dir.h"

namespace vellora::test {
namespace {

using nlohmann::json;

// Login and validity check are posted to this same path, so the fake server cannot tell them apart
// by route; only the queue order does.
constexpr const char* kDistributor = "/distributor.action";
// The user id is padded to show that it is trimmed. The organisation id is 2^53 + 1, which a
// double cannot hold: a detour through floating point would print 9007199254740992.
const char* const kLogin =
    R"({"result":true,"returnCode":"1","binding":"B","token":"T","userInfo":{"userid":" 1234567 ","orgId":9007199254740993}})";
const char* const kValid = R"({"result":true,"data":{"isValid":true}})";

// The two percent-marked slots are filled in by Rows. The text is compared literally, so the order
// of rows and of the keys within them matters.
const std::string kRows =
    R"({"domain":"openapi","actions":"query,pageQuery,create,update,delete,upsert","availability":"enabled"},)"
    R"({"domain":"metadata","actions":"*","availability":"%METADATA%"},)"
    R"({"domain":"api-registrars","actions":"uiapi-management","availability":"unsupported","reason":"main-app )"
    R"(exposes no registered management controller; select VADOR"},)"
    R"({"domain":"dataIndex,dataBulk","actions":"*","availability":"%DATA%"},)"
    R"({"domain":"highcode","actions":"classes,triggers,timer,visualPage,staticResource,customComponent",)"
    R"("availability":"enabled","reason":"authenticated main-app Struts Action adapters are enabled; script, )"
    R"(html, Solvane customPage, and Solvane pagecomponent remain unsupported on meridane"})";

// The capability rows with the two availabilities that depend on a MetadataService.
std::string Rows(bool with_metadata_service) {
  std::string rows = kRows;
  // A slot includes the closing quote of its JSON string, so the replacement must end with a quote
  // of its own. That lets it add a reason: %DATA%" becomes enabled","reason":"available through
  // MetadataService". A slot that is not found makes replace throw.
  auto put = [&](const std::string& slot, const std::string& text) {
    rows.replace(rows.find(slot), slot.size(), text);
  };
  put(R"(%METADATA%")",
      with_metadata_service
          ? R"(partial","reason":"shared domains and complete API-registrar metadata CRUD are available through )"
            R"(MetadataService; report/dashboard writes remain closed")"
          : R"(unsupported","reason":"legacy main-app Jersey Resource endpoints are intentionally disabled because )"
            R"(they are unmaintained and may be incomplete; no maintained Struts Action metadata adapter is enabled")");
  put(R"(%DATA%")", with_metadata_service
                        ? R"(enabled","reason":"available through MetadataService")"
                        : R"(requires-vador","reason":"configure MetadataService and select vador or auto")");
  return rows;
}

// The help hint comes before the message on the same line, and a blank line follows. This differs
// from the order a reader may expect, so failures are compared through this helper.
std::string DoctorRouted(const std::string& message) {
  return "\n\u8bf7\u67e5\u770b\u5e2e\u52a9\uff1avellora --help " + message + "\n\n";
}

class PlatformDoctorTest : public ::testing::Test {
 protected:
  void Configure(const json& env) const {
    // A session cached by an earlier case would be reused and the login skipped, which would upset
    // both the queued answers and the request counts.
    base::RemoveAll(project_.Path(".vellora-cache.json"));
    project_.WriteConfig(json({{"use", "dev"}, {"dev", env}}).dump());
  }
  json Meridane(json extra = json::object()) const {
    json env = {{"platformMode", "meridane"},
                {"mainAppUrl", app_.url()},
                {"auth", {{"username", "amy"}, {"password", "pw"}}}};
    // The update is shallow: a key in extra replaces the whole default value. Passing auth
    // therefore needs both username and password, even to change just one.
    env.update(extra);
    return env;
  }
  // Started from the root directory, so the project can be found only through the path argument.
  CliResult Doctor() const { return RunCli({"doctor", "platform", project_.path()}, "/"); }

  // Proxy variables are cleared so that calls to the fake servers go direct. The two VELLORA
  // variables are set as bait: the first meridane case still expects uiapi and no MetadataService,
  // which shows that the doctor takes neither from the environment.
  EnvGuard env_{{"HTTP_PROXY", std::nullopt},
                {"http_proxy", std::nullopt},
                {"VELLORA_EXECUTION_MODE", "vador"},
                {"VELLORA_METADATA_SERVICE_URL", "http://ignored.example.test"}};
  FakeServer app_;
  FakeServer developer_api_;
  // Must be declared after the server whose address it takes. Members are destroyed in reverse
  // order, so the override also ends before that server does.
  config::ScopedDeveloperAPIBaseForTesting base_{developer_api_.url()};
  TempProject project_;
};

TEST_F(PlatformDoctorTest, MeridaneReport) {
  struct Case {
    std::string name;
    json extra;
    std::string head;  // what comes before "authConfigured"
    // Kept apart from the selected provider because the two can differ: executionMode VADOR
    // without an address selects vador but still gets the rows without MetadataService.
    bool with_metadata_service;
  };
  const std::string origin = R"("mainAppOrigin":")" + app_.url() + R"(",)";
  // Without an executionMode the provider is uiapi, or auto once a MetadataService address is
  // present, and the number 8087 counts as one. A null address counts as none. " VADOR " is
  // normalised for the choice but echoed as written, and the unknown value fast falls back to
  // uiapi.
  const std::vector<Case> cases = {
      {"no MetadataService", json::object(),
       R"({"platformMode":"meridane","status":"ok","selectedProvider":"uiapi",)" + origin, false},
      {"MetadataService without executionMode",
       {{"metadataServiceUrl", "http://mds.example.test"}},
       R"({"platformMode":"meridane","status":"ok","selectedProvider":"auto",)" + origin,
       true},
      {"nested MetadataService address",
       {{"metadataService", {{"url", 8087}}}},
       R"({"platformMode":"meridane","status":"ok","selectedProvider":"auto",)" + origin,
       true},
      {"executionMode in capitals with spaces",
       {{"executionMode", " VADOR "}},
       R"({"platformMode":"meridane","status":"ok","executionMode":" VADOR ","selectedProvider":"vador",)" +
           origin,
       false},
      {"unknown executionMode",
       {{"executionMode", "fast"}, {"metadataService", {{"url", nullptr}}}},
       R"({"platformMode":"meridane","status":"ok","executionMode":"fast","selectedProvider":"uiapi",)" +
           origin,
       false},
  };
  for (const Case& c : cases) {
    Configure(Meridane(c.extra));
    app_.ClearRequests();
    app_.Enqueue("POST", kDistributor, FakeResponse::Json(kLogin));
    app_.Enqueue("POST", kDistributor, FakeResponse::Json(kValid));
    CliResult r = Doctor();
    EXPECT_EQ(r.status, 0) << c.name << r;
    EXPECT_EQ(r.err, "") << c.name;
    EXPECT_EQ(r.out, c.head +
                         R"("authConfigured":true,"authenticated":true,"userId":"1234567",)"
                         R"("orgId":"9007199254740993","capabilities":[)" +
                         Rows(c.with_metadata_service) + "]}\n")
        << c.name;
    // Asserted, not just expected, because the next checks index both requests.
    ASSERT_EQ(app_.request_count(), 2u) << c.name;
    EXPECT_EQ(app_.request(0).FormParams()[2],
              (std::pair<std::string, std::string>{"serviceName", "clogin"}));
    // The binding B comes from the login answer, so this shows that the second request checks the
    // session just opened.
    EXPECT_EQ(app_.request(1).FormParams()[0], (std::pair<std::string, std::string>{"binding", "B"}));
  }

  // A second run reuses the cached session: one validity check to acquire, one to report.
  app_.ClearRequests();
  // A standing answer serves both checks. Configure is deliberately not called again, since it
  // would delete the cached session.
  app_.On("POST", kDistributor, FakeResponse::Json(kValid));
  CliResult r = Doctor();
  EXPECT_EQ(r.status, 0) << r;
  // The validity answer carries no user data, so the id printed here must come from the cache.
  EXPECT_NE(r.out.find(R"("authenticated":true,"userId":"1234567")"), std::string::npos) << r.out;
  EXPECT_EQ(app_.request_count(), 2u);
}

// An object or a list under userId/orgId is no id: the lower-case members stand in.
TEST_F(PlatformDoctorTest, StructuredIdsGiveWayToTheOtherMembers) {
  Configure(Meridane());
  // The object under userId gives way to u7 and the list under orgId to 42, which is printed as a
  // string although it arrives as a number.
  app_.Enqueue("POST", kDistributor,
               FakeResponse::Json(R"({"result":true,"returnCode":"1","binding":"B","token":"T",)"
                                  R"("userInfo":{"userId":{"a":1},"userid":"u7","orgId":[1],"orgid":42}})"));
  app_.Enqueue("POST", kDistributor, FakeResponse::Json(kValid));
  CliResult r = Doctor();
  EXPECT_EQ(r.status, 0) << r;
  EXPECT_NE(r.out.find(R"("authenticated":true,"userId":"u7","orgId":"42",)"), std::string::npos) << r.out;
}

TEST_F(PlatformDoctorTest, MainAppOriginKeepsThePortAndDropsThePath) {
  // The outer spaces and the trailing slash must go before the action name is appended; the routes
  // below match only a path with single slashes.
  Configure(Meridane({{"mainAppUrl", " " + app_.url() + "/crm/app/ "}}));
  app_.Enqueue("POST", "/crm/app/distributor.action", FakeResponse::Json(kLogin));
  app_.Enqueue("POST", "/crm/app/distributor.action", FakeResponse::Json(kValid));
  CliResult r = Doctor();
  ASSERT_EQ(r.status, 0) << r;
  EXPECT_EQ(json::parse(r.out)["mainAppOrigin"], app_.url());
  EXPECT_EQ(app_.url().rfind(':'), app_.url().size() - std::to_string(app_.port()).size() - 1);
}

TEST_F(PlatformDoctorTest, FailuresPrintNothing) {
  struct Case {
    std::string name;
    json env;  // null: no configuration at all
    std::vector<FakeResponse> answers;
    std::string error;
    // Zero means the configuration was refused before any network call; 1 means the login itself
    // failed, and 2 that the check after it did.
    size_t requests;
  };
  // The rejected login sends its code as a number, while the successful one uses the string "1",
  // so both forms must be understood. An HTML page in place of JSON is reported as a redirect to
  // the login page.
  const std::vector<Case> cases = {
      {"no configuration", nullptr, {}, "no valid vellora-cli config found in " + project_.path(), 0},
      {"placeholder password",
       Meridane({{"auth", {{"username", "amy"}, {"password", "VELLORA_PASSWORD"}}}}),
       {},
       "meridane auth.password is still the generated VELLORA_PASSWORD placeholder",
       0},
      {"blank user name",
       Meridane({{"auth", {{"username", " "}, {"password", "pw"}}}}),
       {},
       "meridane login requires auth.username and auth.password",
       0},
      {"unusable address",
       Meridane({{"mainAppUrl", "main.example.test"}}),
       {},
       R"(invalid meridane mainAppUrl "main.example.test")",
       0},
      {"login rejected",
       Meridane(),
       {FakeResponse::Json(R"({"returnCode":10060,"returnInfo":"encrypt first"})")},
       "meridane login failed [AUTH_ENCRYPTION_REQUIRED/10060]: encrypt first",
       1},
      {"binding not valid after login",
       Meridane(),
       {FakeResponse::Json(kLogin), FakeResponse::Json(R"({"result":true,"data":{"isValid":false}})")},
       "meridane session validation failed after login",
       2},
      {"login page",
       Meridane(),
       {FakeResponse::Text("<html>login</html>")},
       "ACTION_REDIRECT_LOGIN: meridane distributor returned non-JSON response",
       1},
  };
  for (const Case& c : cases) {
    if (c.env.is_null()) {
      base::RemoveAll(project_.ConfigPath());
    } else {
      Configure(c.env);
    }
    // Routes and recorded requests are both reset, so neither an unused answer nor an old request
    // can affect the next case.
    app_.ClearRoutes();
    app_.ClearRequests();
    for (const FakeResponse& a : c.answers) app_.Enqueue("POST", kDistributor, a);
    CliResult r = Doctor();
    EXPECT_EQ(r.status, 1) << c.name;
    EXPECT_EQ(r.out, "") << c.name;
    EXPECT_EQ(r.err, DoctorRouted(c.error)) << c.name;
    EXPECT_EQ(app_.request_count(), c.requests) << c.name;
  }
}

TEST_F(PlatformDoctorTest, SolvaneReport) {
  struct Case {
    std::string name;
    json env;
    std::string out;
  };
  // Placeholder values suffice, because the report states only that authentication is configured
  // and never prints them. The access token is added by each case.
  const json complete = {{"apiSvc", "x"}, {"setupSvc", "y"}, {"secretKey", "s"}, {"pluginToken", "p"}};
  auto with = [&](json extra) {
    json env = complete;
    env.update(extra);
    return env;
  };
  // The execution mode is echoed with its spaces and capitals, but with <, & and > escaped. The
  // number 1000000 must print in plain digits, not in exponent form.
  const std::vector<Case> cases = {
      {"token configured", with({{"accessToken", "a"}}),
       R"({"platformMode":"solvane","status":"ok","authConfigured":true})"},
      {"execution mode shown as written", with({{"accessToken", "a"}, {"executionMode", " Auto<&> "}}),
       R"({"platformMode":"solvane","status":"ok","executionMode":" Auto\u003c\u0026\u003e ","authConfigured":true})"},
      {"numbers in their text form", with({{"accessToken", "a"}, {"executionMode", 1000000}}),
       R"({"platformMode":"solvane","status":"ok","executionMode":"1000000","authConfigured":true})"},
  };
  for (const Case& c : cases) {
    Configure(c.env);
    CliResult r = Doctor();
    EXPECT_EQ(r.status, 0) << c.name << r;
    EXPECT_EQ(r.out, c.out + "\n") << c.name;
    EXPECT_EQ(r.err, "") << c.name;
  }
  // Checked once after the loop, so it covers all the cases together.
  EXPECT_EQ(developer_api_.request_count(), 0u);
}

}  // namespace
}  // namespace vellora::test
