/*
 * Checks how a client gets a session for a project: a cached one is used once the distributor
 * confirms its binding, otherwise the client logs in and stores the new one. The tests set up the
 * project's config, its cache entry and the fake server's answers, then read the calls back
 * through Services and the stored session through LoadMeridaneSession. The config has to be in
 * place before the cache is used, because the cache key is made from the active environment, its
 * address and its user.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>

#include "base/crypto.h"
#include "config/cache.h"
#include "config/config.h"
#include "meridane/client.h"
#include "support/env_guard.h"
#include "support/fake_server.h"
#include "support/temp_dir.h"

namespace vellora::test {
namespace {

using nlohmann::json;

constexpr const char* kSessionDistributor = "/distributor.action";
// Holds one key, "name", that the cache leaves out, and a numeric orgid, so the tests can see both
// the selection and that value types survive storage.
const char* const kLoginAnswer =
    R"({"result":true,"returnCode":"1","binding":"NEW","token":"NT","userInfo":)"
    R"({"userId":"U1","orgid":7,"roleId":"R","language":"en","dbType":"pg","name":"Amy","profileid":"P"}})";

// A meridane project whose main application is a fake, with the credential cache it keeps.
class MeridaneSessionTest : public ::testing::Test {
 protected:
  // The body runs after all members are built, so the fake server's address is already known when
  // it goes into the config.
  MeridaneSessionTest() {
    project_.WriteConfig(json({{"use", "prod"},
                               {"prod",
                                {{"platformMode", "meridane"},
                                 {"mainAppUrl", app_.url()},
                                 {"auth", {{"username", "amy"}, {"password", "pw"}}}}}})
                             .dump());
  }

  // Reads the config file again on each call, so a test that rewrites it gets the new values.
  config::Config Settings() const { return config::Load(project_.path()); }
  meridane::Client Client() const { return meridane::NewWithHTTPClient(app_.url()); }
  // Lists the serviceName of the recorded requests in the order they came, which shows whether a
  // session was checked, newly made, or both.
  std::vector<std::string> Services() const {
    std::vector<std::string> out;
    for (const RecordedRequest& r : app_.requests()) {
      for (const auto& [k, v] : r.FormParams()) {
        if (k == "serviceName") out.push_back(v);
      }
    }
    return out;
  }

  EnvGuard env_{{"HTTP_PROXY", std::nullopt}, {"http_proxy", std::nullopt}};
  FakeServer app_;
  TempProject project_;
};

TEST_F(MeridaneSessionTest, LogsInAndCachesTheUserInfoSubset) {
  app_.On("POST", kSessionDistributor, FakeResponse::Json(kLoginAnswer));
  // Nothing is cached yet, so no validity request is made and the login is the single call.
  meridane::Session s = Client().AcquireSession(project_.path(), Settings());
  EXPECT_EQ(s.binding, "NEW");
  EXPECT_EQ(s.return_code, "1");
  EXPECT_EQ(s.user_info["name"], "Amy") << "the caller gets the whole userInfo";
  EXPECT_EQ(Services(), std::vector<std::string>{"clogin"});

  config::MeridaneSession cached = config::LoadMeridaneSession(project_.path());
  ASSERT_TRUE(cached.found);
  EXPECT_EQ(cached.binding, "NEW");
  EXPECT_EQ(cached.token, "NT");
  EXPECT_EQ(
      cached.user_info,
      json::parse(R"({"userId":"U1","orgid":7,"roleId":"R","language":"en","dbType":"pg","profileid":"P"})"));
  // The file holds a binding and a token, so its owner alone may read or write it.
  EXPECT_EQ(project_.Mode(".vellora-cache.json"), 0600u);
}

TEST_F(MeridaneSessionTest, ReusesAValidCachedSession) {
  // Values unlike those in the login answer show which source the session came from.
  config::SaveMeridaneSession(project_.path(), "OLD", "OT", json{{"userId", "U0"}});
  app_.On("POST", kSessionDistributor, FakeResponse::Json(R"({"result":true,"data":{"isValid":true}})"));
  meridane::Session s = Client().AcquireSession(project_.path(), Settings());
  EXPECT_EQ(s.binding, "OLD");
  EXPECT_EQ(s.token, "OT");
  // No login took place and the cache supplies no return code, so it stays empty.
  EXPECT_EQ(s.return_code, "");
  EXPECT_EQ(s.user_info, json({{"userId", "U0"}}));
  EXPECT_EQ(Services(), std::vector<std::string>{"isValidWithBinding"});
  // The fields are sorted by name, so "binding" comes before "serviceName".
  EXPECT_EQ(app_.request(0).FormParams()[0].second, "OLD");
}

TEST_F(MeridaneSessionTest, ReplacesACachedSessionThatIsNoLongerAccepted) {
  struct Case {
    std::string name;
    FakeResponse validity;
  };
  // In turn: an answer read as not valid, one that makes IsValid throw a rejection, and a plain
  // HTTP failure. None of them reaches the caller; each leads to a new login.
  const std::vector<Case> cases = {
      {"isValid as text", FakeResponse::Json(R"({"result":true,"data":{"isValid":"true"}})")},
      {"rejected", FakeResponse::Json(R"({"returnCode":-2})")},
      {"server error", FakeResponse::Json("{}", 503)},
  };
  for (const Case& c : cases) {
    // The previous round left NEW in the cache, so OLD is stored again, and the recorded requests
    // are cleared so that Services shows this round alone.
    config::SaveMeridaneSession(project_.path(), "OLD", "OT", json::object());
    app_.ClearRoutes();
    app_.ClearRequests();
    app_.Enqueue("POST", kSessionDistributor, c.validity);
    app_.Enqueue("POST", kSessionDistributor, FakeResponse::Json(kLoginAnswer));
    EXPECT_EQ(Client().AcquireSession(project_.path(), Settings()).binding, "NEW") << c.name;
    EXPECT_EQ(Services(), (std::vector<std::string>{"isValidWithBinding", "clogin"})) << c.name;
    EXPECT_EQ(config::LoadMeridaneSession(project_.path()).binding, "NEW") << c.name;
  }
}

TEST_F(MeridaneSessionTest, AFailedReloginLeavesNoStaleEntry) {
  config::SaveMeridaneSession(project_.path(), "OLD", "OT", json::object());
  // The first answer turns down the cached binding, the second refuses the login that follows.
  app_.Enqueue("POST", kSessionDistributor,
               FakeResponse::Json(R"({"result":true,"data":{"isValid":false}})"));
  app_.Enqueue("POST", kSessionDistributor,
               FakeResponse::Json(R"({"returnCode":10054,"msg":"second factor"})"));
  try {
    Client().AcquireSession(project_.path(), Settings());
    // Without this the test would pass when nothing is thrown.
    ADD_FAILURE() << "the login should fail";
  } catch (const std::exception& e) {
    EXPECT_STREQ(e.what(), "meridane login failed [AUTH_MFA_REQUIRED/10054]: second factor");
  }
  // The old entry must be gone although nothing replaced it, or the next call would load a binding
  // already turned down.
  EXPECT_FALSE(config::LoadMeridaneSession(project_.path()).found);
}

TEST_F(MeridaneSessionTest, ActionSessionAlwaysLogsIn) {
  config::SaveMeridaneSession(project_.path(), "OLD", "OT", json::object());
  app_.On("POST", kSessionDistributor, FakeResponse::Json(kLoginAnswer));
  // A cached session exists but is not even checked: the one call is clogin, and its result
  // replaces the stored entry.
  EXPECT_EQ(Client().AcquireActionSession(project_.path(), Settings()).binding, "NEW");
  EXPECT_EQ(Services(), std::vector<std::string>{"clogin"});
  EXPECT_EQ(config::LoadMeridaneSession(project_.path()).binding, "NEW");
}

// The session is stored under a key hashed from the main-app address with its host and port as
// written (the address's host and port part): an empty port keeps its ":", an unbracketed
// IPv6-looking host stays so.
TEST_F(MeridaneSessionTest, SessionKeyTakesTheHostAsWritten) {
  struct Case {
    const char* address;
    const char* base;  // the normalised address the key is hashed from
  };
  const std::vector<Case> cases = {
      {"http://Main.Example:/app/", "http://main.example:/app"},
      {" http://[FE80::1]:/ ", "http://[fe80::1]:"},
      {"http://2b01:e34::edac:8080/x", "http://2b01:e34::edac:8080/x"},
  };
  for (const Case& c : cases) {
    project_.WriteConfig(json({{"use", "prod"},
                               {"prod",
                                {{"platformMode", "meridane"},
                                 {"mainAppUrl", c.address},
                                 {"auth", {{"username", " Amy "}, {"password", "pw"}}}}}})
                             .dump());
    config::SaveMeridaneSession(project_.path(), "B", "", json::object());
    json stored = json::parse(project_.Read(".vellora-cache.json"));
    std::string want = "meridane:" + base::Sha256Hex(std::string("prod|meridane|") + c.base + "|amy");
    EXPECT_TRUE(stored.contains(want)) << c.address << ": " << stored.dump();
    // Loading has to work out the same key from the config, or the entry just saved would not be
    // found.
    EXPECT_EQ(config::LoadMeridaneSession(project_.path()).binding, "B") << c.address;
    config::ClearCacheEntry(project_.path());
  }
}

TEST_F(MeridaneSessionTest, AStoreFailureFailsTheLogin) {
  // The project's active environment is solvane: the session has nowhere to go.
  project_.WriteConfig(R"({"use":"dev","dev":{"platformMode":"solvane"}})");
  app_.On("POST", kSessionDistributor, FakeResponse::Json(kLoginAnswer));
  // Credentials are passed in directly so that the login itself succeeds. The store goes by the
  // project's own config, so the failure comes from that step.
  config::Config settings(nlohmann::json{{"username", "amy"}, {"password", "pw"}});
  try {
    Client().AcquireSession(project_.path(), settings);
    ADD_FAILURE() << "the store should fail";
  } catch (const std::exception& e) {
    EXPECT_STREQ(
        e.what(),
        "meridane session cache failed: cannot save meridane session for a non-meridane active environment");
  }
  EXPECT_FALSE(project_.Exists(".vellora-cache.json"));
}

}  // namespace
}  // namespace vellora::test
