/*
 * Runs the compatibility checks on temporary projects with two fake HTTP services and compares the
 * reports they give, in places down to the exact JSON. A test first writes the configuration, then
 * sets version variables or fake answers, and only then asks for a report, because the report is
 * built from whatever is in place at that moment. Versions reach a check from environment
 * variables, from the project configuration or from a probe of the service, and the message names
 * the source. Request counts on the fake services show when a probe was made and when it was not
 * needed. The ordering of version strings is tested on its own at the end, without the fixture.
 */
#include "compatibility/compatibility.h"

#include <gtest/gtest.h>

#include <chrono>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "base/files.h"
#include "cli/distribution.h"
#include "compatibility/probe.h"
#include "config/config.h"
#include "config/credentials.h"
#include "jsonx/writer.h"
#include "support/env_guard.h"
#include "support/fake_server.h"
#include "support/temp_dir.h"

namespace vellora::test {
namespace {

using nlohmann::json;

// The two known rules, in the order CheckAll reports them: this one is checks[0], the next one
// checks[1]. Tests index the report by that order.
constexpr const char* kRule1 = "highcode.publishValidationGate";
constexpr const char* kRule2 = "setupSvc.apiRegistrar.remoteRuntime";
constexpr const char* kMdsUnavailable =
    "MetadataService version is not available; configure metadataService.version/metadataServiceVersion or "
    "expose /vlmonitor/sck.";
// Expected from both rules when no version is known at all, and also from the second rule when
// only the setup-svc version is missing.
constexpr const char* kSetupUnavailable =
    "setup-svc version is not available; configure setupSvc.version/setupSvcVersion or expose "
    "/vlmonitor/sck.";

// A solvane project whose credentials are complete (loading makes no request), a fake
// MetadataService and a fake setup service.
class CompatibilityTest : public ::testing::Test {
 protected:
  // Writes the active environment `dev`: complete credentials, `setupSvc` at the fake setup
  // service, plus `extra`.
  void Configure(json extra = json::object()) const {
    // The three credentials are given outright so that loading has nothing to resolve over the
    // network. The trailing slash on the setup address is deliberate: ProbesTheServices expects
    // the recorded path to be /vlmonitor/sck with no doubled slash.
    json env = {{"apiSvc", "https://api.example.test"},
                {"accessToken", "a"},
                {"secretKey", "s"},
                {"pluginToken", "p"},
                {"setupSvc", setup_.url() + "/"}};
    // Members of `extra` replace defaults of the same name, so a test can override an address as
    // well as add a version.
    env.update(extra);
    project_.WriteConfig(json({{"use", "dev"}, {"dev", env}}).dump());
    base::RemoveAll(project_.Path(".vellora-cache.json"));  // loading caches the environment
  }

  // Reads the project from disk on each call, so a test can change the file or the fake answers
  // and call it again.
  compatibility::Report All() const { return compatibility::CheckAll(project_.path()); }

