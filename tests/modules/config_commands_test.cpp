// get config and use config through the command line: secrets at every depth, the compatibility
// record, and the environment switch.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "base/crypto.h"
#include "base/bigint.h"
#include "fixture.h"
#include "modules/secret_keys.h"
#include "support/cli.h"
#include "support/env_guard.h"
#include "support/temp_dir.h"

namespace vellora::test {
namespace {

using nlohmann::json;
using nlohmann::ordered_json;

class ConfigCommandsTest : public ModulesTest {
 protected:
  // The compatibility probes answer from the environment, so get config asks no service.
  EnvGuard versions_{{"VELLORA_METADATA_SERVICE_VERSION", "1.1.41"},
                     {"VELLORA_SETUP_SVC_VERSION", "19.7.R10"}};
};

// Every secret of the fixture's environment, plus nested ones, in values that no other key holds.
const json kNestedSecrets = {
    {"password", "PW-top"},
    {"binding", "BIND-top"},
    {"token", "TOK-top"},
    {"auth", {{"password", "PW-auth"}, {"language", "en"}}},
    {"VelloraDev", {{"devKey", "DEV-key"}}},
    {"metadataService", {{"url", "https://mds.example.com/metadata"}, {"accessToken", "MDS-token"}}},
    {"extras",
     {{"deep",
       json::array(
           {{{"token", "TOK-deep"}, {"clientSecret", "CS-deep"}, {"binding", "BIND-deep"}, {"keep", 7}},
            json::object({{"x-api-key", "API-deep"}})})},
      {"refresh_token", "RT-deep"},
      {"huge", base::MakeBigInteger<json>("123456789012345678901234567890")},
      {"ratio", 0.1}}},
    {"compatibility", "a setting of that name"},
};

TEST_F(ConfigCommandsTest, GetRedactsEverySecretAtAnyDepthAndAddsTheReport) {
  Configure(Env(kNestedSecrets));
  CliResult r = Run({"get", "config", project_.path()});
  ASSERT_EQ(r.status, 0) << r;
  EXPECT_EQ(r.err, "");
  ASSERT_EQ(r.out.back(), '\n');
  EXPECT_EQ(r.out.find('\n'), r.out.size() - 1) << "one line";
  for (const char* secret :
       {"AT0", "SK", "PT", "SM", "OSK", "PW-top", "BIND-top", "TOK-top", "PW-auth", "DEV-key", "MDS-token",
        "TOK-deep", "CS-deep", "BIND-deep", "API-deep", "RT-deep"}) {
    EXPECT_EQ(r.out.find(std::string("\"") + secret + "\""), std::string::npos) << secret << " printed";
  }
  json got = json::parse(r.out);
  for (const char* pointer :
       {"/accessToken", "/secretKey", "/pluginToken", "/safetyMark", "/openSecretKey", "/password",
        "/binding", "/token", "/auth/password", "/VelloraDev", "/metadataService/accessToken",
        "/extras/deep/0/token", "/extras/deep/0/clientSecret", "/extras/deep/0/binding",
        "/extras/deep/1/x-api-key", "/extras/refresh_token"}) {
    EXPECT_EQ(got.at(json::json_pointer(pointer)), "[REDACTED]") << pointer;
  }
  // What is not a secret stays as configured, whole numbers exact; absent secrets are not added.
  EXPECT_EQ(got["username"], "amy");
  EXPECT_EQ(got["auth"]["language"], "en");
  EXPECT_EQ(got["extras"]["deep"][0]["keep"], 7);
  EXPECT_NE(r.out.find("\"orgId\":1234567890123"), std::string::npos);
  EXPECT_NE(r.out.find("\"huge\":123456789012345678901234567890,"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("\"ratio\":0.1,"), std::string::npos) << r.out;
  EXPECT_FALSE(got.contains("apiKey"));
  EXPECT_TRUE(ServiceRequests().empty());
  EXPECT_EQ(TokenRequests(), 0u);

  // Settings in ascending key order, the report replacing the setting of its name, in field order.
  ordered_json in_order = ordered_json::parse(r.out);
  std::vector<std::string> keys;
  for (auto it = in_order.begin(); it != in_order.end(); ++it) keys.push_back(it.key());
  EXPECT_TRUE(std::is_sorted(keys.begin(), keys.end()));
  const ordered_json& report = in_order["compatibility"];
  ASSERT_TRUE(report.is_object()) << r.out;
  std::vector<std::string> report_keys;
  for (auto it = report.begin(); it != report.end(); ++it) report_keys.push_back(it.key());
  EXPECT_EQ(report_keys, (std::vector<std::string>{"status", "checks"}));
  ASSERT_FALSE(report["checks"].empty());
  EXPECT_EQ(report["checks"][0].begin().key(), "capability");
}

// A secret inside a value that is not itself a secret: the user information of an address, a
// bearer text, a query key.
TEST_F(ConfigCommandsTest, GetHidesSecretsInsideOtherValues) {
  Configure(Env({{"docsUrl", "https://amy:pa55word@main.example.test/app?apikey=KEY-q"},
                 // Settings that are one address each: the user information runs to the last "@".
                 {"proxy", "http://proxyuser:pass word-05@proxy:8080"},
                 {"mirror", " https://robot:it's-\"q\"@127.0.0.1:8087/x?token=t-1"},
                 {"contact", "amy@example.test"},
                 {"privateKey", "GC-private-2222"},
                 {"extras",
                  {{"note", "call with Bearer eyJ.deep-token"},
                   {"list", {"ftp://u:p2@h/x", "http://bob:Bu/77pass-x@127.0.0.1:1"}},
                   {"signing_key", 97531864},
                   {"held", R"([{"token": 42}])"},
                   {"header", "X-Access-Token: Bearer ghpQ7zq9ZQ8wv7XY6abc"},
                   // A client that writes the scheme word before a token that holds it already.
                   {"doubled", "X-Access-Token: Bearer Bearer ghpQ7zq9ZQ8wv7XY6dbl"},
                   {"colon", "Authorization: Bearer: ghpQ7zq9ZQ8wv7XY6cln"},
                   // Names read by their words.
                   {"developerKey", "DK-Osprey-4410"},
                   {"licenseKey", "LK-Osprey-4411"},
                   {"devKey", "DV-Osprey-4412"},
                   {"DB_PASS", "DP-Osprey-4413"},
                   {"proxy_pass", "http://upstream.internal:8080"}}}}));
  CliResult r = Run({"get", "config", project_.path()});
  ASSERT_EQ(r.status, 0) << r;
  for (const char* secret : {"pa55word", "amy:", "KEY-q", "eyJ.deep-token", "u:p2", "GC-private", "97531864",
                             "77pass", "ghpQ7", "word-05", "it's", "Osprey"}) {
    EXPECT_EQ(r.out.find(secret), std::string::npos) << secret << " printed: " << r.out;
  }
  json got = json::parse(r.out);
  EXPECT_EQ(got["docsUrl"], "https://[REDACTED]@main.example.test/app?apikey=[REDACTED]");
  EXPECT_EQ(got["proxy"], "http://[REDACTED]@proxy:8080");
  EXPECT_EQ(got["mirror"], " https://[REDACTED]@127.0.0.1:8087/x?token=[REDACTED]");
  EXPECT_EQ(got["contact"], "amy@example.test");
  EXPECT_EQ(got["privateKey"], "[REDACTED]");
  EXPECT_EQ(got["extras"]["signing_key"], "[REDACTED]");
  EXPECT_EQ(got["extras"]["note"], "call with Bearer [REDACTED]");
  EXPECT_EQ(got["extras"]["list"], json({"ftp://[REDACTED]@h/x", "http://[REDACTED]@127.0.0.1:1"}));
  // The marker is no value, and the bytes around a hidden value stay.
  EXPECT_EQ(got["extras"]["held"], R"([{"token": [REDACTED]}])");
  EXPECT_EQ(got["extras"]["header"], "X-Access-Token: Bearer [REDACTED]");
  EXPECT_EQ(got["extras"]["doubled"], "X-Access-Token: Bearer Bearer [REDACTED]");
  EXPECT_EQ(got["extras"]["colon"], "Authorization: Bearer: [REDACTED]");
  for (const char* name : {"developerKey", "licenseKey", "devKey", "DB_PASS"}) {
    EXPECT_EQ(got["extras"][name], "[REDACTED]") << name;
  }
  EXPECT_EQ(got["extras"]["proxy_pass"], "http://upstream.internal:8080");
}

// A developer block is hidden where it holds something; once decoded into its settings it is left
// blank, and a blank one is shown blank.
TEST_F(ConfigCommandsTest, GetShowsABlankDeveloperBlockBlank) {
  const std::pair<std::string, json> cases[] = {
      {base::Base64Encode(R"({"orgId":"o-77"})"), ""},  // decoded into its settings
      {"", ""},
  };
  for (const auto& [dev, want] : cases) {
    Configure(Env({{"VelloraDev", dev}}));
    CliResult r = Run({"get", "config", project_.path()});
    ASSERT_EQ(r.status, 0) << r;
    EXPECT_EQ(json::parse(r.out)["VelloraDev"], want) << dev << ": " << r.out;
  }
}

// A credential the configuration holds, quoted under a name that is none, in each spelling a
// text may give it, at the top and deeper: hidden where it stands, every other byte shown.
TEST_F(ConfigCommandsTest, GetHidesAKnownCredentialUnderAnyName) {
  const std::vector<std::string> credentials = {"AcTok-Kestrel-5531", "Pw-Falcon#2024"};
  const std::vector<std::pair<std::string, std::string (*)(const std::string&)>> spellings = {
      {"as written", [](const std::string& v) { return v; }},
      {"\\u escapes",
       [](const std::string& v) {
         std::string out;
         for (const char c : v) out += fmt::format("\\u{:04x}", static_cast<unsigned>(c));
         return out;
       }},
      {"percent-encoded",
       [](const std::string& v) {
         std::string out;
         for (const char c : v) out += fmt::format("%{:02X}", static_cast<unsigned>(c));
         return out;
       }},
  };
  json env = Env({{"accessToken", credentials[0]}, {"password", credentials[1]}, {"signingKey", 97531864}});
  json want = json::object();
  auto sentence = [](std::string_view middle) { return "copy " + std::string(middle) + " into the form\t(x)"; };
  for (size_t c = 0; c < credentials.size(); ++c) {
    for (const auto& [name, spell] : spellings) {
      const std::string key = fmt::format("note {} {}", c, name);
      env[key] = sentence(spell(credentials[c]));
      env["extras"][key] = json::array({sentence(spell(credentials[c]))});
      want[key] = sentence("[REDACTED]");
    }
  }
  env["count"] = 97531864;
  env["port"] = 8080;
  env["proxyNote"] = "proxy http://proxuser:x@h";
  Configure(env);
  const CliResult r = Run({"get", "config", project_.path()});
  ASSERT_EQ(r.status, 0) << r;
  const json got = json::parse(r.out);
  for (const auto& [key, text] : want.items()) {
    EXPECT_EQ(got[key], text) << key;
    EXPECT_EQ(got["extras"][key], json::array({text})) << key;
  }
  EXPECT_EQ(got["count"], "[REDACTED]");
  EXPECT_EQ(got["port"], 8080);
  EXPECT_EQ(got["proxyNote"], "proxy http://[REDACTED]@h");
}

TEST_F(ConfigCommandsTest, GetShowsMeridaneAndLegacySettingsRedacted) {
  TempProject meridane;
  meridane.WriteConfig(json{{"use", "m"},
                            {"m",
                             {{"platformMode", "meridane"},
                              {"auth", {{"username", "u@example.com"}, {"password", "PW-m"}}},
                              {"binding", "BIND-m"}}}}
                           .dump());
  CliResult r = RunCli({"get", "config", meridane.path()}, project_.path());
  ASSERT_EQ(r.status, 0) << r;
  json got = json::parse(r.out);
  EXPECT_EQ(got["auth"]["password"], "[REDACTED]");
  EXPECT_EQ(got["auth"]["username"], "u@example.com");
  EXPECT_EQ(got["binding"], "[REDACTED]");
  EXPECT_EQ(got["compatibility"]["platformMode"], "meridane");
  EXPECT_EQ(r.out.find("PW-m"), std::string::npos);

  // No configuration file: the legacy block of package.json is the configuration. The project
  // path defaults to the working directory.
  TempProject legacy;
  legacy.Write(
      "package.json",
      json{{"name", "x"},
           {"devConsoleConfig", {{"platformMode", "meridane"}, {"password", "PW-legacy"}, {"lang", "zh"}}}}
          .dump());
  r = RunCli({"get", "config"}, legacy.path());
  ASSERT_EQ(r.status, 0) << r;
  got = json::parse(r.out);
  EXPECT_EQ(got["password"], "[REDACTED]");
  EXPECT_EQ(got["lang"], "zh");
  EXPECT_TRUE(got.contains("compatibility"));
}

TEST_F(ConfigCommandsTest, GetFailureOfTheConfigurationPrintsNothingElse) {
  TempProject empty;
  CliResult r = RunCli({"get", "config"}, empty.path());
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_NE(r.err.find("no valid vellora-cli config found in"), std::string::npos) << r;
}

// A folder without a configuration is named as the user typed it, whichever command reads it.
TEST_F(ConfigCommandsTest, MissingConfigurationIsNamedAsTyped) {
  TempProject empty;
  const std::vector<std::vector<std::string>> commands = {
      {"get", "config", "."},          {"get", "classes", "."},       {"get", "trigger", "."},
      {"query", "openapi", ".", "{}"}, {"get", "user", "."},          {"getList", "scheduleJob", "."},
      {"get", "customPage", "."},      {"debug", "apiRegistrar", ".", "{}"},
  };
  for (const std::vector<std::string>& words : commands) {
    CliResult r = RunCli(words, empty.path());
    EXPECT_EQ(r.status, 1) << words[0] << " " << words[1];
    EXPECT_NE(r.err.find("no valid vellora-cli config found in .\n"), std::string::npos)
        << words[0] << " " << words[1] << r;
  }
  CliResult r = RunCli({"get", "config"}, empty.path());
  EXPECT_NE(r.err.find("no valid vellora-cli config found in " + empty.path() + "\n"), std::string::npos)
      << "nothing typed: the working folder" << r;
}

TEST_F(ConfigCommandsTest, UseRewritesTheActiveEnvironment) {
  struct Case {
    std::vector<std::string> words;  // after "use config"; "<p>" stands for the project path
    std::string cwd_use;             // expected "use" in the working directory's file
    std::string project_use;         // expected "use" in the project's file
  };
  TempProject cwd(R"({"use":"dev","dev":{}})");
  const std::vector<Case> cases = {
      {{"prod", "<p>"}, "dev", "prod"},
      {{" qa ", "<p>"}, "dev", " qa "},  // untrimmed, and no such environment is needed
      {{"<p>"}, "<p>", "dev"},           // one argument: the name, in the working directory
  };
  for (const Case& c : cases) {
    cwd.WriteConfig(R"({"use":"dev","dev":{}})");
    TempProject project(R"({"dev":{"n":12345678901234567890},"use":"dev"})");
    std::vector<std::string> words = {"use", "config"};
    for (const std::string& w : c.words) words.push_back(w == "<p>" ? project.path() : w);
    CliResult r = RunCli(words, cwd.path());
    ASSERT_EQ(r.status, 0) << r;
    EXPECT_EQ(r.out + r.err, "");
    auto expect = [&](const std::string& want) { return want == "<p>" ? project.path() : want; };
    EXPECT_EQ(json::parse(cwd.ReadConfig())["use"], expect(c.cwd_use));
    EXPECT_EQ(json::parse(project.ReadConfig())["use"], expect(c.project_use));
    EXPECT_NE(project.ReadConfig().find("12345678901234567890"), std::string::npos);
  }
}

TEST_F(ConfigCommandsTest, BadRequestsFailAndLeaveTheFileAlone) {
  struct Case {
    std::vector<std::string> words;
    std::string config;  // the project's vellora-cli.config.json
    std::string message;
  };
  const std::string good = R"({"use":"dev","dev":{}})";
  const std::vector<Case> cases = {
      {{"use", "config"}, good, "vellora use config <env> [projectPath]"},
      {{"use", "config", "", "."}, good, "env is required"},
      {{"delete", "config"}, good, "unsupported config action: delete"},
      {{"use", "config", "prod", "."}, "[]", "cannot read "},
      {{"use", "config", "prod", "."}, "null x", "cannot read "},
  };
  for (const Case& c : cases) {
    TempProject project(c.config);
    CliResult r = RunCli(c.words, project.path());
    EXPECT_EQ(r.status, 1) << r;
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r;
    if (c.message == "cannot read ") {
      EXPECT_NE(r.err.find(project.ConfigPath()), std::string::npos) << r;
    }
    EXPECT_EQ(project.ReadConfig(), c.config);
    EXPECT_EQ(project.Names(), std::vector<std::string>{"vellora-cli.config.json"});
  }
}

TEST(SecretKeyTest, ContainmentAfterFolding) {
  const std::pair<const char*, bool> cases[] = {
      {"tokenType", true},
      {"X-Access-Token", true},
      {"clientSecretHash", true},
      {" Set-Cookie ", true},
      {"PASS_WD", true},
      {"safety mark", true},
      {"Authorization", true},
      {"Author", false},
      {"username", false},
      {"", false},
      {" _- ", false},
      {"executionMode", false},
      {"metadataService", false},
  };
  for (const auto& [key, want] : cases) EXPECT_EQ(modules::IsApiRegistrarSensitiveKey(key), want) << key;
}

}  // namespace
}  // namespace vellora::test
