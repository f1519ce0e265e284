#include <gtest/gtest.h>

#include <chrono>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "base/files.h"
#include "base/unicode.h"
#include "cli/distribution.h"
#include "compatibility/probe.h"
#include "config/credentials.h"
#include "support/cli.h"
#include "support/env_guard.h"
#include "support/fake_server.h"
#include "support/temp_dir.h"

namespace vellora::test {
namespace {

using nlohmann::json;

const cli::Distribution kShipped{"vl-fernhollow-uiapi", "-uiapi", "uiapi", "uiapi"};
const cli::Distribution kVador{"vl-fernhollow-vador", "-vador", "vador", "vador"};
const cli::Distribution kUniversal{"vl-fernhollow-universal", "-universal", " auto ", ""};

std::string Routed(const std::string& message) {
  return "\n\u8bf7\u67e5\u770b\u5e2e\u52a9\uff1avellora --help " + message + "\n\n";
}

// A project, a fake MetadataService, and versions given in the environment so that the provider
// doctor's compatibility report asks no service: the fake sees the capability probe alone.
class ProviderTest : public ::testing::Test {
 protected:
  // Writes the active environment `dev` with complete credentials (loading makes no request)
  // plus `extra`; `extra` null removes the configuration file.
  void Configure(const json& extra) const {
    base::RemoveAll(project_.Path(".vellora-cache.json"));
    if (extra.is_null()) {
      base::RemoveAll(project_.ConfigPath());
      return;
    }
    json env = {{"apiSvc", "https://api.example.test"},
                {"setupSvc", "https://setup.example.test"},
                {"accessToken", "a"},
                {"secretKey", "s"},
                {"pluginToken", "p"}};
    env.update(extra);
    project_.WriteConfig(json({{"use", "dev"}, {"dev", env}}).dump());
  }

  CliResult Doctor() const { return RunCli({"doctor", "provider", project_.path()}, project_.path()); }