  // Cleared before each test, because a version variable in the developer's shell would take the
  // place of the one under test, and a proxy could divert the requests meant for the local fake
  // servers.
  EnvGuard env_{{"HTTP_PROXY", std::nullopt},
                {"http_proxy", std::nullopt},
                {"VELLORA_METADATA_SERVICE_URL", std::nullopt},
                {"VELLORA_METADATA_SERVICE_VERSION", std::nullopt},
                {"VELLORA_SETUP_SVC_VERSION", std::nullopt}};
  // Fixes the build's distribution, so the reports can be compared with a constant:
  // currentSkillVersion ends in the -uiapi given here whatever distribution the tests are built
  // as.
  cli::ScopedDistributionOverride build_{{"vl-fernhollow-uiapi", "-uiapi", "uiapi", "uiapi"}};
  FakeServer mds_;
  FakeServer setup_;
  TempProject project_;
};

// Both versions come from variables. 1.1.40 is below the required 1.1.41, which blocks the second
// rule, while 19.7.R8 equals its baseline and passes; one blocked rule makes the whole report
// blocked.
TEST_F(CompatibilityTest, VersionsFromTheEnvironmentBlockAndPass) {
  Configure();
  // The surrounding blanks must be trimmed: the report below shows 1.1.40 without them.
  EnvGuard versions{{"VELLORA_METADATA_SERVICE_VERSION", " 1.1.40 "},
                    {"VELLORA_SETUP_SVC_VERSION", "19.7.R8"}};
  compatibility::Report r = All();
  std::string text = jsonx::Marshal(compatibility::ToJSON(r));
  // Comparing the text rather than parsed JSON also pins the order of the members and which are
  // left out. The first rule has no MetadataService requirement, so it carries no MetadataService
  // members at all.
  EXPECT_EQ(
      text,
      R"({"status":"blocked","checks":[)"
      R"({"capability":"highcode.publishValidationGate","label":"High-code publish remote validation for )"
      R"(classes, triggers, and timers","status":"passed","currentSkillVersion":"2.2.116-uiapi",)"
      R"("requiredSkillVersion":"2.2.7-vador","currentSetupSvcVersion":"19.7.R8",)"
      R"("requiredSetupSvcVersion":"19.3.R20","message":"setup-svc version 19.7.R8 from )"
      R"(VELLORA_SETUP_SVC_VERSION satisfies 19.3.R20.","reason":"High-code publish depends on the CLI and )"
      R"(target setup-svc validate endpoints /api/vlfag/validate, /api/trigger/validate, and )"
      R"(/api/vlPeak/validate; setup-svc version checks are advisory because customer branches may carry )"
      R"(the capability under non-R version labels."},)"
      R"({"capability":"setupSvc.apiRegistrar.remoteRuntime","label":"API registrar runtime debug/logs and )"
      R"(high-code remote invocation adjustments","status":"blocked","currentSkillVersion":"2.2.116-uiapi",)"
      R"("requiredSkillVersion":"2.2.33-vador","currentMetadataServiceVersion":"1.1.40",)"
      R"("requiredMetadataServiceVersion":"1.1.41","currentSetupSvcVersion":"19.7.R8",)"
      R"("requiredSetupSvcVersion":"19.7.R8","message":"MetadataService version 1.1.40 is lower than )"
      R"(required 1.1.41.","reason":"Requires MetadataService API registrar metadata contracts and reminds )"
      R"(operators to confirm setup-svc runtime debug/log, raw SOAP/XML POST, and remote invocation )"
      R"(contract support."}]})");
  // With both versions known from variables, neither service may be asked.
  EXPECT_EQ(mds_.request_count() + setup_.request_count(), 0u);
}

// Each case: where the versions come from, and what the two checks and the report say.
TEST_F(CompatibilityTest, StatusRules) {
  // The numbered fields follow the report order: status1 and message1 belong to kRule1, status2
  // and message2 to kRule2, and `report` is the overall status.
  struct Case {
    std::string name;
    json config;            // added to the environment
    std::string mds_env;    // VELLORA_METADATA_SERVICE_VERSION, "" unset
    std::string setup_env;  // VELLORA_SETUP_SVC_VERSION, "" unset
    std::string status1, message1, status2, message2, report;
  };
  // A setup-svc below the baseline only warns, and the message says why: branches may differ from
  // the baseline.
  auto low = [](const std::string& current, const std::string& required) {
    return "setup-svc version " + current + " is lower than the recommended baseline " + required +
           "; customer branches may differ, so confirm the target setup-svc supports this capability or "
           "switch "
           "environments.";
  };
  // A low setup-svc gives a warning, a low MetadataService blocks. 19.2 is below 19.3.R20 because
  // 2 is less than 3 in the second place; 19.7.R10 is above 19.7.R8 because 10 and 8 compare as
  // numbers. The number 1000000 is read as the text 1e+06, whose digit runs 1 and 06 beat 1.1.41
  // at the second place, 6 against 1. In the last case the configured 9.9 and 99 would pass, so
  // the warnings prove that the variables won.
  const std::vector<Case> cases = {
      {"only setup-svc known and lower", json::object(), "", "19.2", "warning", low("19.2", "19.3.R20"),
       "warning", low("19.2", "19.7.R8"), "warning"},
      {"nothing known", json::object(), "", "", "unknown", kSetupUnavailable, "unknown", kSetupUnavailable,
       "unknown"},
      {"setup-svc satisfies but MetadataService message stays",
       {{"metadataServiceVersion", "1.1.41.0"}},
       "",
       "19.7.R10",
       "passed",
       "setup-svc version 19.7.R10 from VELLORA_SETUP_SVC_VERSION satisfies 19.3.R20.",
       "passed",
       "MetadataService version 1.1.41.0 from project config satisfies 1.1.41.",
       "passed"},
      {"blocked stays blocked when setup-svc is unknown",
       {{"metadataService", {{"version", "1.0"}}}},
       "",
       "",
       "unknown",
       kSetupUnavailable,
       "blocked",
       kSetupUnavailable,
       "blocked"},
      {"dotted key is a literal key name; numbers count in their text form",
       {{"metadataService.version", 1000000}, {"setupSvc.version", "20.1.R1"}},
       "",
       "",
       "passed",
       "setup-svc version 20.1.R1 from project config satisfies 19.3.R20.",
       "passed",
       "MetadataService version 1e+06 from project config satisfies 1.1.41.",
       "passed"},
      {"environment beats configuration",
       {{"metadata_service_version", "9.9"}, {"setup_svc_version", "99"}},
       "1.1.41",
       "1",
       "warning",
       low("1", "19.3.R20"),
       "warning",
       low("1", "19.7.R8"),
       "warning"},
  };
  // The services and the project are shared by all cases, so each pass rewrites the configuration
  // and drops the cached environment through Configure.
  for (const Case& c : cases) {
    Configure(c.config);
    // Declared inside the loop so that its variables are restored at the end of each pass and
    // cannot leak into the next case.
    EnvGuard versions;
    if (!c.mds_env.empty()) versions.Set("VELLORA_METADATA_SERVICE_VERSION", c.mds_env);
    if (!c.setup_env.empty()) versions.Set("VELLORA_SETUP_SVC_VERSION", c.setup_env);
    // A case with no setup-svc version must end as unknown, so the probe is made to fail.
    setup_.On("GET", "/vlmonitor/sck", FakeResponse::Json("{}", 404));
    compatibility::Report r = All();
    // Stops here on a wrong count, since the lines below index both checks.
    ASSERT_EQ(r.checks.size(), 2u) << c.name;
    EXPECT_EQ(r.checks[0].status, c.status1) << c.name;
    EXPECT_EQ(r.checks[0].message, c.message1) << c.name;
    EXPECT_EQ(r.checks[1].status, c.status2) << c.name;
    EXPECT_EQ(r.checks[1].message, c.message2) << c.name;
    EXPECT_EQ(r.status, c.report) << c.name;
  }
}

