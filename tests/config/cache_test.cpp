/*
 * Tests the cache file that keeps resolved environments and meridane sessions next to a project's
 * configuration. Solvane entries are stored under the safety mark or, without one, the secret key,
 * and meridane sessions under a key derived from the environment; both are served only while
 * fresh. The tests write the configuration and cache directly, or through the writing functions,
 * and then check what loading accepts, what lands on disk and what clearing removes. A fixed clock
 * makes the age limits exact. File mode, leftover files and a write cut short are checked as well,
 * because the file holds credentials.
 */
#include "config/cache.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "base/clock.h"
#include "base/crypto.h"
#include "base/error.h"
#include "base/files.h"
#include "secrets/secrets.h"
#include "config/config.h"
#include "config/credentials.h"
#include "config/internal.h"
#include "config/json_files.h"
#include "jsonx/writer.h"
#include "support/temp_dir.h"

namespace vellora::config {
namespace {

using nlohmann::json;
using test::ReadJSON;
using test::WriteJSON;
using vellora::test::TempDir;
using vellora::test::TempProject;

constexpr int64_t kNow = 1'700'000'000'000;  // milliseconds
constexpr int64_t kMinute = 60'000;

// A three-part token whose payload carries `exp` (seconds).
std::string TokenExpiringAt(const json& exp) {
  // `exp` is taken as JSON so that a case can store it as a number or as text. The last part is no
  // real signature; the tests rely only on the payload being read.
  return "eyJhbGciOiJub25lIn0." + base::Base64URLEncodeForTesting(json({{"exp", exp}}).dump()) + ".sig";
}

// Gives each test its own project and a clock stopped at kNow, so that an age is exactly the
// difference written in the test.
class CacheTest : public ::testing::Test {
 protected:
  // `dev` is active, so entries are looked up under mark-dev until a test switches with Use or
  // rewrites the configuration.
  void SetUp() override {
    WriteJSON(project_, "vellora-cli.config.json",
              {{"use", "dev"},
               {"dev", {{"safetyMark", "mark-dev"}, {"username", "amy"}}},
               {"prod", {{"safetyMark", "mark-prod"}}}});
  }
  // Replaces the whole cache file without going through the code under test, so a test can store
  // entries that code would never write.
  void WriteCache(const json& cache, mode_t mode = 0600) {
    WriteJSON(project_, ".vellora-cache.json", cache, mode);
  }
  // `env` as an entry issued for the environment `name`, which has no address settings.
  static json IssuedTo(json env, const std::string& name = "dev") {
    // The empty address matches the environments in SetUp, which set none. Without this label an
    // entry is refused, whatever its age.
    env["issuedFor"] = {{"environment", name}, {"address", json::object()}};
    return env;
  }

