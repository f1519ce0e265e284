/*
 * Exercises how loading a project turns an environment's few credentials into service addresses,
 * an access token, a secret key and a plugin token, and how the result is cached and renewed. The
 * fixture plays the servers with a local fake, freezes the clock and gives each test its own
 * project folder. A test writes the configuration, calls Load, RefreshAccessToken or the internal
 * resolver, then checks three things: the resulting members, the requests the fake recorded, and
 * the cache file. The recorded requests matter as much as the values, since they show which
 * look-ups were skipped.
 */
#include "config/credentials.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "base/clock.h"
#include "base/error.h"
#include "base/files.h"
#include "secrets/secrets.h"
#include "config/cache.h"
#include "config/config.h"
#include "config/internal.h"
#include "config/json_files.h"
#include "httpclient/client.h"
#include "jsonx/writer.h"
#include "support/env_guard.h"
#include "support/fake_server.h"
#include "support/temp_dir.h"

namespace vellora::config {
namespace {

using nlohmann::json;
using test::ReadJSON;
using test::WriteJSON;
using vellora::test::EnvGuard;
using vellora::test::FakeResponse;
using vellora::test::FakeServer;
using vellora::test::TempDir;
using vellora::test::TempProject;

// The clock is pinned to this value, so the timestamp stamped on a resolved configuration can be
// compared exactly, and a cache entry cannot age between two loads of one test.
constexpr int64_t kResolveNow = 1'700'000'000'000;

// The developer API and the token service of a solvane tenant, both played by one fake.
class CredentialsTest : public ::testing::Test {
 protected:
  // Registered for every test; a test that needs another answer calls On again for the same method
  // and path, and the later answer is the one served.
  void SetUp() override { ServeTenant(dev_, "AT"); }

  // A tenant whose token service hands out `token`, its secret key and plugin token following.
  static void ServeTenant(FakeServer& tenant, const std::string& token) {
    tenant.On("POST", "/apisvc/api/cauth/token",
              FakeResponse::Json(json({{"result", true}, {"data", {{"accessToken", token}}}}).dump()));
    tenant.On("POST", "/sysconfig/auth/secretkey/get", FakeResponse::Json(R"({"data":{"secretKey":"SK"}})"));
    tenant.On("POST", "/sysconfig/auth/pc/1.0/post/tokenInfo",
              FakeResponse::Json(R"({"code":200,"returnCode":"200","data":{"accessToken":"PT"}})"));
  }
  static std::vector<std::string> PathsReceived(const FakeServer& server) {
    std::vector<std::string> paths;
    for (const auto& r : server.requests()) paths.push_back(r.method + " " + r.path);
    return paths;
  }

  // The base address ends in a slash on purpose: the expected service addresses hold a single one,
  // so the resolver has to trim it. The orgId lies above 2^53, so a detour through a double would
  // change its digits. Members in extra replace the defaults of the same name, while removing one
  // takes an erase by the caller.
  json Env(json extra = json::object()) const {
    json env = {{"baseUrl", dev_.url() + "/"}, {"username", "amy lee"},  {"safetyMark", "SM"},
                {"clientId", "CID"},           {"openSecretKey", "OSK"}, {"orgId", 123456789012345678}};
    env.update(extra);
    return env;
  }
  // Writes the configuration and drops any cache entry of an earlier case.
  void Configure(const json& env) const {
    WriteJSON(project_, "vellora-cli.config.json", {{"use", "dev"}, {"dev", env}});
    // With the clock frozen, an entry left by a previous Load in the same test would still be
    // fresh and would answer in place of the fake server.
    base::RemoveAll(project_.Path(".vellora-cache.json"));
  }

  // Gives the empty string when the load succeeds, so one comparison covers both outcomes. Only
  // Error is caught; an exception of another type escapes and fails the test.
  std::string LoadError() const {
    try {
      Load(project_.path());
    } catch (const Error& e) {
      return e.what();
    }
    return "";
  }