TEST_F(CompatibilityTest, ProbesTheServices) {
  // The address is nested under metadataService and ends in three slashes; the path check below
  // shows that they are stripped before the probe path is appended.
  Configure({{"metadataService", {{"url", mds_.url() + "///"}}}});
  // Only the first JSON value of an answer is read: what follows it does not matter.
  mds_.On("GET", "/vlmonitor/sck",
          FakeResponse::Json(R"({"data":{"data":{"codeVersion":"1.1.50"}}} trailing)"));
  // The version may sit at the top of the answer, as here, or two `data` levels down, as in the
  // MetadataService answer above.
  setup_.On("GET", "/vlmonitor/sck", FakeResponse::Json(R"({"status":"UP","version":"19.7.R9"} {"x":1})"));
  compatibility::Report r = All();
  EXPECT_EQ(r.status, "passed");
  EXPECT_EQ(r.checks[1].message, "MetadataService version 1.1.50 from /vlmonitor/sck satisfies 1.1.41.");
  EXPECT_EQ(r.checks[0].message, "setup-svc version 19.7.R9 from /vlmonitor/sck satisfies 19.3.R20.");
  ASSERT_EQ(mds_.request_count(), 1u) << "versions are resolved once for both rules";
  ASSERT_EQ(setup_.request_count(), 1u);
  // The configuration does hold an accessToken, so its absence from the headers is a decision of
  // the probe and not a lack of one to send.
  for (const RecordedRequest& req : {mds_.request(0), setup_.request(0)}) {
    EXPECT_EQ(req.method, "GET");
    EXPECT_EQ(req.path, "/vlmonitor/sck");
    EXPECT_FALSE(req.headers.Has("accessToken")) << "probes carry no token";
  }

  // No version at /vlmonitor/sck: the capabilities answer is asked next.
  mds_.ClearRequests();
  // The body names a version, but the status is 404, so it must not count. If it did, 2.0 would
  // satisfy the rule and the second address would never be asked.
  mds_.On("GET", "/vlmonitor/sck", FakeResponse::Json(R"({"version":"2.0"})", 404));
  mds_.On("GET", "/metadata/v1/capabilities", FakeResponse::Json(R"({"serviceVersion":"1.1.90"})"));
  r = All();
  EXPECT_EQ(r.checks[1].message,
            "MetadataService version 1.1.90 from /metadata/v1/capabilities satisfies 1.1.41.");
  EXPECT_EQ(mds_.last_request().path, "/metadata/v1/capabilities");
  // One request for each address: the failed one, then the fallback.
  EXPECT_EQ(mds_.request_count(), 2u);

  // A version that is an object or a list is no version: the next member stands in.
  mds_.On("GET", "/vlmonitor/sck",
          FakeResponse::Json(R"({"codeVersion":{"x":1},"serviceVersion":"1.1.60","version":[1]})"));
  // The capabilities address still answers 1.1.90, so seeing 1.1.60 from /vlmonitor/sck proves
  // that the fallback was not taken.
  r = All();
  EXPECT_EQ(r.checks[1].message, "MetadataService version 1.1.60 from /vlmonitor/sck satisfies 1.1.41.");
}

