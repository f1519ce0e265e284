// The environment audit: address redaction, the unauthenticated health probe against an
// in-process MetadataService, the configuration facts, the gate and status rules, and the whole
// `vellora scan vador <project> setup-svc-live-replay-environment` output.
#include "livereplay/environment/environment.h"

#include <gtest/gtest.h>

#include <chrono>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "base/redact.h"
#include "harness.h"
#include "parity_fixture.h"
#include "stage_once.h"
#include "support/fake_server.h"
#include "support/golden.h"

namespace vellora::test {
namespace {

using livereplay::contract::StringList;
using nlohmann::json;
using nlohmann::ordered_json;

constexpr std::string_view kEnvironmentWord = "setup-svc-live-replay-environment";

// The headers that would identify the caller; the probe sends none of them.
void EnvExpectNoCredentials(const RecordedRequest& request, const std::string& label) {
  for (std::string_view name : {"Authorization", "AccessToken", "X-Vellora-User-AccessToken", "Cookie"})
    EXPECT_FALSE(request.headers.Has(name)) << label << ": " << name << " sent to " << request.Summary();
}

// `text` with every occurrence of `from` replaced by `to`.
std::string EnvReplaceAll(std::string text, const std::string& from, const std::string& to) {
  for (size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size())
    text.replace(at, from.size(), to);
  return text;
}

TEST(LiveReplayEnvironmentRedact, Addresses) {
  struct Case {
    std::string in;
    std::string want;
  } cases[] = {
      {"", ""},
      {"  \t ", ""},
      {" http://127.0.0.1:8087/ ", "http://127.0.0.1:8087/"},
      {"https://ops:s3cret@mds.example.com:8443/base/?token=abc#frag", "https://mds.example.com:8443/base/"},
      {"http://ops@127.0.0.1:8087?", "http://127.0.0.1:8087"},
      // Not URLs with a scheme and a host: shown as they are, without anything up to an "@".
      {"user@host:8087", "host:8087"},
      {"ops:pw@mds.local", "mds.local"},
      // User information no URL parser accepts goes first, to the last "@"; the address then parses.
      {"http://op s:pw@mds.local/x", "http://mds.local/x"},
      {"host:8087", "host:8087"},
      {"http://[::1", "http://[::1"},
      {"mds.local/path?x=1", "mds.local/path?x=1"},
  };
  for (const Case& c : cases) EXPECT_EQ(base::RedactEndpoint(c.in), c.want) << "[" << c.in << "]";
}

TEST(LiveReplayEnvironmentRedact, AddressesInsideTexts) {
  struct Case {
    std::string in;
    std::string want;
  } cases[] = {
      {R"(Get "http://u:p@127.0.0.1:1/actuator/health?x=1#y": refused)",
       R"(Get "http://127.0.0.1:1/actuator/health": refused)"},
      {"from https://a:b@x.example/y to http://c@z.example", "from https://x.example/y to http://z.example"},
      {"Failed to connect to 127.0.0.1 port 9: Connection refused",
       "Failed to connect to 127.0.0.1 port 9: Connection refused"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(base::RedactEndpointsInText(c.in), c.want) << c.in;
}

TEST(LiveReplayEnvironmentRedact, DerivedEndpoints) {
  struct Case {
    std::string base;
    std::string prefix;
    std::string want;
  } cases[] = {
      {"", "/setup", ""},
      {"  / ", "/setup", ""},
      {"  https://tenant.example.com//  ", "", "https://tenant.example.com/setup"},
      {"https://tenant.example.com", " //custom/v2 ", "https://tenant.example.com/custom/v2"},
      {"https://tenant.example.com", "api", "https://tenant.example.com/api"},
      {"https://tenant.example.com", "/", "https://tenant.example.com/"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(livereplay::environment::DerivedEndpoint(c.base, c.prefix, "/setup"), c.want)
        << c.base << " " << c.prefix;
}

class LiveReplayEnvironmentProbe : public ::testing::Test {
 protected:
  ordered_json Probe(const std::string& base,
                     std::chrono::milliseconds limit = std::chrono::milliseconds(2000)) {
    return ToJSON(livereplay::environment::EndpointHealth(base, limit));
  }
  FakeServer mds_;
};

TEST_F(LiveReplayEnvironmentProbe, StatusClasses) {
  struct Case {
    int code;
    std::string reachableAndStatus;
  } cases[] = {
      {200, R"("reachable":true,"status":"reachable")"},
      {401, R"("reachable":true,"status":"reachable_auth_required")"},
      {403, R"("reachable":true,"status":"reachable_auth_required")"},
      {404, R"("reachable":true,"status":"reachable")"},
      {499, R"("reachable":true,"status":"reachable")"},
      {500, R"("reachable":false,"status":"http_error")"},
      {503, R"("reachable":false,"status":"http_error")"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    mds_.ClearRequests();
    mds_.On("GET", "/actuator/health", FakeResponse::Json(R"({"status":"UP","components":{}})", c.code));
    EXPECT_EQ(Probe(mds_.url() + "/").dump(), R"({"url":")" + mds_.url() + R"(/",)" + c.reachableAndStatus +
                                                  R"(,"httpCode":)" + std::to_string(c.code) + "}");
    ASSERT_EQ(mds_.request_count(), 1u);
    RecordedRequest sent = mds_.request(0);
    EXPECT_EQ(sent.Summary(), "GET /actuator/health");
    EXPECT_EQ(sent.body_size, 0u);
    EnvExpectNoCredentials(sent, "probe");
  }
}

TEST_F(LiveReplayEnvironmentProbe, UserInformationQueryAndFragmentAreNeitherSentNorShown) {
  mds_.On("GET", "/actuator/health", FakeResponse::Json("{}"));
  std::string base = "http://ops:s3cret@127.0.0.1:" + std::to_string(mds_.port()) + "/?token=abc#frag";
  EXPECT_EQ(Probe(base).dump(),
            R"({"url":")" + mds_.url() + R"(/","reachable":true,"status":"reachable","httpCode":200})");
  ASSERT_EQ(mds_.request_count(), 1u);
  EXPECT_EQ(mds_.request(0).Summary(), "GET /actuator/health");
  EnvExpectNoCredentials(mds_.request(0), "user information");
}

TEST_F(LiveReplayEnvironmentProbe, RedirectToAnotherPortCarriesNoCredential) {
  FakeServer other;
  other.On("GET", "/actuator/health", FakeResponse::Json("{}", 401));
  mds_.On("GET", "/actuator/health",
          FakeResponse::Redirect(other.url() + "/actuator/health")
              .WithHeader("Set-Cookie", "SESSION=abc; Path=/"));
  std::string base = "http://ops:s3cret@127.0.0.1:" + std::to_string(mds_.port());
  EXPECT_EQ(Probe(base).dump(),
            R"({"url":")" + mds_.url() +
                R"(","reachable":true,"status":"reachable_auth_required","httpCode":401})");
  ASSERT_EQ(mds_.request_count(), 1u);
  ASSERT_EQ(other.request_count(), 1u);
  EnvExpectNoCredentials(mds_.request(0), "first hop");
  EnvExpectNoCredentials(other.request(0), "after the redirect");
}

TEST_F(LiveReplayEnvironmentProbe, FailuresAreStatuses) {
  mds_.On("GET", "/actuator/health", FakeResponse::Json("{}").WithDelay(600));
  std::string closed;
  {
    FakeServer gone;
    closed = gone.url();
  }
  struct Case {
    std::string name;
    std::string base;
    std::chrono::milliseconds limit;
    std::string head;   // the JSON up to the error
    std::string error;  // the error's beginning
  } cases[] = {
      {"slower than the limit", mds_.url(), std::chrono::milliseconds(50),
       R"({"url":")" + mds_.url() + R"(","reachable":false,"status":"unreachable")",
       "Get \"" + mds_.url() + "/actuator/health\": "},
      {"closed port", closed + "/", std::chrono::milliseconds(2000),
       R"({"url":")" + closed + R"(/","reachable":false,"status":"unreachable")",
       "Get \"" + closed + "/actuator/health\": "},
      {"no URL, user information before @", " user@host:8087 ", std::chrono::milliseconds(2000),
       R"({"url":"host:8087","reachable":false,"status":"unreachable")",
       R"(Get "host:8087/actuator/health": unsupported protocol scheme "host")"},
      {"malformed", "http://[::1", std::chrono::milliseconds(2000),
       R"({"url":"http://[::1","reachable":false,"status":"invalid_url")",
       R"(parse "http://[::1/actuator/health": )"},
      {"no scheme", "://mds.local", std::chrono::milliseconds(2000),
       R"({"url":"://mds.local","reachable":false,"status":"invalid_url")",
       R"(parse "://mds.local/actuator/health": )"},
  };
  for (const Case& c : cases) {
    ordered_json got = Probe(c.base, c.limit);
    std::string error = got.value("error", "");
    got.erase("error");
    EXPECT_EQ(got.dump(), c.head + "}") << c.name;
    EXPECT_TRUE(error.starts_with(c.error)) << c.name << ": " << error;
    EXPECT_EQ(error.find("user@"), std::string::npos) << c.name;
  }
  EXPECT_EQ(Probe("  ").dump(), R"({"url":"","reachable":false,"status":"not_configured"})");
}

class LiveReplayEnvironmentConfig : public LiveReplayTest {};

TEST_F(LiveReplayEnvironmentConfig, FactsFromTheSelectedEnvironmentOrTheLegacyBlock) {
  struct Case {
    std::string name;
    std::optional<std::string> config;   // vellora-cli.config.json, none when absent
    std::optional<std::string> package;  // package.json
    std::string base;
    std::string want;
  } cases[] = {
      {"no configuration file", std::nullopt, std::nullopt, "",
       R"({"configFileExists":false,"setupSvcConfigured":false,"apiSvcConfigured":false,)"
       R"("accessTokenConfigured":false,"metadataServiceConfigured":false,"metadataServiceEndpoint":""})"},
      {"a use naming a missing environment, with the legacy block",
       R"({"use":"qa","dev":{"setupSvc":"https://not-this.example.com"}})",
       R"({"devConsoleConfig":{"baseUrl":"https://ops:pw@tenant.example.com/","apiSvcPrefix":"api/v2",)"
       R"("accessToken":"tok-secret-2"}})",
       " http://127.0.0.1:8087?x=1 ",
       R"({"configFileExists":true,"configProfile":"qa","setupSvcConfigured":true,)"
       R"("setupSvcEndpoint":"https://tenant.example.com/setup","apiSvcConfigured":true,)"
       R"("apiSvcEndpoint":"https://tenant.example.com/api/v2","accessTokenConfigured":true,)"
       R"("metadataServiceConfigured":true,"metadataServiceEndpoint":"http://127.0.0.1:8087",)"
       R"("metadataServiceTokenSource":"accessToken"})"},
      {"an environment holding only a token", R"({"use":"dev","dev":{"token":"tok-secret-3"}})", std::nullopt,
       "",
       R"({"configFileExists":true,"configProfile":"dev","setupSvcConfigured":false,"apiSvcConfigured":false,)"
       R"("accessTokenConfigured":true,"metadataServiceConfigured":false,"metadataServiceEndpoint":"",)"
       R"("metadataServiceTokenSource":"accessToken"})"},
      {"the metadataService object",
       R"({"use":"dev","dev":{"metadataService":{"url":"http://mds.local","token":"tok-secret-4"},)"
       R"("setupSvc":"https://u:pw@setup.example.com/s?q=1","apiSvc":" api.local "}})",
       std::nullopt, "",
       R"({"configFileExists":true,"configProfile":"dev","setupSvcConfigured":true,)"
       R"("setupSvcEndpoint":"https://setup.example.com/s","apiSvcConfigured":true,"apiSvcEndpoint":"api.local",)"
       R"("accessTokenConfigured":true,"metadataServiceConfigured":true,"metadataServiceEndpoint":"",)"
       R"("metadataServiceTokenSource":"metadataService"})"},
      {"metadataServiceAccessToken replaces the object's token",
       R"({"use":"dev","dev":{"metadataService":{"accessToken":"a-secret"},"metadataServiceAccessToken":"b-secret",)"
       R"("metadata_service_url":"http://x.local"}})",
       std::nullopt, "",
       R"({"configFileExists":true,"configProfile":"dev","setupSvcConfigured":false,"apiSvcConfigured":false,)"
       R"("accessTokenConfigured":true,"metadataServiceConfigured":true,"metadataServiceEndpoint":"",)"
       R"("metadataServiceTokenSource":"metadataServiceAccessToken"})"},
      {"a use that is no text reads the legacy block", R"({"use":7,"7":{"setupSvc":"https://not-this"}})",
       R"({"devConsoleConfig":{"setupSvc":"https://legacy.example.com"}})", "",
       R"({"configFileExists":true,"setupSvcConfigured":true,"setupSvcEndpoint":"https://legacy.example.com",)"
       R"("apiSvcConfigured":false,"accessTokenConfigured":false,"metadataServiceConfigured":false,)"
       R"("metadataServiceEndpoint":""})"},
      {"an environment with keys leaves the legacy block unread",
       R"({"use":"dev","dev":{"apiSvc":"https://a"}})",
       R"({"devConsoleConfig":{"setupSvc":"https://legacy.example.com"}})", "",
       R"({"configFileExists":true,"configProfile":"dev","setupSvcConfigured":false,"apiSvcConfigured":true,)"
       R"("apiSvcEndpoint":"https://a","accessTokenConfigured":false,"metadataServiceConfigured":false,)"
       R"("metadataServiceEndpoint":""})"},
      {"a configuration that is no object", "[1]", std::nullopt, "",
       R"({"configFileExists":true,"setupSvcConfigured":false,"apiSvcConfigured":false,)"
       R"("accessTokenConfigured":false,"metadataServiceConfigured":false,"metadataServiceEndpoint":""})"},
  };
  for (const Case& c : cases) {
    TempProject project;
    if (c.config) project.WriteConfig(*c.config);
    if (c.package) project.Write("package.json", *c.package);
    std::string got = ToJSON(livereplay::environment::EnvironmentConfigFor(project.path(), c.base)).dump();
    EXPECT_EQ(got, c.want) << c.name;
    for (std::string_view secret : {"secret", "pw@", "x=1"})
      EXPECT_EQ(got.find(secret), std::string::npos) << c.name;
  }
}

// The judged facts: a configured project, a reachable MetadataService, nothing missing.
livereplay::environment::EnvironmentResult EnvReadyFacts() {
  livereplay::environment::EnvironmentResult r;
  r.project = "/home/dev/my proj";
  r.config.configFileExists = true;
  r.metadataService = {"http://127.0.0.1:8087", true, "reachable", 200, ""};
  r.metadataServiceDatasource.status = "missing_real_datasource";
  r.metadataServiceDatasource.startCommandHint = "cd mds && ./run";
  r.captureSources.status = "complete";
  r.captureSources.sourceFiles = 3;
  r.completionAudit.status = "blocked_missing_live_replay_evidence";
  return r;
}

TEST(LiveReplayEnvironmentJudge, OverallStatusFirstRuleThatApplies) {
  using Facts = livereplay::environment::EnvironmentResult;
  struct Case {
    std::string name;
    void (*change)(Facts&);
    std::string status;
    StringList blockingIssues;
  } cases[] = {
      {"ready", [](Facts&) {}, "ready_for_replay_capture", {}},
      {"no configuration file, MetadataService reachable",
       [](Facts& f) { f.config.configFileExists = false; },
       "blocked_missing_project_config",
       {"project_config: missing"}},
      {"both blocking",
       [](Facts& f) {
         f.config.configFileExists = false;
         f.metadataService = {"", false, "not_configured", 0, ""};
       },
       "blocked_missing_project_config",
       {"project_config: missing", "metadata_service_health: not_configured"}},
      {"answer 503",
       [](Facts& f) {
         f.metadataService = {"http://127.0.0.1:8087", false, "http_error", 503, ""};
         f.completionAudit.status = "passed";
       },
       "blocked_metadata_service_unreachable",
       {"metadata_service_health: http_error"}},
      {"401 does not block",
       [](Facts& f) { f.metadataService.status = "reachable_auth_required"; },
       "ready_for_replay_capture",
       {}},
      {"completion passed with missing sources",
       [](Facts& f) {
         f.completionAudit.status = "passed";
         f.captureSources.sourceFilesMissing = 2;
         f.captureSources.sourceFilesIncomplete = 1;
       },
       "passed",
       {}},
      {"blocked evidence whatever the sources say",
       [](Facts& f) {
         f.completionAudit.status = "blocked_live_replay_evidence";
         f.captureSources.sourceFilesMissing = 2;
       },
       "evidence_collection_in_progress",
       {}},
      {"incomplete sources",
       [](Facts& f) { f.captureSources.sourceFilesIncomplete = 1; },
       "evidence_collection_in_progress",
       {}},
      {"missing sources",
       [](Facts& f) { f.captureSources.sourceFilesMissing = 1; },
       "ready_for_capture_source_workspace",
       {}},
  };
  for (const Case& c : cases) {
    Facts facts = EnvReadyFacts();
    c.change(facts);
    livereplay::environment::JudgeEnvironment(facts);
    EXPECT_EQ(facts.status, c.status) << c.name;
    EXPECT_EQ(facts.blockingIssues, c.blockingIssues) << c.name;
    ASSERT_EQ(facts.gates.size(), 5u) << c.name;
    EXPECT_EQ(facts.gates[2].status, "missing_real_datasource") << c.name;
    EXPECT_FALSE(facts.gates[2].blocking) << c.name;
  }
}

TEST(LiveReplayEnvironmentJudge, NextCommandsStartWithTheStartSentenceWhenUnreachable) {
  const StringList four = {
      "vellora capabilities vador '/home/dev/my proj'",
      "vellora scan vador '/home/dev/my proj' setup-svc-live-replay-preflight",
      "vellora scan vador '/home/dev/my proj' setup-svc-live-replay-source-health --source-readiness "
      "incomplete",
      "vellora scan vador '/home/dev/my proj' setup-svc-live-replay-completion-audit",
  };
  auto with = [&](StringList front) {
    front.insert(front.end(), four.begin(), four.end());
    return front;
  };
  const std::string rerun =
      ", then rerun vellora scan vador '/home/dev/my proj' setup-svc-live-replay-environment";
  struct Case {
    std::string name;
    livereplay::environment::EndpointCheck probe;
    std::string hint;
    StringList want;
  } cases[] = {
      {"reachable", {"http://127.0.0.1:8087", true, "reachable", 200, ""}, "cd mds && ./run", four},
      {"unreachable, with the hint",
       {"http://127.0.0.1:8087/a b", false, "unreachable", 0, "refused"},
       "cd mds && ./run",
       with({"Start MetadataService at 'http://127.0.0.1:8087/a b'" + rerun, "cd mds && ./run"})},
      {"http error, blank hint",
       {"host:8087", false, "http_error", 500, ""},
       "  ",
       with({"Start MetadataService at host:8087" + rerun})},
  };
  for (const Case& c : cases) {
    livereplay::environment::EnvironmentResult facts = EnvReadyFacts();
    facts.metadataService = c.probe;
    facts.metadataServiceDatasource.startCommandHint = c.hint;
    livereplay::environment::JudgeEnvironment(facts);
    EXPECT_EQ(facts.nextCommands, c.want) << c.name;
  }
}

// The command through `vellora scan vador`, with MetadataService played by an in-process server.
class LiveReplayEnvironmentScan : public LiveReplayTest {
 protected:
  LiveReplayEnvironmentScan() {
    project_.WriteConfig(json{{"use", "dev"},
                              {"dev",
                               {{"setupSvc", "https://ops:setup-pw@setup.example.com/setup-svc?tenant=1"},
                                {"accessToken", "tok-secret-1"},
                                {"metadataService", {{"url", mds_.url()}}}}}}
                             .dump());
  }

  ordered_json Scan(const std::string& project, std::string_view word, const std::string& cwd,
                    const StringList& more = {}) {
    StringList words = {"scan", "vador", project, std::string(word)};
    words.insert(words.end(), more.begin(), more.end());
    last_ = RunCli(words, cwd);
    EXPECT_EQ(last_.status, 0) << last_;
    EXPECT_EQ(last_.err, "") << last_;
    EXPECT_TRUE(last_.out.starts_with("{\n  \"mode\": \"setup-svc-live-replay-environment\",\n")) << last_;
    for (std::string_view secret : {"tok-secret-1", "setup-pw", "ops:", "tenant=1"})
      EXPECT_EQ(last_.out.find(secret), std::string::npos) << secret;
    return last_.status == 0 ? ordered_json::parse(last_.out) : ordered_json();
  }

  // The output with the project folder and the server's port written as fixed texts.
  std::string Stable(const std::string& out) const {
    return EnvReplaceAll(EnvReplaceAll(out, project_.path(), "/home/dev/proj"),
                         ":" + std::to_string(mds_.port()), ":8087");
  }

  FakeServer mds_;
  CliResult last_;
};

TEST_F(LiveReplayEnvironmentScan, ReachableMetadataServiceAnswering404) {
  mds_.On("GET", "/actuator/health", FakeResponse::Json(R"({"error":"not found"})", 404));
  std::string first;
  for (std::string_view word : {"setup-svc-live-replay-environment", "setup-svc-live-replay-env",
                                " Parity-Live-Replay-Environment ", "setup-svc-parity-replay-environment"}) {
    // Words after the scan word are not read.
    ordered_json r = Scan(project_.path(), word, project_.path(), {"--limit", "3", "extra"});
    EXPECT_EQ(r["metadataService"].dump(),
              R"({"url":")" + mds_.url() + R"(","reachable":true,"status":"reachable","httpCode":404})")
        << word;
    if (first.empty()) first = last_.out;
    EXPECT_EQ(last_.out, first) << word;
  }
  ASSERT_EQ(mds_.request_count(), 4u);
  for (const RecordedRequest& sent : mds_.requests()) {
    EXPECT_EQ(sent.Summary(), "GET /actuator/health");
    EnvExpectNoCredentials(sent, "configured token");
  }
  ExpectGolden(Stable(first), "tests/livereplay/testdata/environment_reachable.json");
}

TEST_F(LiveReplayEnvironmentScan, StoppedMetadataServiceBlocksWithTheStartSentence) {
  std::string spaced = project_.MakeDir("my proj");
  project_.Write(
      "my proj/vellora-cli.config.json",
      json{{"use", "dev"}, {"dev", {{"metadataServiceUrl", "http://ops:mds-pw@127.0.0.1:9/?k=v#f"}}}}.dump());
  ordered_json r = Scan(spaced, kEnvironmentWord, project_.path());
  EXPECT_EQ(r["project"], spaced);
  EXPECT_EQ(r["status"], "blocked_metadata_service_unreachable");
  EXPECT_EQ(r["blockingIssues"], StringList{"metadata_service_health: unreachable"});
  EXPECT_EQ(r["gates"][1]["summary"]["url"], "http://127.0.0.1:9/");
  EXPECT_EQ(r["gates"][1]["summary"]["httpCode"], 0);
  const std::string p = "'" + spaced + "'";
  ASSERT_EQ(r["nextCommands"].size(), 6u);
  EXPECT_EQ(r["nextCommands"][0],
            "Start MetadataService at http://127.0.0.1:9/, then rerun vellora scan vador " + p +
                " setup-svc-live-replay-environment");
  EXPECT_EQ(r["nextCommands"][1], r["metadataServiceDatasource"]["startCommandHint"]);
  EXPECT_EQ(r["nextCommands"][2], "vellora capabilities vador " + p);
  EXPECT_EQ(last_.out.find("mds-pw"), std::string::npos);
  EXPECT_EQ(last_.out.find("k=v"), std::string::npos);
}

// Pending evidence placeholders: the completion audit blocks on them, and its failed-evidence
// queues are copied into the extract unchanged, whatever the capture sources say.
TEST_F(LiveReplayEnvironmentScan, CompletionAuditExtractWhileEvidenceIsCollected) {
  mds_.On("GET", "/actuator/health", FakeResponse::Json("{}"));
  ParityFixture::Matching().WriteAll(project_);
  WritePendingWorkspace(project_);
  ordered_json audit = ordered_json::parse(
      Run({"scan", "vador", project_.path(), "setup-svc-live-replay-completion-audit"}).out);
  ASSERT_EQ(audit["status"], "blocked_live_replay_evidence");

  ordered_json r = Scan(project_.path(), kEnvironmentWord, project_.path());
  EXPECT_EQ(r["status"], "evidence_collection_in_progress");
  EXPECT_GT(r["captureSources"]["sourceFilesMissing"], 0);
  const ordered_json& extract = r["completionAudit"];
  EXPECT_EQ(extract["status"], "blocked_live_replay_evidence");
  EXPECT_EQ(extract["manifestPath"], audit["manifestPath"]);
  EXPECT_EQ(extract["matrixContractStatus"], "passed");
  EXPECT_EQ(extract["matrixNonVerifiedDomains"], audit["totals"]["matrixNonVerifiedDomains"]);
  EXPECT_EQ(extract["failedEvidenceTotal"], audit["failedEvidenceSummary"]["total"]);
  EXPECT_GT(extract["failedEvidenceTotal"], 0);
  ASSERT_TRUE(extract.contains("repairQueues"));
  EXPECT_EQ(extract["repairQueues"], audit["failedEvidenceSummary"]["repairQueues"]);
  EXPECT_EQ(extract["repairQueueCount"], extract["repairQueues"].size());
  EXPECT_EQ(r["gates"][4]["summary"]["repairQueueCount"], extract["repairQueueCount"]);
  EXPECT_FALSE(r.contains("blockingIssues"));
}

// The command line never gets this far without an address (its provider check asks for one), so
// the builder is called directly.
TEST_F(LiveReplayEnvironmentScan, NoMetadataServiceAddressIsNotConfigured) {
  project_.WriteConfig(R"({"use":"dev","dev":{"setupSvc":"https://setup.example.com"}})");
  ordered_json r =
      ToJSON(livereplay::environment::BuildEnvironmentResult(project_.path(), " ", project_.path()));
  EXPECT_EQ(r["status"], "blocked_metadata_service_unreachable");
  EXPECT_EQ(r["metadataService"].dump(), R"({"url":"","reachable":false,"status":"not_configured"})");
  EXPECT_EQ(r["config"]["metadataServiceConfigured"], false);
  EXPECT_EQ(r["config"]["metadataServiceEndpoint"], "");
  EXPECT_EQ(r["gates"][1].value("summary", ordered_json()).dump(), R"({"error":"","httpCode":0,"url":""})");
  EXPECT_EQ(r["blockingIssues"], StringList{"metadata_service_health: not_configured"});
  ASSERT_EQ(r["nextCommands"].size(), 6u);
  // The empty address goes through the same path quoting as every other value.
  EXPECT_EQ(r["nextCommands"][0], "Start MetadataService at ., then rerun vellora scan vador " +
                                      project_.path() + " setup-svc-live-replay-environment");
  EXPECT_EQ(mds_.request_count(), 0u);
}

TEST_F(LiveReplayEnvironmentScan, FolderWithoutConfigurationBlocksEvenWhenReachable) {
  mds_.On("GET", "/actuator/health", FakeResponse::Json(R"({"status":"UP"})"));
  TempDir bare;
  env_.Set("VELLORA_METADATA_SERVICE_URL", "http://ops:mds-pw@127.0.0.1:" + std::to_string(mds_.port()));
  ordered_json r = Scan(".", kEnvironmentWord, bare.path());
  EXPECT_EQ(r["project"], ".");
  EXPECT_EQ(r["status"], "blocked_missing_project_config");
  EXPECT_EQ(r["blockingIssues"], StringList{"project_config: missing"});
  EXPECT_EQ(r["metadataService"]["status"], "reachable");
  EXPECT_EQ(r["config"]["metadataServiceEndpoint"], mds_.url());
  EXPECT_EQ(last_.out.find("mds-pw"), std::string::npos);
  ASSERT_EQ(mds_.request_count(), 1u);
  EnvExpectNoCredentials(mds_.request(0), "address from the environment");
}

}  // namespace
}  // namespace vellora::test