  // Unsets the proxy variables, so that requests to the loopback fake are not routed through a
  // proxy configured on the machine running the tests.
  EnvGuard env_{{"http_proxy", std::nullopt}, {"HTTP_PROXY", std::nullopt}};
  base::ScopedClockOverride now_{kResolveNow};
  FakeServer dev_;
  // Has to be declared after dev_, whose address it takes: members are built in order of
  // declaration and destroyed in reverse, so the override also ends before the server it points
  // to.
  ScopedDeveloperAPIBaseForTesting base_{dev_.url()};
  TempProject project_;
};

TEST_F(CredentialsTest, ResolvesThroughThePlatformAndCaches) {
  Configure(Env());
  Config got = Load(project_.path());
  EXPECT_EQ(got.raw()["apiSvc"], dev_.url() + "/apisvc");
  EXPECT_EQ(got.raw()["setupSvc"], dev_.url() + "/setup");
  EXPECT_EQ(got.raw()["accessToken"], "AT");
  EXPECT_EQ(got.raw()["secretKey"], "SK");
  EXPECT_EQ(got.raw()["pluginToken"], "PT");
  EXPECT_EQ(got.raw()["timestamp"], kResolveNow);
  EXPECT_EQ(got.raw()["platformMode"], "solvane");

  // The order is fixed by the data: the plugin token request carries the secret key "SK", which
  // only the second request returns. The assertion stops the test here if a request is absent,
  // because the indexes 0 to 2 below rely on all three.
  ASSERT_EQ(dev_.request_count(), 3u);
  auto token = dev_.request(0);
  EXPECT_EQ(token.path, "/apisvc/api/cauth/token");
  // The configured openSecretKey travels under the name secretKey, and is not the "SK" fetched
  // later. The text is compared byte for byte, which also pins the sorted keys and the orgId
  // written as an exact integer.
  EXPECT_EQ(
      token.body,
      R"({"clientId":"CID","orgId":123456789012345678,"safetyMark":"SM","secretKey":"OSK","username":"amy lee"})");
  EXPECT_FALSE(token.headers.Has("accessToken"));
  auto secret = dev_.request(1);
  EXPECT_EQ(secret.path, "/sysconfig/auth/secretkey/get");
  // This request is form-encoded, unlike the JSON ones around it, so the space in "amy lee"
  // becomes a plus sign.
  EXPECT_EQ(secret.body, "username=amy+lee");
  EXPECT_EQ(secret.Header("Content-Type"), "application/x-www-form-urlencoded");
  auto plugin = dev_.request(2);
  EXPECT_EQ(
      plugin.body,
      R"({"body":{"secretKey":"SK","username":"amy lee"},"head":{"appVersion":"1.0.0","source":"vellora_cli"}})");

  // The cache holds live tokens, so only the owner may read or write it.
  EXPECT_EQ(project_.Mode(".vellora-cache.json"), 0600u);
  // Entries are keyed by the safety mark. Besides the resolved members an entry has issuedFor,
  // which records the environment and the address it was obtained for; with that removed, the
  // entry must equal the loaded configuration exactly.
  json entry = ReadJSON(project_, ".vellora-cache.json")["SM"];
  EXPECT_EQ(entry["issuedFor"],
            json({{"environment", "dev"},
                  {"address", {{"baseUrl", dev_.url() + "/"}, {"orgId", 123456789012345678}}}}));
  entry.erase("issuedFor");
  EXPECT_EQ(entry, got.raw());
  EXPECT_EQ(Load(project_.path()).raw(), got.raw());
  EXPECT_EQ(dev_.request_count(), 3u) << "a fresh cache entry needs no request";
}

const std::vector<std::string> kResolution = {"POST /apisvc/api/cauth/token",
                                              "POST /sysconfig/auth/secretkey/get",
                                              "POST /sysconfig/auth/pc/1.0/post/tokenInfo"};

// Two environments left with the scaffold's placeholder as their safety mark: after `use test`,
// test's own address and token, and every request to test's tenant.
TEST_F(CredentialsTest, SharedSafetyMarkServesEachEnvironmentItsOwnTenant) {
  FakeServer test_tenant;
  // A different token from dev's "AT" lets the checks below tell which tenant answered.
  ServeTenant(test_tenant, "AT-test");
  test_tenant.On("POST", "/setup/api/role/queryRole", FakeResponse::Json(R"({"code":200})"));
  const std::string placeholder = "请设置一个安全标识";
  // Both environments share one cache key here, so the key alone cannot tell their entries apart;
  // the environment name and address kept in issuedFor do.
  WriteJSON(project_, "vellora-cli.config.json",
            {{"use", "dev"},
             {"dev", Env({{"safetyMark", placeholder}})},
             {"test", Env({{"safetyMark", placeholder}, {"baseUrl", test_tenant.url()}})}});
  EXPECT_EQ(Load(project_.path()).raw()["accessToken"], "AT");

  Use(project_.path(), "test");
  Config test = Load(project_.path());
  EXPECT_EQ(test.raw()["apiSvc"], test_tenant.url() + "/apisvc");
  EXPECT_EQ(test.raw()["setupSvc"], test_tenant.url() + "/setup");
  EXPECT_EQ(test.raw()["accessToken"], "AT-test");
  httpclient::Client client{httpclient::Transport()};
  // Uses the address and token from the loaded settings, as a real command would, so that a mix of
  // one environment's address with the other's token would show up in the recorded requests.
  client.PostClass(test.settings().setup_svc.value + "/api/role/queryRole", json::object(),
                   test.settings().access_token.value, nullptr);
  EXPECT_EQ(Load(project_.path()).raw(), test.raw()) << "test's own entry serves test";

  EXPECT_EQ(PathsReceived(dev_), kResolution) << "dev's tenant heard nothing after the switch";
  // Three look-ups and the one call made above. The repeated Load adds nothing to the list, which
  // shows it was answered from the cache.
  std::vector<std::string> to_test = kResolution;
  to_test.push_back("POST /setup/api/role/queryRole");
  EXPECT_EQ(PathsReceived(test_tenant), to_test);
  EXPECT_EQ(test_tenant.request(0).body, R"({"clientId":"CID","orgId":123456789012345678,"safetyMark":")" +
                                             placeholder + R"(","secretKey":"OSK","username":"amy lee"})");
  EXPECT_EQ(test_tenant.last_request().Header("accessToken"), "AT-test");