TEST_F(CompatibilityTest, ASlowProbeGivesNoVersion) {
  // The limit is a quarter of the 400 ms delay below, which leaves room for a slow machine without
  // making the test long.
  compatibility::ScopedProbeTimeoutForTesting limit{std::chrono::milliseconds(100)};
  Configure({{"metadataServiceUrl", mds_.url()}});
  // The pattern covers every path, so the fallback address is as slow as the first and cannot
  // supply a version either.
  mds_.On("GET", "*", FakeResponse::Json(R"({"version":"1.1.50"})").WithDelay(400));
  setup_.On("GET", "*", FakeResponse::Json(R"({"version":"19.7.R9"})").WithDelay(400));
  // Answers that came in time would carry a version: none means the limit cut them off.
  compatibility::Report r = All();
  EXPECT_EQ(r.status, "unknown");
  EXPECT_EQ(r.checks[1].current_metadata_service, "");
}

// The mode is written with a leading blank and a capital, and the report gives it as meridane.
// Both service addresses are set, so the absence of requests comes from the mode and not from
// missing addresses.
TEST_F(CompatibilityTest, MeridaneProjectsAreNotApplicable) {
  project_.WriteConfig(json({{"use", "m"},
                             {"m",
                              {{"platformMode", " Meridane"},
                               {"mainAppUrl", "https://main.example.test"},
                               {"metadataServiceUrl", mds_.url()},
                               {"setupSvc", setup_.url()}}}})
                           .dump());
  compatibility::Report r = All();
  // The checks still state the build's version and the required one, but no service versions,
  // since none were looked up.
  EXPECT_EQ(
      jsonx::Marshal(compatibility::ToJSON(r)),
      R"({"status":"not_applicable","platformMode":"meridane","checks":[)"
      R"({"capability":"highcode.publishValidationGate","label":"High-code publish remote validation for )"
      R"(classes, triggers, and timers","status":"not_applicable","currentSkillVersion":"2.2.116-uiapi",)"
      R"("requiredSkillVersion":"2.2.7-vador","message":"This compatibility rule targets Solvane setup-svc )"
      R"(validation routes; meridane high-code uses the independent authenticated main-app Struts Action )"
      R"(contract.","reason":"High-code publish depends on the CLI and target setup-svc validate endpoints )"
      R"(/api/vlfag/validate, /api/trigger/validate, and /api/vlPeak/validate; setup-svc version checks are )"
      R"(advisory because customer branches may carry the capability under non-R version labels."},)"
      R"({"capability":"setupSvc.apiRegistrar.remoteRuntime","label":"API registrar runtime debug/logs and )"
      R"(high-code remote invocation adjustments","status":"not_applicable","currentSkillVersion":)"
      R"("2.2.116-uiapi","requiredSkillVersion":"2.2.33-vador","message":"This compatibility rule targets )"
      R"(Solvane setup-svc runtime routes; meridane API-registrar runtime debug/log actions remain )"
      R"(unsupported, while metadata CRUD uses MetadataService.","reason":"Requires MetadataService API )"
      R"(registrar metadata contracts and reminds operators to confirm setup-svc runtime debug/log, raw )"
      R"(SOAP/XML POST, and remote invocation contract support."}]})");
  EXPECT_EQ(mds_.request_count() + setup_.request_count(), 0u);

  // An unknown name leaves the list empty, yet the status still comes from the mode. In a solvane
  // project the same call reports passed, as UnknownNamesAreSkipped shows.
  EXPECT_EQ(jsonx::Marshal(compatibility::ToJSON(compatibility::CheckProject(project_.path(), {"nope"}))),
            R"({"status":"not_applicable","platformMode":"meridane","checks":[]})");
}

