/*
 * Checks that settings are read from a JSON environment by key, with the right defaults and text
 * conversions. A table of rows pairs a place in the JSON with a Settings member, and the helpers
 * build an environment for a row and read its field back. One test fills a single place at a time,
 * another fills them together to show that fields do not take each other's keys. The rest cover
 * malformed blocks, the platform mode and the Config object that holds the settings.
 */
#include "config/settings.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "config/config.h"

namespace vellora::config {
namespace {

using nlohmann::json;

// Every setting, written out independently of the reading table: a misspelt key, a field read
// from the wrong block or a wrong default fails the cases below.
struct Row {
  const char* block;  // "" = the environment itself
  const char* key;
  // A pointer to member, so one loop can read whichever field the row names through `.*`.
  Text Settings::*field;
  const char* default_text;
  bool as_double = false;  // integers in floating-point form
};

// Built on the first call and shared afterwards. A new setting needs a row here to be covered by
// the table-driven tests below.
const std::vector<Row>& Rows() {
  static const std::vector<Row> rows = {
      {"", "platformMode", &Settings::platform_mode, "solvane"},
      {"", "executionMode", &Settings::execution_mode, ""},
      {"", "version", &Settings::version, ""},
      {"", "baseUrl", &Settings::base_url, ""},
      {"", "apiSvc", &Settings::api_svc, ""},
      {"", "apisvc", &Settings::api_svc_lowercase, ""},
      {"", "setupSvc", &Settings::setup_svc, ""},
      {"", "apiSvcPrefix", &Settings::api_svc_prefix, "/apisvc"},
      {"", "setupSvcPrefix", &Settings::setup_svc_prefix, "/setup"},
      {"", "devSvcDispatch", &Settings::dev_svc_dispatch, "/devconsole"},
      {"", "classPublishUrl", &Settings::class_publish_url, ""},
      {"", "accessToken", &Settings::access_token, ""},
      {"", "pluginToken", &Settings::plugin_token, ""},
      {"", "secretKey", &Settings::secret_key, ""},
      {"", "openSecretKey", &Settings::open_secret_key, ""},
      {"", "safetyMark", &Settings::safety_mark, ""},
      {"", "clientId", &Settings::client_id, ""},
      {"", "orgId", &Settings::org_id, ""},
      {"", "VelloraDev", &Settings::vellora_dev, ""},
      {"", "mainAppUrl", &Settings::main_app_url, ""},
      {"", "username", &Settings::username, ""},
      {"", "password", &Settings::password, ""},
      {"", "language", &Settings::language, "zh"},
      {"endpoints", "mainAppUrl", &Settings::endpoints_main_app_url, ""},
      {"auth", "username", &Settings::auth_username, ""},
      {"auth", "password", &Settings::auth_password, ""},
      {"auth", "language", &Settings::auth_language, ""},
      {"", "metadataServiceUrl", &Settings::metadata_service_url, ""},
      {"", "metadata_service_url", &Settings::metadata_service_url_underscored, ""},
      {"", "metadataService.url", &Settings::metadata_service_url_dotted, ""},
      {"", "metadataServiceAccessToken", &Settings::metadata_service_access_token, ""},
      {"", "token", &Settings::token, ""},
      {"metadataService", "url", &Settings::metadata_service_block_url, ""},
      {"metadataService", "accessToken", &Settings::metadata_service_block_access_token, ""},
      {"metadataService", "token", &Settings::metadata_service_block_token, ""},
      {"", "setupSvcVersion", &Settings::setup_svc_version, "", true},
      {"", "setup_svc_version", &Settings::setup_svc_version_underscored, "", true},
      {"", "setupSvc.version", &Settings::setup_svc_version_dotted, "", true},
      {"setupSvc", "version", &Settings::setup_svc_block_version, "", true},
      {"", "metadataServiceVersion", &Settings::metadata_service_version, "", true},
      {"", "metadata_service_version", &Settings::metadata_service_version_underscored, "", true},
      {"", "metadataService.version", &Settings::metadata_service_version_dotted, "", true},
      {"metadataService", "version", &Settings::metadata_service_block_version, "", true},
  };
  return rows;
}

// An environment holding `value` at the row's place, and nothing else.
json Holding(const Row& row, const json& value) {
  // An empty block name puts the key at the top level. Otherwise the key goes one level down:
  // block "auth" with key "username" gives {"auth": {"username": value}}.
  if (*row.block == '\0') return json{{row.key, value}};
  return json{{row.block, {{row.key, value}}}};
}

// The row's field as read from `env`.
Text Read(const Row& row, const json& env) { return Settings::From(env).*row.field; }

// Labels a row for failure messages, such as "auth.username" or just "language".
// FieldsReadOnlyTheirOwnKey also uses it as the value stored under the key.
std::string Where(const Row& row) { return std::string(row.block) + (*row.block ? "." : "") + row.key; }

TEST(SettingsTest, EachFieldReadsItsKeyWithItsDefault) {
  struct Case {
    const char* name;
    json value;
    // These fields separate four views of one input: `value` is the text as given, Trimmed() drops
    // the outer spaces, IsSet() asks whether anything is left after trimming, and Usable() also
    // turns "<nil>" into an empty text.
    std::string want_value;
    std::string want_trimmed;
    bool want_set;
    std::string want_usable;
    // OrDefault() and TrimmedOrDefault(); nullptr = the row's default.
    const char* want_or_default;
    const char* want_trimmed_or_default;
  };
  // The two default readings differ for blank text. With "  ", OrDefault() returns the two spaces
  // because the value is not empty, while TrimmedOrDefault() finds nothing left and returns the
  // row's default. Null, objects and lists read like a missing key, but booleans and floats become
  // text.
  const std::vector<Case> cases = {
      {"text kept untrimmed", " a b ", " a b ", "a b", true, "a b", " a b ", "a b"},
      {"blank is given but not set", "  ", "  ", "", false, "", "  ", nullptr},
      {"empty", "", "", "", false, "", nullptr, nullptr},
      {"null", nullptr, "", "", false, "", nullptr, nullptr},
      {"<nil> is set but not usable", " <nil> ", " <nil> ", "<nil>", true, "", " <nil> ", "<nil>"},
      {"boolean", true, "true", "true", true, "true", "true", "true"},
      {"float", 2.5, "2.5", "2.5", true, "2.5", "2.5", "2.5"},
      {"object is absent", json{{"a", "b"}}, "", "", false, "", nullptr, nullptr},
      {"list is absent", json::array({"a"}), "", "", false, "", nullptr, nullptr},
  };
  for (const Row& row : Rows()) {
    // A missing key leaves `value` empty. The default appears only through OrDefault(), so callers
    // can still tell a given text from a default one.
    const Text absent = Read(row, json::object());
    EXPECT_EQ(absent.value, "") << Where(row);
    EXPECT_EQ(absent.OrDefault(), row.default_text) << Where(row);
    for (const Case& c : cases) {
      const Text got = Read(row, Holding(row, c.value));
      const std::string at = Where(row) + ": " + c.name;
      EXPECT_EQ(got.value, c.want_value) << at;
      EXPECT_EQ(got.IsSet(), c.want_set) << at;
      EXPECT_EQ(got.Trimmed(), c.want_trimmed) << at;
      EXPECT_EQ(got.Usable(), c.want_usable) << at;
      // A nullptr expectation stands for this row's own default: "zh" for language, "/setup" for
      // setupSvcPrefix and an empty text for many others.
      EXPECT_EQ(got.OrDefault(), c.want_or_default ? c.want_or_default : row.default_text) << at;
      EXPECT_EQ(got.TrimmedOrDefault(),
                c.want_trimmed_or_default ? c.want_trimmed_or_default : row.default_text)
          << at;
    }
    // Integers keep their digits, except the versions, which read as the platform's client printed them.
    const Text number = Read(row, Holding(row, 1234567));
    // In floating-point form 1234567 turns into "1.234567e+06", with the exponent written in at
    // least two digits.
    EXPECT_EQ(number.value, row.as_double ? "1.234567e+06" : "1234567") << Where(row);
    const Text big = Read(row, Holding(row, 123456789012345678));
    // This number is above 2^53, where a double can no longer hold every integer. Doubles are 16
    // apart here, so 123456789012345678 becomes 123456789012345680 and prints as
    // 1.2345678901234568e+17. The other rows must keep all 18 digits, which shows that they do not
    // pass through a double.
    EXPECT_EQ(big.value, row.as_double ? "1.2345678901234568e+17" : "123456789012345678") << Where(row);
  }
}

TEST(SettingsTest, FieldsReadOnlyTheirOwnKey) {
  // Every key set at once to a text naming it: each field must hold its own. A key that also
  // names a block (setupSvc) is a text or a block, never both: the block wins here.
  auto names_block = [](const Row& row) {
    // True for a top-level key that is also the block of some other row. In the present table that
    // is setupSvc, because of the row for its version.
    for (const Row& other : Rows()) {
      if (*row.block == '\0' && std::string(other.block) == row.key) return true;
    }
    return false;
  };
  json env = json::object();
  for (const Row& row : Rows()) {
    // Storing a text under setupSvc first would make the later write of its version member throw,
    // since a JSON string cannot be indexed by key.
    if (names_block(row)) continue;
    // Indexing a missing block creates it as null, and the assignment below turns that null into
    // an object. Later rows of the same block add to it.
    json& target = *row.block ? env[row.block] : env;
    target[row.key] = Where(row);
  }
  const Settings settings = Settings::From(env);
  for (const Row& row : Rows()) {
    // The setupSvc field must be empty here: its key holds an object, and an object reads as
    // absent text.
    EXPECT_EQ((settings.*row.field).value, names_block(row) ? "" : Where(row)) << Where(row);
  }
}

TEST(SettingsTest, BlocksThatAreNoObjectHoldNothing) {
  // The list holds an object with a "url" member, so this also shows that the reader does not look
  // inside a list for the block's keys.
  for (const json& block : {json("text"), json(7), json::array({json{{"url", "u"}}}), json()}) {
    const Settings settings = Settings::From(json{{"metadataService", block}, {"auth", block}});
    EXPECT_EQ(settings.metadata_service_block_url.value, "") << block.dump();
    EXPECT_EQ(settings.auth_username.value, "") << block.dump();
  }
  // The environment itself may be null, a text or a list. Reading it must yield empty fields
  // rather than throw.
  for (const json& env : {json(), json("x"), json::array()}) {
    EXPECT_EQ(Settings::From(env).access_token.value, "") << env.dump();
  }
}

TEST(SettingsTest, IsMeridane) {
  struct Case {
    json mode;
    bool want;
  };
  // The mode is compared without regard to case or outer spaces. Empty, null and object values are
  // false, in line with the default "solvane" for this key.
  const std::vector<Case> cases = {
      {" MeriDane ", true}, {"meridane", true}, {"solvane", false},      {"", false},
      {nullptr, false},     {"other", false},   {json::object(), false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Settings::From(json{{"platformMode", c.mode}}).IsMeridane(), c.want) << c.mode.dump();
  }
}

TEST(SettingsTest, ConfigReadsItsSettingsOnceFromTheObjectItKeeps) {
  const json env = {{"accessToken", "AT"}, {"extra", {{"kept", 1}}}};
  const Config config(env);
  // The "extra" member matches no setting and must still be there, so the raw object is kept whole
  // and not rebuilt from the fields.
  EXPECT_EQ(config.raw(), env);
  EXPECT_EQ(config.settings().access_token.value, "AT");
  // Without an environment the raw value is an empty object and not null.
  EXPECT_EQ(Config().raw(), json::object());
  EXPECT_EQ(Config().settings().access_token.value, "");
}

}  // namespace
}  // namespace vellora::config