  EnvGuard env_{{"HTTP_PROXY", std::nullopt},
                {"http_proxy", std::nullopt},
                {"VELLORA_EXECUTION_MODE", std::nullopt},
                {"VELLORA_METADATA_SERVICE_URL", std::nullopt},
                {"VELLORA_METADATA_SERVICE_VERSION", "1.1.41"},
                {"VELLORA_SETUP_SVC_VERSION", "19.7.R8"}};
  FakeServer mds_;
  FakeServer developer_api_;  // never reached; keeps a broken case off the network
  config::ScopedDeveloperAPIBaseForTesting base_{developer_api_.url()};
  TempProject project_;
};

TEST_F(ProviderTest, ShippedBuildDoctor) {
  cli::ScopedDistributionOverride build(kShipped);
  EnvGuard versions{{"VELLORA_METADATA_SERVICE_VERSION", std::nullopt},
                    {"VELLORA_SETUP_SVC_VERSION", std::nullopt}};
  CliResult r = Doctor();
  ASSERT_EQ(r.status, 0) << r;
  EXPECT_EQ(r.err, "");
  const std::string selection =
      R"({"packageName":"vl-fernhollow-uiapi","platformMode":"solvane","requestedMode":"uiapi",)"
      R"("selectedMode":"uiapi","strictMode":"uiapi","reason":"strict_distribution",)"
      R"("safetyLevel":"direct_uiapi_no_server_rollback","compatibility":{"status":"unknown","checks":[)";
  ASSERT_EQ(r.out.substr(0, selection.size()), selection);
  ASSERT_TRUE(r.out.ends_with("}]}}\n"));
  EXPECT_EQ(r.out.find('\n'), r.out.size() - 1) << "one line";
  json report = json::parse(r.out)["compatibility"];
  const std::string not_ready =
      "setup-svc version could not be checked because Vellora CLI config is not ready: "
      "no valid vellora-cli config found in " +
      project_.path();
  ASSERT_EQ(report["checks"].size(), 2u);
  EXPECT_EQ(report["checks"][0]["message"], not_ready);
  EXPECT_EQ(report["checks"][1]["message"], not_ready);
  EXPECT_EQ(report["checks"][1]["requiredMetadataServiceVersion"], "1.1.41");

  EnvGuard bad{{"VELLORA_METADATA_SERVICE_URL", "ftp://x"}};
  r = Doctor();
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, Routed(R"(invalid MetadataService URL "ftp://x")"));
}

struct SelectionCase {
  std::string name;
  cli::Distribution build;
  json config;                      // added to the environment; null: no configuration file
  std::optional<std::string> mode;  // VELLORA_EXECUTION_MODE
  std::optional<std::string> url;   // VELLORA_METADATA_SERVICE_URL ("MDS" is the fake's address)
  std::string requested, selected, reason, endpoint;  // the selection, when there is no error
  std::string error;                                  // the routed error, "" when none
};

TEST_F(ProviderTest, Selection) {
  const json none;
  const json empty = json::object();
  const std::string mds = mds_.url();
  mds_.On("GET", "/metadata/v1/capabilities", FakeResponse::Json(R"({"capabilities":[]})"));
  const std::vector<SelectionCase> cases = {
      {"environment mode lower-cased",
       kUniversal,
       empty,
       " UIAPI ",
       {},
       "uiapi",
       "uiapi",
       "explicit_execution_mode",
       "",
       ""},
      {"build default trimmed",
       kUniversal,
       none,
       {},
       {},
       "auto",
       "uiapi",
       "metadata_service_not_configured",
       "",
       ""},
      {"configured mode",
       kUniversal,
       {{"executionMode", " VADOR "}, {"metadataServiceUrl", mds + "/"}},
       {},
       {},
       "vador",
       "vador",
       "explicit_execution_mode",
       mds,
       ""},
      {"only strings count",
       kUniversal,
       {{"executionMode", 5}, {"execution_mode", "uiapi"}},
       {},
       {},
       "uiapi",
       "uiapi",
       "explicit_execution_mode",
       "",
       ""},
      {"environment mode beats the configured one",
       kUniversal,
       {{"executionMode", "vador"}},
       "uiapi",
       {},
       "uiapi",
       "uiapi",
       "explicit_execution_mode",
       "",
       ""},
      {"environment address suppresses the configured mode",
       kUniversal,
       {{"executionMode", "uiapi"}},
       {},
       "MDS",
       "auto",
       "vador",
       "metadata_service_capability_probe_passed",
       mds,
       ""},
      {"three trailing slashes", kUniversal, empty, "uiapi", "MDS///", "uiapi", "uiapi",
       "explicit_execution_mode", mds, ""},
      {"nested address",
       kUniversal,
       {{"metadataService", {{"url", " http://mds.example.test:8087/ "}}}},
       "uiapi",
       {},
       "uiapi",
       "uiapi",
       "explicit_execution_mode",
       "http://mds.example.test:8087",
       ""},
      // The URL parser reads the host ":8087": an address, though one without a host name.
      {"empty host name with a port",
       kUniversal,
       {{"metadataServiceUrl", "http://:8087"}},
       "uiapi",
       {},
       "uiapi",
       "uiapi",
       "explicit_execution_mode",
       "http://:8087",
       ""},
      {"snake-case address",
       kUniversal,
       {{"metadataServiceUrl", " "}, {"metadata_service_url", mds}},
       "uiapi",
       {},
       "uiapi",
       "uiapi",
       "explicit_execution_mode",
       mds,
       ""},
      {"strict build takes auto in any case",
       kShipped,
       {{"metadataServiceUrl", mds}},
       "AuTo",
       {},
       "auto",
       "uiapi",
       "strict_distribution",
       mds,
       ""},
      {"strict vador build with an endpoint",
       kVador,
       empty,
       {},
       "MDS",
       "vador",
       "vador",
       "strict_distribution",
       mds,
       ""},
      // Refusals.
      {"strict build refuses another mode",
       kShipped,
       empty,
       "vador",
       {},
       "",
       "",
       "",
       "",
       "vl-fernhollow-uiapi is a strict uiapi distribution; executionMode=vador is not allowed"},
      {"strict build refuses a configured mode",
       kShipped,
       {{"executionMode", "Vador"}},
       {},
       {},
       "",
       "",
       "",
       "",
       "vl-fernhollow-uiapi is a strict uiapi distribution; executionMode=vador is not allowed"},
      {"strict vador build without endpoint",
       kVador,
       none,
       {},
       {},
       "",
       "",
       "",
       "",
       "MetadataService/VADOR URL is required for executionMode=vador; add metadataService.url to " +
           project_.Path("vellora-cli.config.json") + " or set VELLORA_METADATA_SERVICE_URL"},
      {"unknown mode",
       kUniversal,
       empty,
       "fast",
       {},
       "",
       "",
       "",
       "",
       R"(unsupported executionMode "fast"; use auto, vador, or uiapi)"},
      {"port that is no number",
       kShipped,
       empty,
       {},
       "http://h:abc",
       "",
       "",
       "",
       "",
       R"(invalid MetadataService URL "http://h:abc")"},
      {"bad escape in the host",
       kShipped,
       empty,
       {},
       " http://h%zz/ ",
       "",
       "",
       "",
       "",
       R"(invalid MetadataService URL "http://h%zz/")"},
      {"bad escape in the path",
       kShipped,
       empty,
       {},
       "http://h/%zz",
       "",
       "",
       "",
       "",
       R"(invalid MetadataService URL "http://h/%zz")"},
      {"bare host",
       kShipped,
       empty,
       {},
       "mds.example.test:8087",
       "",
       "",
       "",
       "",
       R"(invalid MetadataService URL "mds.example.test:8087")"},
      {"a password in the address stays out of the message",
       kShipped,
       empty,
       {},
       "ftp://ops:s3cret@mds.example.test/?key=k3y#f",
       "",
       "",
       "",
       "",
       R"(invalid MetadataService URL "ftp://mds.example.test/")"},
      {"a password before the host of a bare address stays out of the message",
       kShipped,
       empty,
       {},
       "ops:s3cret@mds.example.test:8087",
       "",
       "",
       "",
       "",
       R"(invalid MetadataService URL "mds.example.test:8087")"},
      {"invalid configured address in the uiapi build",
       kShipped,
       {{"metadataServiceUrl", "ftp://x/"}},
       {},
       {},
       "",
       "",
       "",
       "",
       R"(invalid MetadataService URL "ftp://x/")"},
      {"unsupported platformMode",
       kShipped,
       {{"platformMode", "Cloud"}},
       {},
       {},
       "",
       "",
       "",
       "",
       R"(unsupported platformMode "cloud"; use solvane or meridane)"},
  };
  for (const SelectionCase& c : cases) {
    cli::ScopedDistributionOverride build(c.build);
    EnvGuard env;
    if (c.mode) env.Set("VELLORA_EXECUTION_MODE", *c.mode);
    if (c.url) {
      std::string url = *c.url;
      if (url.starts_with("MDS")) url.replace(0, 3, mds);
      env.Set("VELLORA_METADATA_SERVICE_URL", url);
    }
    Configure(c.config);
    CliResult r = Doctor();
    if (!c.error.empty()) {
      EXPECT_EQ(r.status, 1) << c.name;
      EXPECT_EQ(r.out, "") << c.name;
      EXPECT_EQ(r.err, Routed(c.error)) << c.name;
      continue;
    }
    ASSERT_EQ(r.status, 0) << c.name << "\n" << r;
    json got = json::parse(r.out);
    EXPECT_EQ(got["requestedMode"], c.requested) << c.name;
    EXPECT_EQ(got["selectedMode"], c.selected) << c.name;
    EXPECT_EQ(got["reason"], c.reason) << c.name;
    EXPECT_EQ(got.value("metadataServiceEndpoint", ""), c.endpoint) << c.name;
    EXPECT_EQ(got.value("strictMode", ""), base::TrimSpace(c.build.strict_execution_mode)) << c.name;
    EXPECT_EQ(got["safetyLevel"],
              c.selected == "vador" ? "native_plan_apply_rollback" : "direct_uiapi_no_server_rollback")
        << c.name;
  }
}

TEST_F(ProviderTest, AutoModeProbesTheCapabilities) {
  cli::ScopedDistributionOverride build(kUniversal);
  Configure({{"executionMode", "auto"}, {"metadataServiceUrl", mds_.url() + "//"}});
  mds_.On("GET", "/metadata/v1/capabilities",
          FakeResponse::Json(R"({"big":")" + std::string(1 << 20, 'x') + "\"}"));
  CliResult r = Doctor();
  ASSERT_EQ(r.status, 0) << r;
  EXPECT_EQ(json::parse(r.out)["reason"], "metadata_service_capability_probe_passed");
  ASSERT_EQ(mds_.request_count(), 1u);
  RecordedRequest probe = mds_.request(0);
  EXPECT_EQ(probe.method, "GET");
  EXPECT_EQ(probe.path, "/metadata/v1/capabilities");
  EXPECT_EQ(probe.body, "");
  for (const char* header : {"accessToken", "Authorization", "X-Vellora-User-AccessToken", "Content-Type"}) {
    EXPECT_FALSE(probe.headers.Has(header)) << header;
  }

  // A failed probe never falls back to uiapi.
  const std::string refusal =
      "MetadataService is configured for auto mode but cannot be used; refusing silent UIAPI fallback: ";
  mds_.On("GET", "/metadata/v1/capabilities", FakeResponse::Json("{}", 503));
  r = RunCli({"get", "vador", project_.path(), "x"}, project_.path());
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, Routed(refusal + "capability probe returned HTTP 503"));

  compatibility::ScopedProbeTimeoutForTesting limit{std::chrono::milliseconds(100)};
  mds_.On("GET", "/metadata/v1/capabilities", FakeResponse::Json("{}").WithDelay(1000));
  r = RunCli({"create", "field", project_.path()}, project_.path());
  EXPECT_EQ(r.status, 1);
  const std::string framed = Routed(refusal + "Get \"" + mds_.url() + "/metadata/v1/capabilities\": ");
  EXPECT_TRUE(r.err.starts_with(framed.substr(0, framed.size() - 2))) << r.err;
  EXPECT_EQ(r.out, "");
}

TEST_F(ProviderTest, ConfigurationErrorsComeFirstAndSendNothing) {
  cli::ScopedDistributionOverride build(kUniversal);
  mds_.On("*", "*", FakeResponse::Json("{}"));
  struct Case {
    std::string name;
    std::string file;
    std::string error;
  };
  const std::string address = mds_.url();
  const std::vector<Case> cases = {
      {"missing use", R"({"dev":{}})", "vellora-cli.config.json missing use"},
      {"missing environment", R"({"use":"prod","metadataServiceUrl":")" + address + R"("})",
       "vellora-cli.config.json missing env prod"},
      {"unsupported platformMode",
       R"({"use":"dev","dev":{"platformMode":"x","executionMode":"auto","metadataServiceUrl":")" + address +
           R"("}})",
       R"(unsupported platformMode "x"; use solvane or meridane)"},
      {"not a JSON object", "[1]", ""},
  };
  for (const Case& c : cases) {
    project_.WriteConfig(c.file);
    for (const std::vector<std::string>& words :
         {std::vector<std::string>{"doctor", "provider", project_.path()},
          std::vector<std::string>{"get", "object", project_.path()}}) {
      CliResult r = RunCli(words, project_.path());
      EXPECT_EQ(r.status, 1) << c.name;
      EXPECT_EQ(r.out, "") << c.name;
      if (!c.error.empty()) {
        EXPECT_EQ(r.err, Routed(c.error)) << c.name;
      }
      EXPECT_TRUE(r.err.starts_with("\n")) << c.name << r.err;
    }
  }
  EXPECT_EQ(mds_.request_count(), 0u);
}

TEST_F(ProviderTest, MeridaneProjectsAreSelectedToo) {
  cli::ScopedDistributionOverride build(kShipped);
  project_.WriteConfig(
      R"({"use":"m","m":{"platformMode":" MERIDANE ","mainAppUrl":"https://main.example.test"}})");
  CliResult r = Doctor();
  ASSERT_EQ(r.status, 0) << r;
  json got = json::parse(r.out);
  EXPECT_EQ(got["platformMode"], "meridane");
  EXPECT_EQ(got["compatibility"]["status"], "not_applicable");
}

}  // namespace
}  // namespace vellora::test