  // Switching back must bring dev's address and token again. The count of 4 shows that test's
  // tenant is not contacted for it; how many requests dev receives is left open.
  Use(project_.path(), "dev");
  Config dev = Load(project_.path());
  EXPECT_EQ(dev.raw()["setupSvc"], dev_.url() + "/setup");
  EXPECT_EQ(dev.raw()["accessToken"], "AT");
  EXPECT_EQ(test_tenant.request_count(), 4u);
}

// An environment pointed at another tenant while its entry is fresh: the old tenant's token and
// address are not used, and the token is asked of the new tenant.
TEST_F(CredentialsTest, AddressChangedIsResolvedAgain) {
  FakeServer moved;
  ServeTenant(moved, "AT-moved");
  Configure(Env());
  EXPECT_EQ(Load(project_.path()).raw()["accessToken"], "AT");

  // Writes the file directly instead of calling Configure, which would delete the cache entry
  // whose rejection is being tested.
  WriteJSON(project_, "vellora-cli.config.json", {{"use", "dev"}, {"dev", Env({{"baseUrl", moved.url()}})}});
  Config got = Load(project_.path());
  EXPECT_EQ(got.raw()["apiSvc"], moved.url() + "/apisvc");
  EXPECT_EQ(got.raw()["accessToken"], "AT-moved");
  EXPECT_EQ(PathsReceived(dev_), kResolution);
  EXPECT_EQ(PathsReceived(moved), kResolution);
  // The new result takes the old one's place under the same key, so the next load finds the token
  // of the new tenant.
  EXPECT_EQ(ReadJSON(project_, ".vellora-cache.json")["SM"]["accessToken"], "AT-moved");
}