TEST_F(CompatibilityTest, UnknownNamesAreSkipped) {
  Configure({{"metadataServiceUrl", mds_.url()}});
  // The result keeps the order of the names asked for, here the reverse of CheckAll, with the
  // unknown one dropped without an error.
  compatibility::Report r = compatibility::CheckProject(project_.path(), {"nope", kRule2, kRule1});
  ASSERT_EQ(r.checks.size(), 2u);
  EXPECT_EQ(r.checks[0].capability, kRule2);
  EXPECT_EQ(r.checks[1].capability, kRule1);

  // The call above may have probed the service; the count must start from zero for the check
  // below.
  mds_.ClearRequests();
  // With no rule left there is nothing to fail, so the status is passed and no version is
  // resolved.
  EXPECT_EQ(jsonx::Marshal(compatibility::ToJSON(compatibility::CheckProject(project_.path(), {"nope"}))),
            R"({"status":"passed","checks":[]})");
  EXPECT_EQ(mds_.request_count(), 0u);
}

TEST_F(CompatibilityTest, ConfigurationThatCannotBeLoaded) {
  // The file names an environment that does not exist: loading fails, yet its address is read.
  project_.WriteConfig(json({{"use", "gone"}, {"dev", {{"metadataServiceUrl", mds_.url()}}}}).dump());
  // The load error is carried whole into the message of both checks, project path included.
  const std::string load_error = "no valid vellora-cli config found in " + project_.path();
  compatibility::Report r = All();
  EXPECT_EQ(r.status, "unknown");
  EXPECT_EQ(r.checks[0].message,
            "setup-svc version could not be checked because Vellora CLI config is not ready: " + load_error);
  EXPECT_EQ(r.checks[1].message, r.checks[0].message);
  EXPECT_EQ(mds_.request_count(), 0u) << "the file's active environment names no address";

  // Credentials that cannot be resolved fail loading too; the address in the file still gives a
  // version, while setup-svc (known only from loaded settings) stays unknown.
  FakeServer developer_api;  // answers 404 to everything
  // Sends credential resolution to the local server. The environment below has a username but no
  // tokens, so loading has to ask for them and fails.
  config::ScopedDeveloperAPIBaseForTesting base{developer_api.url()};
  project_.WriteConfig(
      json({{"use", "dev"}, {"dev", {{"metadataServiceUrl", mds_.url()}, {"username", "u"}}}}).dump());
  // Takes the expected text from a direct load instead of spelling it out. The assertion after it
  // guards the premise: if loading succeeded, the rest would test nothing.
  std::string why;
  try {
    config::Load(project_.path());
  } catch (const std::exception& e) {
    why = e.what();
  }
  ASSERT_FALSE(why.empty());
  mds_.On("GET", "/vlmonitor/sck", FakeResponse::Json(R"({"version":"1.1.60"})"));
  r = All();
  EXPECT_EQ(r.checks[1].message,
            "setup-svc version could not be checked because Vellora CLI config is not ready: " + why);
  EXPECT_EQ(r.checks[1].current_metadata_service, "1.1.60");
  // 1.1.60 would satisfy 1.1.41, but a configuration that fails to load keeps the check from
  // passing.
  EXPECT_EQ(r.checks[1].status, "unknown");
  EXPECT_EQ(mds_.request_count(), 1u);
}

// A version is compared as its runs of digits, one after the other; letters and punctuation only
// separate them.
TEST(CompareVersionsTest, RunsOfDigitsCompareInOrder) {
  struct Case {
    const char* a;
    const char* b;
    int want;
  };
  const std::vector<Case> cases = {
      {"1.1.41", "1.1.41.0", 0},
      {"19.7.R10", "19.7.R8", 1},
      {"19.3.R20", "19.7.R8", -1},
      {"2.2.33-vador", "2.2.33", 0},
      {"", "0", 0},
      {"v2", "1.9", 1},
      {"1.1.40", "1.1.41", -1},
      {"99999999999999999999999", "1", 1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(compatibility::CompareMetadataServiceVersion(c.a, c.b), c.want) << c.a << " vs " << c.b;
    // The other function gets the arguments swapped and must give the opposite sign, which checks
    // both that the two functions agree and that the order is symmetric.
    EXPECT_EQ(compatibility::CompareSetupSvcVersion(c.b, c.a), -c.want) << c.b << " vs " << c.a;
  }
}

}  // namespace
}  // namespace vellora::test
