/*
 * Covers reading a project's configuration and the helpers around it: merging the sources in order
 * of precedence, choosing the platform mode, switching the active environment on disk, hiding
 * secrets for display and turning JSON values into text. Most tests are tables whose cases each
 * get a fresh project folder, so that files of one case cannot affect the next. Loading and mode
 * detection are tested apart because they accept different sources and treat a blank environment
 * name differently. Network look-ups are kept out by giving complete credentials or by using the
 * meridane mode, which needs none.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/crypto.h"
#include "base/error.h"
#include "base/files.h"
#include "config/config.h"
#include "config/credentials.h"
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

// Credentials that need no look-up: loading a solvane environment holding them makes no request.
json Complete(json env) {
  // Adds only the keys that env lacks, so a case can override one by setting it, even to null. An
  // argument of {} arrives as a null value, which becomes an object at the first assignment.
  json base = {{"apiSvc", "http://127.0.0.1:9/apisvc"},
               {"setupSvc", "http://127.0.0.1:9/setup"},
               {"accessToken", "tok"},
               {"secretKey", "sk"},
               {"pluginToken", "pt"}};
  for (auto& [k, v] : base.items()) {
    if (!env.contains(k)) env[k] = v;
  }
  return env;
}

// Builds a VelloraDev value as the loader expects it: the JSON text of a block of settings,
// encoded as base64.
std::string Dev(const json& block) { return base::Base64Encode(block.dump()); }

class ConfigLoadTest : public ::testing::Test {
 protected:
  // Any request would go to a closed loopback port and fail the load.
  ScopedDeveloperAPIBaseForTesting no_network_{"http://127.0.0.1:9"};
  TempProject project_;
};

TEST_F(ConfigLoadTest, SourcesAndPrecedence) {
  struct Case {
    const char* name;
    // Kept as raw text and not as a JSON value, so that a case can also hold a file that does not
    // parse.
    std::optional<std::string> config;  // vellora-cli.config.json text
    std::optional<json> legacy;         // package.json "devConsoleConfig"
    bool script;                        // vellora-cli.config.js present
    json want;                          // expected members of the Config (subset)
    std::string error;                  // expected error instead (with <dir> for the folder)
  };
  // Login and address sit in nested blocks here; loading is expected to copy username, password
  // and mainAppUrl up to the top level.
  const json meridane_auth = {{"platformMode", "meridane"},
                              {"auth", {{"username", "amy"}, {"password", "pw"}}},
                              {"endpoints", {{"mainAppUrl", "https://main.example"}}}};
  // A user name already at the top level must win over the nested "amy", and "en" over the default
  // language "zh".
  json meridane_bob = meridane_auth;
  meridane_bob.update({{"username", "bob"}, {"language", "en"}});
  // The environment's own keys come first, VelloraDev supplies keys that are absent, and the
  // legacy block fills what is then still absent, null or empty. With a null in the environment,
  // VelloraDev {a:1, b:2} and legacy {a:"from-legacy", b:3}, a stays null against VelloraDev and
  // is then filled by legacy, while b is 2. A blank " " counts as a value and is kept. A
  // VelloraDev that cannot be decoded does not fail the load: the reason is stored in
  // VelloraDevDecodeError.
  const std::vector<Case> cases = {
      {"legacy block alone",
       std::nullopt,
       json{{"platformMode", " MeriDane "}, {"username", "old"}},
       false,
       {{"platformMode", "meridane"}, {"username", "old"}, {"language", "zh"}},
       ""},
      {"unparsable config falls back to legacy",
       "{not json",
       json{{"platformMode", "meridane"}, {"x", 1}},
       false,
       {{"x", 1}},
       ""},
      {"unparsable config without legacy",
       "{not json",
       std::nullopt,
       false,
       {},
       "no valid vellora-cli config found in <dir>"},
      {"script config only",
       std::nullopt,
       std::nullopt,
       true,
       {},
       "vellora-cli.config.js is not executable by the kiv CLI; migrate to vellora-cli.config.json"},
      {"nothing at all", std::nullopt, std::nullopt, false, {}, "no valid vellora-cli config found in <dir>"},
      {"a blank use still names an environment when loading",
       R"({"use":"  ","  ":{"platformMode":"meridane","x":1}})",
       std::nullopt,
       false,
       {{"x", 1}},
       ""},
      {"use names a missing env",
       R"({"use":"prod","dev":{}})",
       std::nullopt,
       false,
       {},
       "no valid vellora-cli config found in <dir>"},
      {"empty text kept against VelloraDev, filled by legacy",
       json{
           {"use", "dev"},
           {"dev",
            {{"platformMode", "meridane"}, {"username", ""}, {"VelloraDev", Dev({{"username", "devuser"}})}}}}
           .dump(),
       json{{"username", "legacy"}},
       false,
       {{"username", "legacy"}, {"VelloraDev", ""}},
       ""},
      {"a blank value is not empty",
       json{{"use", "dev"},
            {"dev",
             {{"platformMode", "meridane"}, {"username", " "}, {"VelloraDev", Dev({{"username", "d"}})}}}}
           .dump(),
       json{{"username", "legacy"}},
       false,
       {{"username", " "}},
       ""},
      {"present null wins over VelloraDev, legacy fills it",
       json{
           {"use", "dev"},
           {"dev", {{"platformMode", "meridane"}, {"a", nullptr}, {"VelloraDev", Dev({{"a", 1}, {"b", 2}})}}}}
           .dump(),
       json{{"a", "from-legacy"}, {"b", 3}},
       false,
       {{"a", "from-legacy"}, {"b", 2}},
       ""},
      {"VelloraDev gateway appended once",
       json{{"use", "d"},
            {"d", {{"platformMode", "meridane"}, {"VelloraDev", Dev({{"baseUrl", "https://gw.example//"}})}}}}
           .dump(),
       std::nullopt,
       false,
       {{"baseUrl", "https://gw.example/vldomaingateway"}},
       ""},
      {"VelloraDev gateway already there",
       json{{"use", "d"},
            {"d",
             {{"platformMode", "meridane"},
              {"VelloraDev", Dev({{"baseUrl", "https://gw.example/vldomaingateway/x/"}})}}}}
           .dump(),
       std::nullopt,
       false,
       {{"baseUrl", "https://gw.example/vldomaingateway/x/"}},
       ""},
      {"VelloraDev not base64",
       json{{"use", "d"}, {"d", {{"platformMode", "meridane"}, {"VelloraDev", "@@@@"}}}}.dump(),
       std::nullopt,
       false,
       {{"VelloraDev", "@@@@"},
        {"VelloraDevDecodeError",
         "VelloraDev could not be decoded as base64 JSON: illegal base64 data at input byte 0"}},
       ""},
      {"VelloraDev not JSON",
       json{{"use", "d"}, {"d", {{"platformMode", "meridane"}, {"VelloraDev", base::Base64Encode("{x")}}}}
           .dump(),
       std::nullopt,
       false,
       {{"VelloraDevDecodeError",
         "VelloraDev is not JSON: invalid character 'x' looking for beginning of object key string"}},
       ""},
      {"meridane login copied up from auth",
       json{{"use", "m"}, {"m", meridane_auth}}.dump(),
       std::nullopt,
       false,
       {{"username", "amy"}, {"password", "pw"}, {"language", "zh"}, {"mainAppUrl", "https://main.example"}},
       ""},
      {"top-level user name not replaced",
       json{{"use", "m"}, {"m", meridane_bob}}.dump(),
       std::nullopt,
       false,
       {{"username", "bob"}, {"language", "en"}},
       ""},
      {"unsupported platform mode",
       R"({"use":"m","m":{"platformMode":" Cloud "}})",
       std::nullopt,
       false,
       {},
       "unsupported platformMode \"cloud\"; use solvane or meridane"},
      {"absent mode becomes solvane",
       json{{"use", "s"}, {"s", Complete({})}}.dump(),
       std::nullopt,
       false,
       {{"platformMode", "solvane"}, {"accessToken", "tok"}},
       ""},
  };
  for (const Case& c : cases) {
    // A new folder for each case, since the files present are themselves the input: a leftover
    // package.json would turn an expected error into a successful load.
    TempProject p;
    if (c.config) p.Write("vellora-cli.config.json", *c.config);
    if (c.legacy) WriteJSON(p, "package.json", {{"name", "x"}, {"devConsoleConfig", *c.legacy}});
    if (c.script) p.Write("vellora-cli.config.js", "module.exports = {}");
    try {
      Config got = Load(p.path());
      // Reports a load that succeeded where an error was expected; such cases have an empty want,
      // so the loop below would check nothing.
      EXPECT_EQ(c.error, "") << c.name << ": loaded " << got.raw().dump();
      // An absent key reads as null and so differs from the wanted value. Keys not listed in want
      // are not compared.
      for (auto& [k, v] : c.want.items()) EXPECT_EQ(got.raw().value(k, json()), v) << c.name << ": key " << k;
    } catch (const Error& e) {
      std::string want = c.error;
      // The folder name is known only at run time, so the 5 characters of "<dir>" are replaced by
      // it before comparing.
      if (auto at = want.find("<dir>"); at != std::string::npos) want.replace(at, 5, p.path());
      EXPECT_EQ(e.what(), want) << c.name;
    }
  }
}

// Load takes the mode from the legacy block, but ProjectPlatformMode looks only at
// vellora-cli.config.json and falls back to solvane when that file is absent.
TEST_F(ConfigLoadTest, LegacyOnlyProjectIsSolvaneForRouting) {
  WriteJSON(project_, "package.json", {{"devConsoleConfig", {{"platformMode", "meridane"}}}});
  EXPECT_EQ(Load(project_.path()).raw()["platformMode"], "meridane");
  EXPECT_EQ(ProjectPlatformMode(project_.path()), "solvane");
}

TEST_F(ConfigLoadTest, ProjectPlatformMode) {
  struct Case {
    const char* name;
    std::optional<std::string> config;
    std::string want;
    std::string error;
  };
  // Stricter than Load about the active environment: a blank use is an error here even if a key of
  // that name exists, and a missing environment is named in the message. An absent file or a blank
  // mode gives solvane. A mode hidden inside VelloraDev is not decoded, so the last case stays
  // solvane although the block says meridane.
  const std::vector<Case> cases = {
      {"no file", std::nullopt, "solvane", ""},
      {"blank mode", R"({"use":"a","a":{"platformMode":"  "}})", "solvane", ""},
      {"mixed case", R"({"use":"a","a":{"platformMode":" MERIDANE"}})", "meridane", ""},
      {"blank use", R"({"use":"  ","  ":{}})", "", "vellora-cli.config.json missing use"},
      {"use not a text", R"({"use":1})", "", "vellora-cli.config.json missing use"},
      {"missing env", R"({"use":"prod"})", "", "vellora-cli.config.json missing env prod"},
      {"env not an object", R"({"use":"prod","prod":"x"})", "", "vellora-cli.config.json missing env prod"},
      {"bad mode", R"({"use":"a","a":{"platformMode":"x"}})", "",
       "unsupported platformMode \"x\"; use solvane or meridane"},
      {"VelloraDev not consulted",
       json{{"use", "a"}, {"a", {{"VelloraDev", Dev({{"platformMode", "meridane"}})}}}}.dump(), "solvane",
       ""},
  };
  for (const Case& c : cases) {
    TempProject p;
    if (c.config) p.Write("vellora-cli.config.json", *c.config);
    try {
      EXPECT_EQ(ProjectPlatformMode(p.path()), c.want) << c.name;
      // Reached only when no error was thrown, so a case that expected one fails here.
      EXPECT_EQ(c.error, "") << c.name;
    } catch (const Error& e) {
      EXPECT_EQ(e.what(), c.error) << c.name;
    }
  }
}

TEST_F(ConfigLoadTest, UseRewritesAtomicallyKeepingModeAndIntegers) {
  // Laid out unevenly and with unsorted keys, so that the rewrite is visible in the result. The
  // numbers are chosen to catch a pass through floating point: an orgId above 2^53 would lose
  // digits, and 1000000 could come back in exponent form.
  const std::string original =
      "{\n  \"use\": \"dev\",\n  \"prod\": {\"orgId\": 123456789012345678, \"ratio\": 0.5, \"big\": "
      "1000000},\n"
      "  \"dev\": {\"orgId\": 1}\n}\n";
  // A mode other than the 0644 the helpers use by default, so that keeping the file's mode can be
  // told from creating a new file with a usual one.
  project_.Write("vellora-cli.config.json", original, 0640);
  Use(project_.path(), "prod");
  std::string text = project_.Read("vellora-cli.config.json");
  // Keys come out sorted, indented by two spaces and with a final newline; apart from use, the
  // values are unchanged.
  EXPECT_EQ(text,
            "{\n  \"dev\": {\n    \"orgId\": 1\n  },\n  \"prod\": {\n    \"big\": 1000000,\n"
            "    \"orgId\": 123456789012345678,\n    \"ratio\": 0.5\n  },\n  \"use\": \"prod\"\n}\n");
  EXPECT_EQ(project_.Mode("vellora-cli.config.json"), 0640u);
  EXPECT_EQ(project_.Names(), std::vector<std::string>{"vellora-cli.config.json"})
      << "temporary file left behind";

  Use(project_.path(), "nowhere");  // the name need not exist
  EXPECT_EQ(ReadJSON(project_, "vellora-cli.config.json")["use"], "nowhere");

  // A configuration linked from elsewhere stays linked; the file it points to is rewritten.
  TempProject shared;
  shared.Write("shared.json", original, 0600);
  TempProject linked;
  // Asserted, because without the link the checks below would be testing nothing.
  ASSERT_EQ(::symlink(shared.Path("shared.json").c_str(), linked.Path("vellora-cli.config.json").c_str()), 0);
  Use(linked.path(), "prod");
  // Lstat looks at the link itself and does not follow it. A rewrite that renamed its new file
  // over the link would leave a regular file here and the shared one untouched.
  EXPECT_TRUE(base::Lstat(linked.Path("vellora-cli.config.json")).IsSymlink());
  EXPECT_EQ(ReadJSON(shared, "shared.json")["use"], "prod");
  EXPECT_EQ(shared.Mode("shared.json"), 0600u);
}

TEST_F(ConfigLoadTest, UseFailures) {
  try {
    // The folder has no configuration file either, so this message also shows that the name is
    // checked before the file is read.
    Use(project_.path(), "");
    ADD_FAILURE() << "empty name accepted";
  } catch (const Error& e) {
    EXPECT_STREQ(e.what(), "env is required");
  }
  std::string path = project_.Path("vellora-cli.config.json");
  try {
    Use(project_.path(), "prod");
    ADD_FAILURE() << "missing file accepted";
  } catch (const Error& e) {
    // Only the beginning is compared, because the rest is the operating system's wording of the
    // failure.
    EXPECT_EQ(std::string(e.what()).rfind("cannot read " + path + ": open " + path + ": ", 0), 0u)
        << e.what();
  }
  // Use edits an existing configuration and must not create one on failure.
  EXPECT_FALSE(project_.Exists("vellora-cli.config.json"));
}

TEST(ForDisplayTest, RedactsSecretsOnly) {
  // Mixes secret members with ordinary ones at the top level and inside two nested blocks. The
  // null password is included because a listed key is hidden whatever it holds, null included.
  const json env = {
      {"platformMode", "solvane"},
      {"username", "amy"},
      {"orgId", 123456789012345678},
      {"apiSvc", "https://api.example"},
      {"accessToken", "a"},
      {"secretKey", "s"},
      {"openSecretKey", "o"},
      {"safetyMark", "m"},
      {"pluginToken", "p"},
      {"password", nullptr},
      {"binding", "b"},
      {"token", "t"},
      {"metadataServiceAccessToken", "x"},
      {"VelloraDev", "ZGF0YQ=="},
      {"auth", {{"username", "amy"}, {"password", "pw"}, {"language", "zh"}}},
      {"metadataService", {{"url", "http://127.0.0.1"}, {"token", "t2"}, {"accessToken", "a2"}}}};
  json shown = ForDisplay(env);
  for (const char* key : {"accessToken", "secretKey", "openSecretKey", "safetyMark", "pluginToken",
                          "password", "binding", "token", "metadataServiceAccessToken", "VelloraDev"}) {
    EXPECT_EQ(shown[key], "[REDACTED]") << key;
  }
  // Redaction works member by member inside nested blocks, so the user name, the language and the
  // url stay readable.
  EXPECT_EQ(shown["auth"], json({{"username", "amy"}, {"password", "[REDACTED]"}, {"language", "zh"}}));
  EXPECT_EQ(shown["metadataService"],
            json({{"url", "http://127.0.0.1"}, {"token", "[REDACTED]"}, {"accessToken", "[REDACTED]"}}));
  EXPECT_EQ(shown["username"], "amy");
  EXPECT_EQ(shown["orgId"], 123456789012345678);
  EXPECT_EQ(shown["apiSvc"], "https://api.example");
  // ForDisplay has to work on a copy: the same configuration may still be needed with its real
  // tokens after being shown.
  EXPECT_EQ(env["accessToken"], "a") << "the original was changed";

  EXPECT_FALSE(ForDisplay({{"VelloraDev", " "}}).contains("VelloraDevX"));
  EXPECT_EQ(ForDisplay({{"VelloraDev", " "}})["VelloraDev"], " ") << "a blank block is shown as it is";
  // Redaction must not add keys, or the output would suggest that a password is configured.
  EXPECT_FALSE(ForDisplay({{"username", "a"}}).contains("password")) << "absent keys stay absent";
}

TEST(StringValueTest, TextForms) {
  struct Case {
    json value;
    std::string want;
  };
  // Whether a number is stored as integer or floating point decides its form: 1000000 is an
  // integer and stays "1000000", while 1e6 is a double and becomes "1e+06". Text is returned with
  // its blanks, and null gives an empty text.
  const std::vector<Case> cases = {
      {nullptr, ""},
      {" a ", " a "},
      {true, "true"},
      {123456, "123456"},
      {1000000, "1000000"},  // a JSON integer stays exact (it may go into an address)
      {123456789012345678, "123456789012345678"},
      {-5, "-5"},
      {2.5, "2.5"},
      {1e6, "1e+06"},
      {0.00001, "1e-05"},
  };
  for (const Case& c : cases) EXPECT_EQ(StringValue(c.value), c.want) << c.value.dump();
  // A list or an object where a text is wanted is absent, never its "[1 a]" / "map[k:1]" form.
  EXPECT_EQ(StringValue(json::array({1, "a"})), "");
  EXPECT_EQ(StringValue(json{{"k", 1000000}}), "");
  // The form with a key reads a member of an object. A missing member and a value that is no
  // object both give an empty text instead of an error.
  EXPECT_EQ(StringValue(json{{"a", 1}}, "b"), "");
  EXPECT_EQ(StringValue(json("x"), "a"), "");
}

TEST(IsMeridaneTest, Modes) {
  // The mode is compared without regard to case or surrounding blanks, even on a Config built
  // directly and not through Load. An unknown or absent mode is simply not meridane; rejecting
  // unknown modes happens when loading.
  EXPECT_TRUE(Config(json{{"platformMode", " Meridane"}}).settings().IsMeridane());
  EXPECT_FALSE(Config(json{{"platformMode", "solvane"}}).settings().IsMeridane());
  EXPECT_FALSE(Config(json{{"platformMode", "other"}}).settings().IsMeridane());
  EXPECT_FALSE(Config(json::object()).settings().IsMeridane());
}

}  // namespace
}  // namespace vellora::config