TEST_F(CredentialsTest, CompleteEnvironmentMakesNoRequest) {
  // With no safetyMark in the environment, the cache key falls back to the secret key, "s". The
  // timestamp is set even though nothing had to be fetched.
  Configure(
      {{"apiSvc", "x"}, {"setupSvc", "y"}, {"accessToken", "a"}, {"secretKey", "s"}, {"pluginToken", "p"}});
  Config got = Load(project_.path());
  EXPECT_EQ(dev_.request_count(), 0u);
  EXPECT_EQ(got.raw()["timestamp"], kResolveNow);
  EXPECT_EQ(ReadJSON(project_, ".vellora-cache.json")["s"]["accessToken"], "a")
      << "cached under the secret key";
}

TEST_F(CredentialsTest, ServiceAddresses) {
  struct Case {
    const char* name;
    json env;
    std::string api, setup;
  };
  const std::vector<Case> cases = {
      {"from baseUrl with another API prefix",
       {{"baseUrl", "https://gw.example///"}, {"apiSvcPrefix", "/open"}},
       "https://gw.example/open",
       "https://gw.example/setup"},
      {"apiSvc without setupSvc is recomputed",
       {{"baseUrl", "https://gw.example"}, {"apiSvc", "https://old"}},
       "https://gw.example/apisvc",
       "https://gw.example/setup"},
      {"present empty addresses are kept",
       {{"baseUrl", "https://gw.example"}, {"apiSvc", ""}, {"setupSvc", ""}},
       "",
       ""},
  };
  for (const Case& c : cases) {
    json env = c.env;
    // Supplying all three tokens leaves only the addresses to work out, which is why no request is
    // expected at the end.
    env.update({{"accessToken", "a"}, {"secretKey", "s"}, {"pluginToken", "p"}});
    Config got = internal::ResolveDevConsoleConfig(project_.path(), env, false);
    EXPECT_EQ(got.raw()["apiSvc"], c.api) << c.name;
    EXPECT_EQ(got.raw()["setupSvc"], c.setup) << c.name;
  }
  EXPECT_EQ(dev_.request_count(), 0u);
}

TEST_F(CredentialsTest, AddressLookUpByOrgId) {
  FakeServer tenant;
  // Accepted through returnCode alone, without a result member. The path begins with "/gw" because
  // it is built on the address that the look-up returns.
  tenant.On("POST", "/gw/api/cauth/token",
            FakeResponse::Json(R"({"returnCode":"1","data":{"accessToken":"T2"}})"));
  dev_.On("GET", "/oauth/apidomain",
          FakeResponse::Json(json({{"result", true}, {"orgapi_address", tenant.url() + "/gw"}}).dump()));
  // The secret key and plugin token are given, so after the address look-up only the access token
  // is requested.
  json env = Env({{"secretKey", "s"}, {"pluginToken", "p"}});
  env.erase("baseUrl");
  Configure(env);
  Config got = Load(project_.path());
  auto lookup = dev_.RequestsTo("GET", "/oauth/apidomain");
  ASSERT_EQ(lookup.size(), 1u);
  EXPECT_EQ(lookup[0].query, "scope=velloraCRM&orgId=123456789012345678");
  EXPECT_EQ(got.raw()["apiSvc"], tenant.url() + "/gw");
  // The setup address is built from the host of the returned address and not appended to it:
  // ".../gw" leads to ".../setup", not to ".../gw/setup".
  EXPECT_EQ(got.raw()["setupSvc"], tenant.url() + "/setup");
  EXPECT_EQ(got.raw()["accessToken"], "T2");

  // Here result is the text "true" and not the boolean, so the returned address is ignored. The
  // empty baseUrl counts as none, otherwise an address would have been derived from it without
  // asking.
  dev_.On("GET", "/oauth/apidomain", FakeResponse::Json(R"({"result":"true","orgapi_address":"x"})"));
  Config unchanged = internal::ResolveDevConsoleConfig(
      project_.path(), Env({{"accessToken", "a"}, {"secretKey", "s"}, {"pluginToken", "p"}, {"baseUrl", ""}}),
      false);
  EXPECT_FALSE(unchanged.raw().contains("apiSvc")) << "only the boolean true is an answer";
  dev_.On("GET", "/oauth/apidomain", FakeResponse::Text("<html>", 502));
  // Clears the entry cached by the successful load above; without this the 502 page would never be
  // requested.
  Configure(env);
  EXPECT_NE(LoadError(), "") << "an answer that is not JSON fails";
}