  base::ScopedClockOverride now_{kNow};
  // Resolution that falls through to the developer API gets a loopback address, so a test that
  // misses the cache cannot reach the real service.
  ScopedDeveloperAPIBaseForTesting no_network_{"http://127.0.0.1:9"};
  TempProject project_;
};

TEST_F(CacheTest, FreshnessAtTheEdges) {
  struct Case {
    const char* name;
    json timestamp;
    std::string token;
    bool used;
  };
  // Token expiry is in seconds while timestamps are in milliseconds.
  const int64_t now_s = kNow / 1000;
  // An entry lasts one hour inclusive: 3,600,000 ms old is used, one millisecond more is not. A
  // token must also have more than 300 seconds left: at 300 it is refused, at 301 accepted. An
  // `exp` written as text is honoured, but a timestamp written as text is not. A token whose
  // expiry cannot be read, being opaque, in two parts or badly encoded, is judged by the entry's
  // age alone.
  const std::vector<Case> cases = {
      {"59 minutes old, token has 10 minutes", kNow - 59 * kMinute, TokenExpiringAt(now_s + 600), true},
      {"token expires in 4 minutes", kNow - kMinute, TokenExpiringAt(now_s + 240), false},
      {"token expires exactly at the margin", kNow, TokenExpiringAt(now_s + 300), false},
      {"token expires one second after the margin", kNow, TokenExpiringAt(now_s + 301), true},
      {"exp as a text claim", kNow, TokenExpiringAt(std::to_string(now_s + 10)), false},
      {"exactly one hour old", kNow - 3'600'000, "opaque", true},
      {"one hour and a millisecond old", kNow - 3'600'001, "opaque", false},
      {"stamped in the future", kNow + 10 * kMinute, "opaque", true},
      {"timestamp as a double", static_cast<double>(kNow) - 1.5, "opaque", true},
      {"timestamp as a text", std::to_string(kNow), "opaque", false},
      {"no timestamp", nullptr, "opaque", false},
      {"token without exp used for the hour", kNow - 59 * kMinute,
       "a." + base::Base64URLEncodeForTesting(R"({"sub":"x"})") + ".c", true},
      {"two-part token", kNow, "a.b", true},
      {"payload not base64url", kNow, "a.!!.c", true},
  };
  for (const Case& c : cases) {
    json entry = {{"accessToken", c.token}, {"platformMode", "solvane"}, {"safetyMark", "mark-dev"}};
    // A null in the table means the member is left out, not stored as null.
    if (!c.timestamp.is_null()) entry["timestamp"] = c.timestamp;
    WriteCache({{"mark-dev", IssuedTo(entry)}});
    // The entry's name, environment and address all match, so only the timestamp or the token can
    // decide the outcome.
    auto got = internal::LoadCache(project_.path());
    EXPECT_EQ(got.has_value(), c.used) << c.name;
    if (got) {
      // Compared with the entry before labelling: the issuedFor member is for the cache's own use
      // and must not show up in the settings.
      EXPECT_EQ(got->raw(), entry) << c.name;
    }
  }
}

TEST_F(CacheTest, FreshEntryIsTheWholeEnvironment) {
  // The entry has no username although the file has one. Load must return exactly these members,
  // which shows that nothing from the file is merged in.
  json entry = {{"accessToken", "cached"}, {"apiSvc", "https://cached.example"}, {"timestamp", kNow}};
  WriteCache({{"mark-dev", IssuedTo(entry)},
              {"mark-prod", IssuedTo({{"accessToken", "prod"}, {"timestamp", kNow}}, "prod")}});
  // Edits other than the cache name and the address have no effect while the entry is fresh.
  json root = ReadJSON(project_, "vellora-cli.config.json");
  root["dev"]["username"] = "edited";
  WriteJSON(project_, "vellora-cli.config.json", root);
  EXPECT_EQ(Load(project_.path()).raw(), entry);

  // Switching the environment changes the mark looked up, so the other entry is served from the
  // same cache file.
  Use(project_.path(), "prod");
  EXPECT_EQ(Load(project_.path()).raw()["accessToken"], "prod");
}

TEST_F(CacheTest, EntryNameFromTheFileAsWritten) {
  struct Case {
    const char* name;
    json env;
    bool found;
  };
  // An empty safety mark counts as none and the secret key takes over. A mark inside the encoded
  // VelloraDev block is not looked at, because the name comes from the file as written. An
  // unsupported mode gives no entry here instead of an error, while ClearCacheEntry throws for
  // one.
  const std::vector<Case> cases = {
      {"safety mark", {{"safetyMark", "k"}}, true},
      {"secret key when no safety mark", {{"secretKey", "k"}, {"safetyMark", ""}}, true},
      {"safety mark only inside VelloraDev",
       {{"VelloraDev", base::Base64Encode(R"({"safetyMark":"k"})")}},
       false},
      {"meridane never served", {{"safetyMark", "k"}, {"platformMode", "meridane"}}, false},
      {"unsupported mode", {{"safetyMark", "k"}, {"platformMode", "x"}}, false},
  };
  for (const Case& c : cases) {
    WriteJSON(project_, "vellora-cli.config.json", {{"use", "e"}, {"e", c.env}});
    // Always stored under k and labelled for e, so a miss comes from the configuration alone. It
    // holds no token, which does not stop it from being served.
    WriteCache({{"k", IssuedTo({{"timestamp", kNow}}, "e")}});
    EXPECT_EQ(internal::LoadCache(project_.path()).has_value(), c.found) << c.name;
  }
  project_.Write(".vellora-cache.json", "[1,2]");
  WriteJSON(project_, "vellora-cli.config.json", {{"use", "e"}, {"e", {{"safetyMark", "k"}}}});
  EXPECT_FALSE(internal::LoadCache(project_.path()).has_value()) << "a list is no cache";
}

TEST_F(CacheTest, WritesAreOwnerOnlyAndAtomic) {
  // Content that is not an object cannot be added to; the write below has to replace it.
  project_.Write(".vellora-cache.json", "[\"not an object\"]");
  // This id is above 2^53, the point from which a double can no longer hold each integer, so a
  // round trip through floating point would change its digits.
  const json address = {{"orgId", 123456789012345678}};
  internal::WriteCacheEntry(project_.path(), {{"safetyMark", "mark-dev"}, {"orgId", 123456789012345678}},
                            address);
  EXPECT_EQ(project_.Mode(".vellora-cache.json"), 0600u);
  // The environment name in the label comes from the active environment in the file, and the
  // address is the one passed in.
  EXPECT_EQ(ReadJSON(project_, ".vellora-cache.json"),
            json({{"mark-dev",
                   {{"safetyMark", "mark-dev"},
                    {"orgId", 123456789012345678},
                    {"issuedFor", {{"environment", "dev"}, {"address", address}}}}}}));
  // Looks at the raw text, since a parser could hide a number written in exponent form.
  EXPECT_NE(project_.Read(".vellora-cache.json").find("123456789012345678"), std::string::npos);

  // With no safety mark the secret key names the entry. The size of 2 below shows that the first
  // entry was kept.
  internal::WriteCacheEntry(project_.path(), {{"secretKey", "sk"}}, json::object());
  EXPECT_EQ(ReadJSON(project_, ".vellora-cache.json").size(), 2u);
  EXPECT_EQ((std::vector<std::string>{".vellora-cache.json", "vellora-cli.config.json"}), project_.Names())
      << "temporary file left behind";

  internal::WriteCacheEntry(project_.path(), {{"username", "no name"}}, json::object());
  EXPECT_EQ(ReadJSON(project_, ".vellora-cache.json").size(), 2u) << "an entry without a name is not written";

  // What was resolved from the legacy block alone is no environment of the file's.
  WriteJSON(project_, "vellora-cli.config.json", {{"use", "gone"}});
  internal::WriteCacheEntry(project_.path(), {{"safetyMark", "legacy"}}, json::object());
  EXPECT_FALSE(ReadJSON(project_, ".vellora-cache.json").contains("legacy"));
}

// Environments sharing a safety mark (the scaffold's placeholder left in each) and environments
// pointed elsewhere since: an entry serves the environment and address it was issued for only.
TEST_F(CacheTest, EntryServesOnlyTheEnvironmentAndAddressItWasIssuedFor) {
  // The two environments differ only in baseUrl, so the shared mark alone would let one be served
  // the other's token.
  const json dev = {{"safetyMark", "SM"}, {"baseUrl", "https://dev.example"}, {"username", "amy"}};
  const json test = {{"safetyMark", "SM"}, {"baseUrl", "https://test.example"}, {"username", "amy"}};
  // The file's settings plus what resolution adds: service addresses derived from baseUrl, a token
  // and the time.
  json resolved = dev;
  resolved.update({{"apiSvc", "https://dev.example/apisvc"},
                   {"setupSvc", "https://dev.example/setup"},
                   {"accessToken", "dev-token"},
                   {"timestamp", kNow}});
  // The configuration of dev and test, and dev's entry as resolution writes it.
  auto start = [&] {
    WriteJSON(project_, "vellora-cli.config.json", {{"use", "dev"}, {"dev", dev}, {"test", test}});
    // One case writes package.json; left behind, its legacy block would change the address
    // settings of the cases after it.
    base::RemoveAll(project_.Path("package.json"));
    base::RemoveAll(project_.Path(".vellora-cache.json"));
    // The label is computed from the settings as written in the file, not from the resolved ones,
    // so the addresses that resolution added are not part of it.
    internal::WriteCacheEntry(project_.path(), resolved, internal::AddressSettings(dev));
  };
  struct Case {
    const char* name;
    // A patch merges into nested objects: {"dev": {"username": "bob"}} changes that one member and
    // keeps the mark and baseUrl of `dev`.
    json config_patch;  // merged into the configuration after the entry was written
    json package;       // package.json, when not null
    bool used;
  };
  const std::string other_addresses =
      base::Base64Encode(R"({"apiSvc":"https://o.example/a","setupSvc":"https://o.example/s"})");
  // Only the environment name and the address settings matter. Editing the username keeps the
  // entry, while a copy of the same settings under another name loses it. An address or tenant id
  // counts wherever it comes from: the environment itself, its VelloraDev block or the legacy
  // block in package.json.
  const std::vector<Case> cases = {
      {"the environment it was issued for", json::object(), nullptr, true},
      {"another setting edited", {{"dev", {{"username", "bob"}}}}, nullptr, true},
      {"another environment with the same mark", {{"use", "test"}}, nullptr, false},
      {"the same settings under another name", {{"use", "copy"}, {"copy", dev}}, nullptr, false},
      {"baseUrl changed", {{"dev", {{"baseUrl", "https://other.example"}}}}, nullptr, false},
      {"service addresses written in",
       {{"dev", {{"apiSvc", "https://o.example/a"}, {"setupSvc", "https://o.example/s"}}}},
       nullptr,
       false},
      {"setup prefix changed", {{"dev", {{"setupSvcPrefix", "/admin"}}}}, nullptr, false},
      {"tenant id added", {{"dev", {{"orgId", "42"}}}}, nullptr, false},
      {"VelloraDev block names other addresses",
       {{"dev", {{"VelloraDev", other_addresses}}}},
       nullptr,
       false},
      {"legacy block fills a tenant id", json::object(), {{"devConsoleConfig", {{"orgId", "42"}}}}, false},
  };
  for (const Case& c : cases) {
    start();
    json root = ReadJSON(project_, "vellora-cli.config.json");
    // Applied after start() has written the entry, so the label still describes the configuration
    // before the change.
    root.merge_patch(c.config_patch);
    WriteJSON(project_, "vellora-cli.config.json", root);
    if (!c.package.is_null()) WriteJSON(project_, "package.json", c.package);
    auto got = internal::LoadCache(project_.path());
    EXPECT_EQ(got.has_value(), c.used) << c.name;
    if (got) {
      EXPECT_EQ(got->raw(), resolved) << c.name << ": served as it was resolved";
    }
  }

  // An entry of an older file does not say whom it was issued for: any environment sharing the
  // mark could have written it.
  start();
  // The same entry that is served in the first case, only without its label.
  WriteCache({{"SM", resolved}});
  EXPECT_FALSE(internal::LoadCache(project_.path()).has_value());

  // The label says whom an entry was issued for, its own members where its token goes: one whose
  // addresses name another server (copied or planted) is never used, nor one relabelled for
  // another environment.
  for (const char* key : {"baseUrl", "apiSvc", "setupSvc", "classPublishUrl", "devSvcDispatch"}) {
    // Starts over for each key, so that exactly one address is wrong at a time and each must be
    // caught by itself.
    start();
    json cache = ReadJSON(project_, ".vellora-cache.json");
    // The label stays correct and only the entry's own member changes. classPublishUrl and
    // devSvcDispatch are not in the resolved entry, so for them this adds a member, which must be
    // refused too.
    cache["SM"][key] = "https://elsewhere.example/x";
    WriteCache(cache);
    EXPECT_FALSE(internal::LoadCache(project_.path()).has_value()) << key;
  }
  start();
  json relabelled = ReadJSON(project_, ".vellora-cache.json");
  // Now the label fits `test` in full, name and address, but the entry's own baseUrl is still that
  // of `dev`. The mismatch inside the entry is what must stop it.
  relabelled["SM"]["issuedFor"] = {{"environment", "test"}, {"address", internal::AddressSettings(test)}};
  WriteCache(relabelled);
  WriteJSON(project_, "vellora-cli.config.json", {{"use", "test"}, {"dev", dev}, {"test", test}});
  EXPECT_FALSE(internal::LoadCache(project_.path()).has_value()) << "dev's entry relabelled for test";
}

// Lowers the largest file this process may write, as a full disk would stop a write half-way.
class ScopedFileSizeLimit {
 public:
  // The signal is ignored before the limit is lowered. By default SIGXFSZ ends the process;
  // ignored, the write past the limit fails with an error that the code under test can report.
  explicit ScopedFileSizeLimit(rlim_t bytes) : previous_signal_(std::signal(SIGXFSZ, SIG_IGN)) {
    ::getrlimit(RLIMIT_FSIZE, &previous_);
    rlimit lowered = previous_;
    // Only the soft limit is lowered. The hard limit stays, so the destructor may raise the soft
    // one again without privileges.
    lowered.rlim_cur = bytes;
    ::setrlimit(RLIMIT_FSIZE, &lowered);
  }
  // Undone in reverse order: the limit goes back first, so no write can meet the low limit with
  // the default signal action in force.
  ~ScopedFileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &previous_);
    std::signal(SIGXFSZ, previous_signal_);
  }

