// The readiness and coverage audits, through `vellora scan vador <project> <word>` and through
// their builders where the command line cannot reach a case (no MetadataService address at all).
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "harness.h"
#include "livereplay/evidence/coverage.h"
#include "livereplay/evidence/readiness.h"
#include "parity_fixture.h"

namespace vellora::test {
namespace {

using livereplay::contract::StringList;
using nlohmann::ordered_json;

// A project whose active environment names the setup service, the API service, an access token
// and a loopback MetadataService; no platform request is needed to load it.
constexpr std::string_view kFullConfig = R"({"use": "dev", "dev": {
  "setupSvc": "https://setup.example.com:8443/setup-svc?tenant=1",
  "apiSvc": "https://api.example.com",
  "accessToken": "tok-secret-1",
  "metadataService": {"url": "http://127.0.0.1:9/"}}})";

// ordered_json keeps keys in the order they were written, so comparing this list checks the order
// of the fields in the output as well as their presence.
StringList RecordKeys(const ordered_json& object) {
  StringList keys;
  for (const auto& [key, value] : object.items()) keys.push_back(key);
  return keys;
}

// Runs the audits on a project that is fully configured but has no parity files. Each test adds
// the matrix or the evidence it needs, so a blocked status can be traced to what that test left
// out or changed.
class LiveReplayAudits : public LiveReplayTest {
 protected:
  // Runs before each test body. A test that needs another configuration overwrites this one or
  // uses a project of its own.
  LiveReplayAudits() { project_.WriteConfig(kFullConfig); }

  // Runs one audit and gives its parsed answer, leaving the raw text in last_. Exit status 0 and
  // an empty error stream are expected even when the audit reports a blocked status: that is a
  // result, not a failure of the command. The checks are EXPECTs because a fatal ASSERT cannot be
  // used in a function that returns a value; output that is not JSON makes parse throw, which
  // fails the test.
  ordered_json Scan(std::string_view word, std::vector<std::string> more = {}) {
    std::vector<std::string> words{"scan", "vador", project_.path(), std::string(word)};
    words.insert(words.end(), more.begin(), more.end());
    last_ = Run(words);
    EXPECT_EQ(last_.status, 0) << last_;
    EXPECT_EQ(last_.err, "") << last_;
    EXPECT_TRUE(last_.out.ends_with("}\n")) << last_;
    EXPECT_TRUE(last_.out.starts_with("{\n  \"mode\": ")) << last_;  // two-space indentation
    return ordered_json::parse(last_.out);
  }

  // Kept because parsing loses the layout and the escapes: the searches for secrets and for
  // escaped characters need the text as printed. Each Scan replaces it, so such a search covers
  // the latest run only.
  CliResult last_;
};