TEST_F(CredentialsTest, PluginTokenUnlessPrivate) {
  struct Case {
    const char* version;
    size_t plugin_calls;
  };
  // The match is exact and case-sensitive: only "private" skips the plugin token, while "Private"
  // and an empty version still request it. Requests are cleared on each pass because the count is
  // per case.
  for (const Case& c : std::vector<Case>{{"private", 0}, {"Private", 1}, {"", 1}}) {
    dev_.ClearRequests();
    internal::ResolveDevConsoleConfig(project_.path(), Env({{"accessToken", "a"}, {"version", c.version}}),
                                      false);
    EXPECT_EQ(dev_.RequestsTo("POST", "/sysconfig/auth/pc/1.0/post/tokenInfo").size(), c.plugin_calls)
        << c.version;
  }
  dev_.On("POST", "/sysconfig/auth/pc/1.0/post/tokenInfo",
          FakeResponse::Json(R"({"code":500,"msg":"账号已停用"})"));
  // The server's msg becomes the whole error text, with nothing added around it. Configure removed
  // any cache file first, so its absence afterwards shows that the failed load wrote none.
  Configure(Env());
  EXPECT_EQ(LoadError(), "账号已停用");
  EXPECT_FALSE(project_.Exists(".vellora-cache.json")) << "a failed resolution is not cached";
}

// The look-ups learn the members the tool uses from them, not whatever else an answer holds: a
// server does not decide how many values every later byte of output is searched for.
TEST_F(CredentialsTest, LookUpsLearnOnlyTheMembersUsed) {
  dev_.On("POST", "/sysconfig/auth/secretkey/get",
          FakeResponse::Json(R"({"data":{"secretKey":"sk-used-000001","privateToken":"not-used-000002",
                                 "more":{"password":"not-used-000003"}}})"));
  dev_.On("POST", "/sysconfig/auth/pc/1.0/post/tokenInfo",
          FakeResponse::Json(R"({"returnCode":"200","data":{"accessToken":"pt-used-000004",
                                 "refreshToken":"not-used-000005"}})"));
  // Learned values outlive a single load and do not belong to the fixture, so they are dropped
  // before the test to start from none, and again at its end to keep them out of later tests.
  secrets::Forget();
  Configure(Env());
  Load(project_.path());
  // ServerText replaces a learned value with the marker and returns other text unchanged, so it
  // serves here to ask whether a value was learned.
  for (std::string_view used : {"sk-used-000001", "pt-used-000004"})
    EXPECT_EQ(secrets::ServerText(std::string(used)), secrets::kMarker) << used;
  for (std::string_view unused : {"not-used-000002", "not-used-000003", "not-used-000005"})
    EXPECT_EQ(secrets::ServerText(std::string(unused)), unused);
  secrets::Forget();
}