 private:
  rlimit previous_{};
  void (*previous_signal_)(int);
};

TEST_F(CacheTest, AWriteCutShortLeavesTheOldCacheWhole) {
  WriteCache({{"mark-dev", {{"accessToken", "old"}}}, {"mark-prod", {{"accessToken", "kept"}}}});
  const std::string before = project_.Read(".vellora-cache.json");
  // The note alone is 64 KiB, far over the 4096 bytes allowed below, so the write is sure to break
  // off part-way.
  json large = {{"safetyMark", "mark-dev"}, {"note", std::string(64 * 1024, 'x')}};
  {
    // Kept to this block because the limit holds for the whole process, including files the test
    // itself writes later.
    ScopedFileSizeLimit limit(4096);
    EXPECT_THROW(internal::WriteCacheEntry(project_.path(), large, json::object()), Error);
  }
  // Both entries must survive byte for byte, the one being replaced as well as the unrelated one.
  EXPECT_EQ(project_.Read(".vellora-cache.json"), before);
  EXPECT_EQ(project_.Mode(".vellora-cache.json"), 0600u);
  EXPECT_EQ((std::vector<std::string>{".vellora-cache.json", "vellora-cli.config.json"}), project_.Names())
      << "temporary file left behind";
}

TEST_F(CacheTest, ClearCacheEntry) {
  // These entries have no label or timestamp: clearing goes by name alone and does not ask whether
  // an entry could be served.
  WriteCache({{"mark-dev", {{"a", 1}}}, {"mark-prod", {{"b", 2}}}});
  ClearCacheEntry(project_.path());
  // Only the active environment's entry goes; the others are written back and the file keeps its
  // owner-only mode.
  EXPECT_EQ(ReadJSON(project_, ".vellora-cache.json"), json({{"mark-prod", {{"b", 2}}}}));
  EXPECT_EQ(project_.Mode(".vellora-cache.json"), 0600u);

  Use(project_.path(), "prod");
  ClearCacheEntry(project_.path());
  EXPECT_FALSE(project_.Exists(".vellora-cache.json")) << "the last entry takes the file with it";
  ClearCacheEntry(project_.path());  // no file: no error

  // No cache name in the file: the whole cache goes, other environments' entries included.
  WriteCache({{"mark-prod", {{"b", 2}}}});
  WriteJSON(project_, "vellora-cli.config.json", {{"use", "x"}, {"x", {{"username", "amy"}}}});
  ClearCacheEntry(project_.path());
  EXPECT_FALSE(project_.Exists(".vellora-cache.json"));

  // An unsupported mode makes clearing throw. The file must not be touched before that, or the
  // user would lose entries to a failed command.
  WriteJSON(project_, "vellora-cli.config.json", {{"use", "x"}, {"x", {{"platformMode", "bad"}}}});
  WriteCache({{"k", 1}});
  EXPECT_THROW(ClearCacheEntry(project_.path()), Error);
  EXPECT_TRUE(project_.Exists(".vellora-cache.json")) << "a failure changes nothing";
}

// Builds a configuration with a single active meridane environment. The three arguments are the
// parts of the session key that the next test varies.
json MeridaneConfig(const std::string& env_name, const std::string& url, const std::string& user) {
  return {{"use", env_name},
          {env_name, {{"platformMode", "meridane"}, {"mainAppUrl", url}, {"auth", {{"username", user}}}}}};
}

TEST_F(CacheTest, MeridaneSessionKey) {
  // Goes through the file each time, as the key is worked out from the project's active
  // environment.
  auto key = [&](const json& config) {
    WriteJSON(project_, "vellora-cli.config.json", config);
    return internal::ActiveCacheKey(project_.path());
  };
  std::string plain = key(MeridaneConfig("m", "https://main.example/app", "amy"));
  // The key is the prefix plus a hash of environment name, mode, normalized address and username,
  // joined with bars. Changing the order or the separator would orphan sessions already saved.
  EXPECT_EQ(plain, "meridane:" + base::Sha256Hex("m|meridane|https://main.example/app|amy"));
  // Blanks around the values, the case of scheme, host and username, and a trailing slash do not
  // count, so such edits keep the session.
  EXPECT_EQ(key(MeridaneConfig("m", " HTTPS://Main.Example/app/ ", " AMY ")), plain);
  EXPECT_NE(key(MeridaneConfig("n", "https://main.example/app", "amy")), plain);
  EXPECT_NE(key(MeridaneConfig("m", "https://main.example/app", "bob")), plain);
  // An active name with no environment behind it gives an empty key, not an error.
  EXPECT_EQ(key({{"use", "nowhere"}}), "");
}

TEST_F(CacheTest, NormalizedMeridaneBase) {
  struct Case {
    const char* in;
    const char* want;
  };
  // User and password, query, fragment and trailing slashes are dropped, and scheme and host are
  // lowered, while the port and the case of the path stay: /App/ becomes /App. Text without a
  // scheme only loses its slash, and a blank inside the path becomes %20.
  const std::vector<Case> cases = {
      {" https://User:pw@Main.EXAMPLE:8443/App/?q=1#f ", "https://main.example:8443/App"},
      {"http://h//", "http://h"},
      {"main.example/", "main.example"},
      {"https://h/a b", "https://h/a%20b"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(internal::NormalizedMeridaneBase(c.in), c.want) << c.in;
}

TEST_F(CacheTest, MeridaneSessions) {
  try {
    // The configuration from SetUp names no mode and so counts as solvane; a session must be
    // refused there.
    SaveMeridaneSession(project_.path(), "b", "t", json::object());
    ADD_FAILURE() << "saved in a solvane project";
  } catch (const Error& e) {
    EXPECT_STREQ(e.what(), "cannot save meridane session for a non-meridane active environment");
  }
  WriteJSON(project_, "vellora-cli.config.json", MeridaneConfig("m", "https://main.example", "amy"));
  try {
    SaveMeridaneSession(project_.path(), "  ", "t", json::object());
    ADD_FAILURE() << "blank binding saved";
  } catch (const Error& e) {
    EXPECT_STREQ(e.what(), "cannot cache an empty meridane binding");
  }
  // Neither refused call may have left a session behind.
  EXPECT_FALSE(LoadMeridaneSession(project_.path()).found);

  SaveMeridaneSession(project_.path(), "bind", "", {{"name", "Amy"}});
  EXPECT_EQ(project_.Mode(".vellora-cache.json"), 0600u);
  json stored = ReadJSON(project_, ".vellora-cache.json");
  ASSERT_EQ(stored.size(), 1u);
  // The empty token is left out of the stored entry instead of being saved as an empty text, and
  // savedAt is the fixed clock's time in milliseconds.
  EXPECT_EQ(stored.begin().value(),
            json({{"binding", "bind"}, {"savedAt", kNow}, {"userInfo", {{"name", "Amy"}}}}));

  MeridaneSession s = LoadMeridaneSession(project_.path());
  EXPECT_TRUE(s.found);
  EXPECT_EQ(s.binding, "bind");
  // A session taken from the cache is a credential like a fresh login's.
  SaveMeridaneSession(project_.path(), "cached-binding-01", "cached-token-02", json::object());
  // Saving may already have registered the two values for redaction. Forgetting them first means
  // that the redaction below can only come from loading.
  secrets::Forget();
  ASSERT_TRUE(LoadMeridaneSession(project_.path()).found);
  EXPECT_EQ(secrets::ServerText("b=cached-binding-01 t=cached-token-02"), "b=<redacted> t=<redacted>");
  secrets::Forget();
  // Puts the first session back, so that the next check finds a valid session that is merely too
  // old.
  SaveMeridaneSession(project_.path(), "bind", "", {{"name", "Amy"}});
  EXPECT_EQ(s.saved_at, kNow);
  EXPECT_EQ(s.user_info, json({{"name", "Amy"}}));
  {
    // One millisecond over the hour, the same limit that cached environments have.
    base::ScopedClockOverride later(kNow + 3'600'001);
    EXPECT_FALSE(LoadMeridaneSession(project_.path()).found) << "stale session served";
  }
  // Saved just now, but its token has 100 seconds left, inside the 300-second margin, so age alone
  // does not make a session usable.
  SaveMeridaneSession(project_.path(), "bind", TokenExpiringAt(kNow / 1000 + 100), json::object());
  EXPECT_FALSE(LoadMeridaneSession(project_.path()).found) << "session with an expiring token served";

  std::string key = internal::ActiveCacheKey(project_.path());
  WriteCache({{key, {{"binding", "b"}, {"savedAt", "1"}}}});
  EXPECT_FALSE(LoadMeridaneSession(project_.path()).found) << "malformed savedAt accepted";
  // The time is a whole number however it is written; one with a fraction is no time.
  for (const char* saved_at : {"1700000000000.0", "1.7e12"}) {
    // Written as raw text because the spelling of the number is what is tested; building it
    // through the JSON library would not keep it.
    project_.Write(".vellora-cache.json", R"({")" + key + R"(":{"binding":"b","savedAt":)" + saved_at + "}}",
                   0600);
    EXPECT_EQ(LoadMeridaneSession(project_.path()).saved_at, kNow) << saved_at;
  }
  project_.Write(".vellora-cache.json", R"({")" + key + R"(":{"binding":"b","savedAt":1700000000000.5}})",
                 0600);
  EXPECT_FALSE(LoadMeridaneSession(project_.path()).found) << "savedAt with a fraction accepted";

  // In a meridane project the entry is found by its session key, and as it is the only one left,
  // the file goes too.
  ClearCacheEntry(project_.path());
  EXPECT_FALSE(project_.Exists(".vellora-cache.json"));
}

}  // namespace
}  // namespace vellora::config