// With a full configuration and a matching matrix nothing blocks, so this test pins the complete
// ready answer: its keys in order, its fixed texts and its totals.
TEST_F(LiveReplayAudits, ReadinessReadyWithMatchingMatrix) {
  ParityFixture::Matching().WriteMatrix(project_);
  for (std::string word : {"setup-svc-live-replay-readiness", "live-setup-svc-replay-readiness",
                           " Parity-Live-Replay-Readiness ", "setup-svc-parity-replay-readiness"}) {
    // The words after the audit's name, even one shaped like an option, must neither fail the run
    // nor change its status.
    ordered_json r = Scan(word, {"--ignored", "words"});
    EXPECT_EQ(r["status"], "ready_for_approved_live_replay") << word;
  }
  ordered_json r = Scan("setup-svc-live-replay-readiness");
  // The exact list also proves that a ready answer has no blockingIssues key.
  EXPECT_EQ(RecordKeys(r), (StringList{"mode", "project", "readOnly", "execute", "approvalRequired",
                                       "approvalPhrase", "status", "config", "totals", "commands",
                                       "matrixContract", "domains", "stopConditions", "notes"}));
  EXPECT_EQ(r["mode"], "setup-svc-live-replay-readiness");
  EXPECT_EQ(r["project"], project_.path());
  EXPECT_EQ(r["readOnly"], true);
  EXPECT_EQ(r["execute"], false);
  EXPECT_EQ(r["approvalRequired"], true);
  EXPECT_EQ(r["approvalPhrase"], "UWFWTQE_AXBID_IRT_OLUOCU_LFYDKG_RVIXYJGH");
  // Comparing the dump fixes the key order too. Of the setup address only host and port remain,
  // "setup.example.com:8443" without path and query, and the MetadataService address loses its
  // final slash.
  EXPECT_EQ(r["config"].dump(), R"({"hasSetupSvc":true,"hasApiSvc":true,"hasAccessToken":true,)"
                                R"("hasMetadataService":true,"setupSvcHost":"setup.example.com:8443",)"
                                R"("metadataServiceUrl":"http://127.0.0.1:9","setupSvcHostRedacted":true})");
  // No entry is verified in the matching matrix, so all 22 domains count as pending.
  EXPECT_EQ(r["totals"].dump(),
            R"({"domains":22,"operations":97,"coveredPendingLiveReplay":22,"verified":0})");
  // A passed contract names the matrix file and has no issues key; a blocked one does the reverse,
  // as the test without a matrix shows.
  EXPECT_EQ(r["matrixContract"].dump(),
            R"({"path":")" + project_.Path(kParityMatrixRel) + R"(","status":"passed"})");
  // ASSERT, so that the fixed positions read below are known to exist.
  ASSERT_EQ(r["domains"].size(), 22u);
  EXPECT_EQ(r["domains"][0]["domain"], "objects");
  EXPECT_EQ(r["domains"][21]["domain"], "object-views");
  EXPECT_EQ(r["domains"][9]["status"], "covered_pending_live_replay");
  EXPECT_EQ(
      r["stopConditions"],
      (StringList{"Do not execute create/update/delete replay without an approved disposable tenant or "
                  "rollback window.",
                  "Stop if setup-svc baseline write does not return success and a query-visible metadata id.",
                  "Stop if MetadataService apply status is not VERIFIED.",
                  "Stop if setup-svc snapshot and MetadataService snapshot differ outside documented "
                  "dynamic-value normalizers.",
                  "Stop if query/readback cannot reconstruct the metadata relationships required by the "
                  "parity matrix."}));
  EXPECT_EQ(
      r["notes"],
      (StringList{"This command is read-only and produces the evidence contract for promoting matrix domains "
                  "from covered to verified.",
                  "Live replay must collect setup-svc baseline snapshots, MetadataService apply snapshots, "
                  "query/readback payloads, and normalized diffs per domain.",
                  "Matrix status remains covered until the approved live replay evidence is recorded in "
                  ".quorl/test-report.md."}));
  // The secrets of the configuration never show, nor the setup-service path and query.
  for (std::string_view secret : {"tok-secret-1", "tenant=1", "/setup-svc?"})
    EXPECT_EQ(last_.out.find(secret), std::string::npos) << secret;
}

// The commands are meant to be pasted into a shell, so a project path with a blank in it has to be
// quoted there. The spaced project lies inside the fixture's project, which has a matrix, while
// the spaced one has only a configuration.
TEST_F(LiveReplayAudits, ReadinessCommandsQuoteTheProject) {
  ParityFixture::Matching().WriteMatrix(project_);
  std::string spaced = project_.MakeDir("my proj");
  project_.Write("my proj/vellora-cli.config.json", kFullConfig);
  // Calls Run directly because Scan always passes the fixture's own project path.
  last_ = Run({"scan", "vador", spaced, "setup-svc-live-replay-readiness"});
  ASSERT_EQ(last_.status, 0) << last_;
  ordered_json r = ordered_json::parse(last_.out);
  std::string quoted = "'" + spaced + "'";
  // The path is quoted only inside commands. Here, and in evidenceDirectory below, it is plain
  // data and stays as it is.
  EXPECT_EQ(r["project"], spaced);
  EXPECT_EQ(r["commands"].dump(),
            ordered_json({{"readiness", "vellora scan vador " + quoted + " setup-svc-live-replay-readiness"},
                          {"metadataPreflight", "vellora scan vador " + quoted + " standard-catalog"},
                          {"approvedReplay",
                           "vellora scan vador " + quoted +
                               " setup-svc-live-replay-packet > setup-svc-live-replay-packet.json && "
                               "vellora apply vador " +
                               quoted +
                               " setup-svc-live-replay-packet @setup-svc-live-replay-packet.json "
                               "--dry-run"},
                          {"evidenceDirectory", spaced + "/outputs/setup-svc-live-replay"}})
                .dump());
  // The raw output escapes ">" and "&".
  EXPECT_NE(
      last_.out.find("setup-svc-live-replay-packet \\u003e setup-svc-live-replay-packet.json \\u0026\\u0026 "
                     "vellora apply"),
      std::string::npos)
      << last_;
  // The matrix of the named project is not the spaced one's: that project has none.
  EXPECT_EQ(r["status"], "blocked_parity_matrix_contract");
}

// The fixture's configuration is complete, so the missing matrix is the only thing that can block
// here.
TEST_F(LiveReplayAudits, ReadinessWithoutMatrix) {
  ordered_json r = Scan("setup-svc-live-replay-readiness");
  EXPECT_EQ(r["status"], "blocked_parity_matrix_contract");
  // The top-level list puts the name of the failed check in front of each issue; the
  // matrixContract record holds the same issue without that prefix.
  EXPECT_EQ(r["blockingIssues"], StringList{"parityMatrix: missing parity matrix file"});
  EXPECT_EQ(r["matrixContract"].dump(), R"({"status":"blocked","issues":["missing parity matrix file"]})");
  // In the ready answer index 12 is stopConditions. When there are blocking issues, their key
  // takes that index.
  EXPECT_EQ(RecordKeys(r)[12], "blockingIssues");
  // The domains are listed even though there is no matrix file to read them from.
  EXPECT_EQ(r["domains"].size(), 22u);
}

// Varies the configuration while the matrix stays valid, so the status depends on the
// configuration alone. A missing apiSvc does not block, but a missing or blank access token does,
// and a token meant for the MetadataService does not stand in for it. An address such as
// "setup.local:8080" counts as set although no host can be read from it, so setupSvcHost is left
// out.
TEST_F(LiveReplayAudits, ReadinessConfigurationCases) {
  ParityFixture::Matching().WriteMatrix(project_);
  struct Case {
    std::string name;
    // The body of the "dev" environment, which the loop wraps in a complete configuration file.
    nlohmann::json env;
    // The value of the MetadataService token variable during this case; nullopt leaves the
    // variable alone.
    std::optional<std::string> serviceToken;
    std::string status;
    std::string config;
  } cases[] = {
      {"no apiSvc",
       {{"setupSvc", "http://setup.local"},
        {"accessToken", "t"},
        {"metadataService", {{"url", "http://127.0.0.1:9"}}}},
       std::nullopt,
       "ready_for_approved_live_replay",
       R"({"hasSetupSvc":true,"hasApiSvc":false,"hasAccessToken":true,"hasMetadataService":true,)"
       R"("setupSvcHost":"setup.local","metadataServiceUrl":"http://127.0.0.1:9","setupSvcHostRedacted":true})"},
      {"token only for MetadataService",
       {{"setupSvc", "setup.local:8080"},
        {"apiSvc", "x"},
        {"metadataService", {{"url", "http://127.0.0.1:9"}}}},
       "svc-token",
       "blocked_missing_config",
       R"({"hasSetupSvc":true,"hasApiSvc":true,"hasAccessToken":false,"hasMetadataService":true,)"
       R"("metadataServiceUrl":"http://127.0.0.1:9","setupSvcHostRedacted":true})"},
      {"blank values and a user in the address",
       {{"setupSvc", "https://ops:pw@[::1]:7443/x"},
        {"accessToken", "   "},
        {"metadataService", {{"url", "http://127.0.0.1:9"}}}},
       std::nullopt,
       "blocked_missing_config",
       R"({"hasSetupSvc":true,"hasApiSvc":false,"hasAccessToken":false,"hasMetadataService":true,)"
       R"("setupSvcHost":"[::1]:7443","metadataServiceUrl":"http://127.0.0.1:9","setupSvcHostRedacted":true})"},
      // The host is what the URL parser reads after "//", with or without a scheme or a name.
      {"authority without a scheme",
       {{"setupSvc", "//host.example:99/x"},
        {"accessToken", "t"},
        {"metadataService", {{"url", "http://127.0.0.1:9"}}}},
       std::nullopt,
       "ready_for_approved_live_replay",
       R"({"hasSetupSvc":true,"hasApiSvc":false,"hasAccessToken":true,"hasMetadataService":true,)"
       R"("setupSvcHost":"host.example:99","metadataServiceUrl":"http://127.0.0.1:9","setupSvcHostRedacted":true})"},
      {"port without a host name",
       {{"setupSvc", "http://:80/x"},
        {"accessToken", "t"},
        {"metadataService", {{"url", "http://127.0.0.1:9"}}}},
       std::nullopt,
       "ready_for_approved_live_replay",
       R"({"hasSetupSvc":true,"hasApiSvc":false,"hasAccessToken":true,"hasMetadataService":true,)"
       R"("setupSvcHost":":80","metadataServiceUrl":"http://127.0.0.1:9","setupSvcHostRedacted":true})"},
  };
  for (const Case& c : cases) {
    // Replaces the whole file, so no setting of the case before, or of the fixture's full
    // configuration, carries over.
    project_.WriteConfig(nlohmann::json{{"use", "dev"}, {"dev", c.env}}.dump());
    if (c.serviceToken) env_.Set("VELLORA_METADATA_SERVICE_ACCESS_TOKEN", *c.serviceToken);
    ordered_json r = Scan("setup-svc-live-replay-readiness");
    // Cleared straight after the scan, whether or not this case set it, so that the token cannot
    // reach the next case.
    env_.Unset("VELLORA_METADATA_SERVICE_ACCESS_TOKEN");
    EXPECT_EQ(r["status"], c.status) << c.name;
    EXPECT_EQ(r["config"].dump(), c.config) << c.name;
    // Missing configuration shows in the status and in the config flags only. It needs contains,
    // since reading an absent key with [] from a non-const object would add it as null.
    EXPECT_FALSE(r.contains("blockingIssues")) << c.name;
    EXPECT_EQ(last_.out.find("pw@"), std::string::npos) << c.name;
  }
}

// Calls the builder with an empty MetadataService address, first without a matrix and then with
// one, to show which of two problems the status reports.
TEST_F(LiveReplayAudits, ReadinessWithoutAnyConfiguration) {
  TempProject bare;  // no configuration file at all
  auto r = livereplay::evidence::ReadinessResult(bare.path(), "");
  ordered_json j = ToJSON(r);
  // Configuration and matrix are both missing here, and the matrix decides the status.
  EXPECT_EQ(j["status"], "blocked_parity_matrix_contract");
  EXPECT_EQ(j["blockingIssues"], StringList{"parityMatrix: missing parity matrix file"});
  // Addresses that are not set have no key at all, rather than an empty string, while the flags
  // are present as false.
  EXPECT_EQ(j["config"].dump(), R"({"hasSetupSvc":false,"hasApiSvc":false,"hasAccessToken":false,)"
                                R"("hasMetadataService":false,"setupSvcHostRedacted":true})");

  // The same project, now with a valid matrix: only the configuration problem is left, so the
  // status moves on to it.
  ParityFixture::Matching().WriteMatrix(bare);
  j = ToJSON(livereplay::evidence::ReadinessResult(bare.path(), ""));
  EXPECT_EQ(j["status"], "blocked_missing_config");
  EXPECT_FALSE(j.contains("blockingIssues"));
}

TEST_F(LiveReplayAudits, MetadataServiceAddressShownWithoutSecrets) {
  struct Case {
    std::string baseURL, shown;
  } cases[] = {
      {"http://127.0.0.1:8087", "http://127.0.0.1:8087"},
      {"https://ops:pw@mds.example.com/base//", "https://mds.example.com/base"},
      {"https://mds.example.com/base/?token=abc#frag", "https://mds.example.com/base"},
      {"http://a@b@mds.example.com:1/x?y", "http://mds.example.com:1/x"},
  };
  for (const Case& c : cases) {
    auto config = livereplay::evidence::ProjectConfig(project_.path(), c.baseURL);
    EXPECT_EQ(config.metadataServiceUrl, c.shown) << c.baseURL;
    EXPECT_TRUE(config.hasMetadataService);
  }
}

// The catalog's variants, in catalog order.
const StringList kVariants = {"objects/physical-purge", "permissions/assign",    "permissions/remove",
                              "roles/assign",           "workflows/activate",    "workflows/deactivate",
                              "reports/folder-create",  "reports/folder-update", "reports/folder-delete"};

// The complete answer when the matrix and the test evidence both agree with the catalog. The tests
// after it break one part at a time and can be read as differences from this one.
TEST_F(LiveReplayAudits, CoverageOfMatchingFiles) {
  ParityFixture f = ParityFixture::Matching();
  f.WriteAll(project_);
  for (std::string word : {"setup-svc-live-replay-coverage", "setup-svc-live-replay-coverage-audit",
                           "parity-live-replay-coverage", "SETUP-SVC-PARITY-REPLAY-COVERAGE"}) {
    EXPECT_EQ(Scan(word, {"x"})["status"], "passed") << word;
  }
  ordered_json r = Scan("setup-svc-live-replay-coverage");
  // There is no blockingIssues key in a passed answer, and this exact list would fail if one
  // appeared.
  EXPECT_EQ(RecordKeys(r),
            (StringList{"mode", "project", "readOnly", "status", "matrixPath", "matrixContract",
                        "testEvidenceContract", "totals", "operationFamilies", "domains", "notes"}));
  EXPECT_EQ(r["mode"], "setup-svc-live-replay-coverage");
  EXPECT_EQ(r["matrixPath"], project_.Path(kParityMatrixRel));
  EXPECT_EQ(r["testEvidenceContract"]["testSourceChecks"], 97);
  // The counts hang together: 22 domains with create, update, delete and query make 88 operations,
  // and the 9 variants bring them to 97. Taking away the 22 queries leaves 75 writes, so variants
  // count as writes. A new catalog operation changes several of these numbers at once.
  EXPECT_EQ(r["totals"].dump(),
            R"({"domains":22,"operations":97,"canonicalCrudQueryDomains":22,"queryOperations":22,)"
            R"("writeOperations":75,"variantOperations":9,"requiredTables":133,"setupSvcReferences":22,)"
            R"("runtimeEffects":94,"queryReadbackExpectations":74,"testEvidenceDomains":22,)"
            R"("testEvidenceOperations":97,"coveredDomains":22,"verifiedDomains":0,"blockedDomains":0})");
  const ordered_json& families = r["operationFamilies"];
  EXPECT_EQ(RecordKeys(families), (StringList{"create", "update", "delete", "query", "variants"}));
  // A variant is listed as "domain/operation", in catalog order, so the order of kVariants
  // matters.
  EXPECT_EQ(families["variants"], kVariants);
  EXPECT_EQ(families["query"].size(), 22u);
  EXPECT_EQ(families["delete"][0], "objects/delete");
  // physical-purge belongs to two families, delete and variants, so the sizes of the families do
  // not add up to the number of operations.
  EXPECT_EQ(families["delete"][1], "objects/physical-purge");
  EXPECT_EQ(families["delete"].size(), 23u);  // 22 deletes and physical-purge; other variants have none
  // One create for each domain: reports/folder-create is a variant and is not added here despite
  // its name.
  EXPECT_EQ(families["create"].size(), 22u);
  // Lists that the audit passes through are taken from the fixture, while what it works out, such
  // as variantOperations and the two flags, is written as literals. The dump comparison also fixes
  // the key order and rules out a blockingIssues key.
  EXPECT_EQ(
      r["domains"][0].dump(),
      ordered_json({{"domain", "objects"},
                    {"status", "passed"},
                    {"matrixStatus", "covered"},
                    {"hasCanonicalCrudQuery", true},
                    {"queryIncluded", true},
                    {"operations", f.Entry("objects")["operations"]},
                    {"variantOperations", {"physical-purge"}},
                    {"requiredTables", f.Entry("objects")["requiredTables"]},
                    {"setupSvcReferences", {"SetupSvcObjectsController"}},
                    {"runtimeEffects", f.Entry("objects")["runtimeEffects"]},
                    {"queryReadbackExpectations", f.Entry("objects")["queryReadbackExpectations"]},
                    {"testEvidenceOperations", {"create", "update", "delete", "physical-purge", "query"}}})
          .dump());
  // A domain without variants has no such key, instead of an empty list.
  EXPECT_FALSE(r["domains"][1].contains("variantOperations"));
  EXPECT_EQ(r["notes"].size(), 4u);
  EXPECT_EQ(r["notes"][3],
            "Variant operations such as physical-purge, assign, and remove are reported separately from the "
            "canonical CRUD/query set.");
}

// The status text of a matrix entry is matched as a whole word after trimming and lower-casing. Of
// the three entries changed here two become verified; "verified-ish" does not match and still
// counts as covered, which gives 22 - 2 = 20.
TEST_F(LiveReplayAudits, CoverageCountsVerifiedDomains) {
  ParityFixture f = ParityFixture::Matching();
  f.Entry("menus")["status"] = "verified";
  f.Entry("buttons")["status"] = " Verified";  // read lower-cased and trimmed: verified too
  f.Entry("layouts")["status"] = "verified-ish";
  f.WriteAll(project_);
  // Copies the totals, because the answer that Scan returns is a temporary and is gone after this
  // statement.
  ordered_json totals = Scan("setup-svc-live-replay-coverage")["totals"];
  EXPECT_EQ(totals["verifiedDomains"], 2);
  EXPECT_EQ(totals["coveredDomains"], 20);
}

// The matrix file exists but lists no domains, which is reported differently from a missing file.
TEST_F(LiveReplayAudits, CoverageWithEmptyMatrixDomains) {
  ParityFixture f = ParityFixture::Matching();
  f.matrix["domains"] = nlohmann::json::array();
  f.WriteAll(project_);
  ordered_json r = Scan("setup-svc-live-replay-coverage");
  EXPECT_EQ(r["status"], "blocked");
  // One issue for the empty list itself, checked on the next line, and 22 more, as many as the
  // catalog has domains.
  EXPECT_EQ(r["matrixContract"]["issues"].size(), 23u);
  EXPECT_EQ(r["matrixContract"]["issues"][0], "missing domains");
  EXPECT_EQ(r["totals"]["blockedDomains"], 22);
  // The overall list joins the 23 contract issues with one entry for each of the 22 blocked
  // domains. The evidence file is intact and adds none.
  EXPECT_EQ(r["blockingIssues"].size(), 23u + 22u);
}

// Neither the matrix nor the evidence is written, so the report has to be built from the catalog
// alone and still describe all 22 domains.
TEST_F(LiveReplayAudits, CoverageWithoutParityFiles) {
  ordered_json r = Scan("setup-svc-live-replay-coverage");
  EXPECT_FALSE(r.contains("matrixPath"));
  const ordered_json& issues = r["blockingIssues"];
  // Two entries for the missing files, then one for each domain. ASSERT, because the entries are
  // read by position below.
  ASSERT_EQ(issues.size(), 2u + 22u);
  EXPECT_EQ(issues[0], "parityMatrix: missing parity matrix file");
  EXPECT_EQ(issues[1], "testEvidence: missing vador-parity-test-evidence.json");
  // All problems of a domain are joined with "; " into one entry behind its name, so the number of
  // entries counts domains, not single problems.
  EXPECT_EQ(
      issues[2],
      "objects: missing parity matrix domain; missing parity replay test evidence; queryIncluded must be "
      "true; missing setupSvcReferences; missing runtimeEffects; missing queryReadbackExpectations");
  const ordered_json& objects = r["domains"][0];
  EXPECT_EQ(objects["matrixStatus"], "missing");
  EXPECT_EQ(objects["queryIncluded"], false);
  // A domain with no matrix entry gets empty lists. That differs from an entry whose own list is
  // missing or malformed, which is shown as null.
  for (const char* key : {"setupSvcReferences", "runtimeEffects", "queryReadbackExpectations"})
    EXPECT_EQ(objects[key].dump(), "[]") << key;
  EXPECT_EQ(objects["operations"].size(), 5u);  // the catalog's
  // The operations still total 97, because each domain falls back to the catalog's list when the
  // matrix offers none.
  EXPECT_EQ(r["totals"]["operations"], 97);
  EXPECT_EQ(r["totals"]["testEvidenceDomains"], 0);
}

// Damages four domains in different ways in one run. Each must report its own problems only, and
// the totals must follow the matrix that was actually written.
TEST_F(LiveReplayAudits, CoverageDomainIssues) {
  ParityFixture f = ParityFixture::Matching();
  f.Entry("fields").erase("runtimeEffects");
  f.Entry("fields")["setupSvcReferences"] = "not a list";
  // Leaves out none of the four canonical operations, keeps assign and adds archive, an operation
  // that the evidence does not know.
  f.Entry("roles")["operations"] = {"create", "update", "delete", "query", "assign", "archive"};
  f.Entry("menus")["requiredTables"] = nlohmann::json::array();  // empty: the catalog's stand
  // A reference into the fixture, so the edits below change what WriteAll writes; they have to
  // come before that call.
  nlohmann::json& tests = f.Evidence("profiles")["operationEvidence"];
  tests.erase(1);                              // profiles/update
  tests.push_back(tests[0]);                   // profiles/create twice
  tests.push_back({{"operation", "rename"}});  // not an operation of the domain
  f.WriteAll(project_);
  ordered_json r = Scan("setup-svc-live-replay-coverage");
  EXPECT_EQ(r["status"], "blocked");

  const ordered_json& fields = r["domains"][1];
  // Both the erased key and the value that is not a list come out as an explicit null.
  EXPECT_EQ(fields["runtimeEffects"].dump(), "null");
  EXPECT_EQ(fields["setupSvcReferences"].dump(), "null");
  // The issues follow the audit's own order of checks, not the order in which the fields were
  // damaged.
  EXPECT_EQ(fields["blockingIssues"], (StringList{"missing setupSvcReferences", "missing runtimeEffects"}));

  const ordered_json& roles = r["domains"][7];
  // Guards the fixed index: if the catalog order changes, the test stops here instead of checking
  // another domain.
  ASSERT_EQ(roles["domain"], "roles");
  // Variants are what remains of the matrix's operations without create, update, delete and query.
  // archive is therefore one, although the catalog has no such operation.
  EXPECT_EQ(roles["variantOperations"], (StringList{"assign", "archive"}));
  // Evidence is compared with the matrix's operations, so archive lacks it while assign is still
  // covered.
  EXPECT_EQ(roles["blockingIssues"], StringList{"missing replay test evidence for operations archive"});

  const ordered_json& menus = r["domains"][11];
  ASSERT_EQ(menus["domain"], "menus");
  // The report and CatalogDomains() share one order, so index 11 is menus in both.
  EXPECT_EQ(menus["requiredTables"], ordered_json(livereplay::contract::CatalogDomains()[11].requiredTables));
  EXPECT_EQ(menus["status"], "passed");

  // Found by its prefix, since its position depends on how many issues come before it. If there is
  // none the string stays empty and the comparison below fails.
  std::string profiles;
  for (const auto& issue : r["blockingIssues"]) {
    if (issue.get<std::string>().starts_with("profiles: ")) profiles = issue;
  }
  // The three kinds of evidence problem come in a fixed order: missing, unexpected, duplicate.
  EXPECT_EQ(profiles,
            "profiles: missing replay test evidence for operations update; unexpected replay test evidence "
            "operations rename; duplicate replay test evidence operations create");

  const ordered_json& t = r["totals"];
  // 97 and the added roles/archive; the same single operation raises the writes from 75 to 76 and
  // the variants from 9 to 10.
  EXPECT_EQ(t["operations"], 98);
  EXPECT_EQ(t["writeOperations"], 76);  // archive counts as a write
  EXPECT_EQ(t["variantOperations"], 10);
  EXPECT_EQ(r["operationFamilies"]["variants"][3], "roles/assign");
  // Variants are grouped by domain, so archive comes right after roles/assign and moves
  // workflows/activate from index 4 to 5.
  EXPECT_EQ(r["operationFamilies"]["variants"][4], "roles/archive");
  // Converted to a signed type so that the subtraction in the next check is not done in unsigned
  // arithmetic.
  auto field_effects = static_cast<int64_t>(livereplay::contract::CatalogDomains()[1].runtimeEffects.size());
  EXPECT_EQ(t["runtimeEffects"], 94 - field_effects);  // the effects of fields are gone
}

}  // namespace
}  // namespace vellora::test