TEST_F(CredentialsTest, TokenServiceAnswers) {
  // Ends each token failure that comes after the request was sent. The failure before sending,
  // tested further down, has a different wording.
  const std::string hint =
      "; check vellora-cli.config.json active env for "
      "username/safetyMark/clientId/openSecretKey/orgId/apiSvc";
  struct Case {
    const char* name;
    FakeResponse answer;
    std::string error;  // "" when accepted
  };
  // An answer is accepted when result is true or returnCode is 1, as number or text, and only if
  // data.accessToken is a text. For a refusal the reason is the first usable of returnInfo, msg
  // and the returnCode itself: " bad secret " is trimmed, an object in returnInfo is passed over
  // for "refused", and -2 alone reads "returnCode=-2".
  const std::vector<Case> cases = {
      {"returnCode text 1", FakeResponse::Json(R"({"returnCode":"1","data":{"accessToken":"X"}})"), ""},
      {"returnCode number 1", FakeResponse::Json(R"({"returnCode":1,"data":{"accessToken":"X"}})"), ""},
      {"refused with returnInfo", FakeResponse::Json(R"({"result":false,"returnInfo":" bad secret "})"),
       "Vellora accessToken refresh failed at /api/cauth/token: bad secret" + hint},
      {"returnCode only", FakeResponse::Json(R"({"returnCode":-2})"),
       "Vellora accessToken refresh failed at /api/cauth/token: returnCode=-2" + hint},
      {"accepted without a token", FakeResponse::Json(R"({"result":true,"data":{}})"),
       "Vellora accessToken refresh failed at /api/cauth/token: response did not include data.accessToken" +
           hint},
      {"http failure", FakeResponse::Text("boom", 500),
       "Vellora accessToken refresh failed at /api/cauth/token: http 500: boom" + hint},
      // A token that is no text is no token: never "map[x:1]" cached and sent for an hour.
      {"object token", FakeResponse::Json(R"({"result":true,"data":{"accessToken":{"x":1}}})"),
       "Vellora accessToken refresh failed at /api/cauth/token: response did not include data.accessToken" +
           hint},
      {"list token", FakeResponse::Json(R"({"returnCode":1,"msg":"no token","data":{"accessToken":[1]}})"),
       "Vellora accessToken refresh failed at /api/cauth/token: no token" + hint},
      {"object message", FakeResponse::Json(R"({"returnCode":-3,"returnInfo":{"a":1},"msg":"refused"})"),
       "Vellora accessToken refresh failed at /api/cauth/token: refused" + hint},
  };
  for (const Case& c : cases) {
    dev_.On("POST", "/apisvc/api/cauth/token", c.answer);
    // Secret key and plugin token are supplied so that the token answer alone decides the outcome.
    // Configure also drops the entry an accepted case has just cached, which would otherwise hide
    // the next answer.
    Configure(Env({{"secretKey", "s"}, {"pluginToken", "p"}}));
    EXPECT_EQ(LoadError(), c.error) << c.name;
    if (!c.error.empty()) {
      EXPECT_FALSE(project_.Exists(".vellora-cache.json")) << c.name << ": cached";
    }
  }
}

TEST_F(CredentialsTest, RefreshAlwaysAsksTheTokenService) {
  Configure(Env({{"accessToken", "configured"}, {"secretKey", "s"}, {"pluginToken", "p"}}));
  EXPECT_EQ(Load(project_.path()).raw()["accessToken"], "configured");
  EXPECT_EQ(dev_.request_count(), 0u);
  // Neither the configured token nor the entry cached by the load above satisfies a refresh; the
  // token fetched replaces the cached one.
  Config fresh = RefreshAccessToken(project_.path());
  EXPECT_EQ(fresh.raw()["accessToken"], "AT");
  EXPECT_EQ(dev_.RequestsTo("POST", "/apisvc/api/cauth/token").size(), 1u);
  EXPECT_EQ(ReadJSON(project_, ".vellora-cache.json")["SM"]["accessToken"], "AT");

  json incomplete = Env({{"accessToken", "configured"}, {"secretKey", "s"}, {"pluginToken", "p"}});
  // One absent member is enough to make a refresh impossible. Loading still works because the
  // configured accessToken means the token service is not needed.
  incomplete.erase("clientId");
  Configure(incomplete);
  EXPECT_EQ(LoadError(), "") << "loading without refreshable credentials is fine";
  try {
    RefreshAccessToken(project_.path());
    ADD_FAILURE() << "refresh without credentials succeeded";
  } catch (const Error& e) {
    EXPECT_STREQ(
        e.what(),
        "Vellora accessToken refresh failed before /api/cauth/token: refreshable credentials are missing; "
        "check vellora-cli.config.json active env for VelloraDev or "
        "username/safetyMark/clientId/openSecretKey/orgId");
  }

  // Without a configuration file there is no environment to check, so the error differs from the
  // one for incomplete credentials.
  TempProject empty;
  try {
    RefreshAccessToken(empty.path());
    ADD_FAILURE() << "refresh without configuration succeeded";
  } catch (const Error& e) {
    EXPECT_NE(std::string(e.what()).find("no refreshable Vellora credentials found"), std::string::npos)
        << e.what();
  }
}

// The caller's side of a rejected token: recognise it, renew once, retry once.
TEST_F(CredentialsTest, RejectedTokenRenewedOnce) {
  FakeServer service;
  // The queued answer is served once, before the standing one registered below: the first post
  // gets 401 and the second 200.
  service.Enqueue("POST", "/setup/x", FakeResponse::Json(R"({"code":"401","msg":"accessToken无效"})", 401));
  service.On("POST", "/setup/x", FakeResponse::Json(R"({"code":200})"));
  Configure(Env({{"accessToken", "old"}, {"secretKey", "s"}, {"pluginToken", "p"}}));
  Config env = Load(project_.path());
  httpclient::Client client{httpclient::Transport()};
  // Captures env by reference, so the retry sends the token that the refresh has assigned to it; a
  // copy would send "old" twice.
  auto post = [&] {
    client.PostClass(service.url() + "/setup/x", json::object(), env.settings().access_token.value, nullptr);
  };
  try {
    post();
    FAIL() << "the rejection was not reported";
  } catch (const Error& e) {
    std::string text = e.what();
    ASSERT_EQ(text.rfind("http 401: ", 0), 0u) << text;
    // The error text is "http 401: " followed by the response body. That prefix is 10 characters
    // long, so substr(10) leaves the JSON to be examined.
    EXPECT_EQ(AccessTokenErrorMessage(json::parse(text.substr(10)), 0), "accessToken无效");
    env = RefreshAccessToken(project_.path());
    post();
  }
  EXPECT_EQ(dev_.RequestsTo("POST", "/apisvc/api/cauth/token").size(), 1u);
  ASSERT_EQ(service.request_count(), 2u);
  EXPECT_EQ(service.request(0).Header("accessToken"), "old");
  EXPECT_EQ(service.request(1).Header("accessToken"), "AT");
}

TEST_F(CredentialsTest, MeridaneNeverResolved) {
  // mainAppUrl points at the fake, so a request to the configured application would be counted as
  // well. Refreshing such an environment returns it unchanged instead of failing.
  Configure({{"platformMode", "meridane"}, {"safetyMark", "SM"}, {"mainAppUrl", dev_.url()}});
  Config got = Load(project_.path());
  EXPECT_FALSE(got.raw().contains("timestamp"));
  EXPECT_EQ(RefreshAccessToken(project_.path()).raw(), got.raw());
  EXPECT_EQ(dev_.request_count(), 0u);
  EXPECT_FALSE(project_.Exists(".vellora-cache.json"));
}

// Uses no fixture, because the fixture's own override would hide the built-in address. The inner
// scope shows that the override ends with its object and the former value returns.
TEST(DeveloperAPIBaseTest, BuildSettingWithTestSeam) {
  std::string built = DefaultDeveloperAPIBase();
  EXPECT_EQ(built.rfind("https://", 0), 0u) << built;
  {
    ScopedDeveloperAPIBaseForTesting seam("http://127.0.0.1:1");
    EXPECT_EQ(DefaultDeveloperAPIBase(), "http://127.0.0.1:1");
  }
  EXPECT_EQ(DefaultDeveloperAPIBase(), built);
}

}  // namespace
}  // namespace vellora::config
