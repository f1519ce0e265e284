// The MetadataService query-scan capture through `vellora apply vador <project>
// setup-svc-live-replay-metadata-service-query-scan-capture @packet.json`: the scans it sends,
// the gates, the proof artifacts it builds and verifies, and where it may write them.
#include <gtest/gtest.h>
#include <unistd.h>

#include <nlohmann/json.hpp>
#include <string>

#include "base/files.h"
#include "capture_fixture.h"
#include "livereplay/contract/identity.h"

namespace vellora::test {
namespace {

using nlohmann::json;

// Used both to run the stage and to build the expected follow-up command, so the two cannot drift
// apart.
constexpr const char* kQueryScanMode = "setup-svc-live-replay-metadata-service-query-scan-capture";
// The exact text expected after --approval. The stage also prints it in its refusal and in the
// suggested capture command.
constexpr const char* kQueryScanPhrase =
    "GBPIFBT_GKKZS_JAL_GUWWLH_UTISZYJI_PKVKXWN_DDLSH_VBLM_RPADIFT_XZCLXKYY";

// A saved worklist: records nested under queues and batches, a setup-svc record first.
json QueryScanWorklist() {
  // Positions matter: the four records are numbered 0 to 3 in walk order, and the stage captures 1
  // and 3, the MetadataService queries. The extra braces make queues, batches and artifacts
  // arrays, because nlohmann reads a list of string-keyed pairs as an object and a list around it
  // as an array.
  return {{"queues",
           {{{"batches",
              {{{"artifacts",
                 {LiveReplayCaptureRecord("objects", "query", "setup-svc"),
                  LiveReplayCaptureRecord("objects", "query"), LiveReplayCaptureRecord("objects", "create"),
                  LiveReplayCaptureRecord("sso", "query")}}}}}}}}};
}

// Answers both scans from a fake MetadataService and runs the capture stage against it. Tests call
// RealDatasource() first when the datasource gate should open; without it the datasource counts as
// not ready.
class LiveReplayQueryScanCapture : public LiveReplayCaptureTest {
 protected:
  // The two answers carry different mode texts, so the artifact test can tell which scan supplied
  // which column.
  LiveReplayQueryScanCapture() {
    mds_.On("GET", "/metadata/v1/scans/standard-catalog", FakeResponse::Json(R"({"mode":"catalog-live"})"));
    mds_.On("POST", "/metadata/v1/scans/field-map", FakeResponse::Json(R"({"mode":"field-map-live"})"));
  }
  // With no extra options the stage performs a dry run; writing takes --execute together with the
  // approval phrase.
  CliResult Stage(const json& packet, std::vector<std::string> extra = {}) {
    return Capture(kQueryScanMode, packet, std::move(extra));
  }
  // The approved form. The phrase alone does not open the datasource gate, so this can still end
  // blocked.
  CliResult Execute(const json& packet) {
    return Stage(packet, {"--execute", "--approval", kQueryScanPhrase});
  }

  // Both scans sent exactly once, in order, the GET without a body.
  void ExpectBothScansOnce() {
    // The count covers requests since the fixture started or was last cleared, so this also proves
    // that earlier runs in the same test sent nothing. The fatal check guards the indexed reads
    // below, but it leaves just this helper, not the calling test.
    ASSERT_EQ(mds_.request_count(), 2u);
    EXPECT_EQ(mds_.request(0).Summary(), "GET /metadata/v1/scans/standard-catalog");
    EXPECT_EQ(mds_.request(0).body, "");
    EXPECT_EQ(mds_.request(1).Summary(), "POST /metadata/v1/scans/field-map");
    // When no plan is available the field-map scan is still sent, with an empty objects array and
    // the flag saying so. A plan that exists but lists no objects is treated differently: that
    // request is not built.
    json body = json::parse(mds_.request(1).body);
    EXPECT_EQ(body["objects"], json::array());
    EXPECT_EQ(body["planAvailable"], false);
  }
};

TEST_F(LiveReplayQueryScanCapture, DryRunWithoutRealDatasourceSendsBothScansAndIsBlocked) {
  // A dry run does not stop at the datasource gate. It scans, builds and verifies the artifacts,
  // and then reports why they would be refused; an approved run in the same state stops before any
  // scan.
  json r = Printed(Stage(QueryScanWorklist(), {"--dry-run"}));
  ExpectBothScansOnce();
  EXPECT_EQ(r["status"], "blocked");
  EXPECT_EQ(r["readOnly"], true);
  EXPECT_EQ(r["approved"], false);
  EXPECT_EQ(r["metadataServiceDatasource"]["readyForRealDatasource"], false);
  // Of the four records in the worklist, two are MetadataService queries; the others are gathered
  // but not captured.
  EXPECT_EQ(r["totalRecords"], 2);
  EXPECT_EQ(r["totalCaptureRequests"], 2);
  // Both scans succeeded, so these failures come from verifying the built artifacts rather than
  // from the service.
  EXPECT_EQ(r["failedArtifacts"], 2);
  ASSERT_EQ(r["artifacts"].size(), 2u);
  // Every artifact embeds the not-ready datasource, which its verification refuses; the labels
  // count every gathered record, the setup-svc one and the create one included.
  ASSERT_TRUE(r["blockingIssues"].is_array()) << r;
  for (const json& issue : r["blockingIssues"]) {
    std::string text = issue.get<std::string>();
    EXPECT_TRUE(text.starts_with("artifact[1]: ") || text.starts_with("artifact[3]: ")) << text;
  }
  EXPECT_NE(r["blockingIssues"][0].get<std::string>().find("metadataServiceDatasource"), std::string::npos)
      << r;
  // The dry-run warning belongs to a ready result; a blocked one carries issues and no warnings.
  EXPECT_FALSE(r.contains("warnings"));
  EXPECT_TRUE(FilesUnder("captures").empty());
}

TEST_F(LiveReplayQueryScanCapture, ReadyDryRunListsDefaultPathsAndCommands) {
  // Sets the datasource up before the stage runs; this is the one difference from the blocked dry
  // run above.
  RealDatasource();
  json r = Printed(Stage(QueryScanWorklist()));
  ExpectBothScansOnce();
  EXPECT_EQ(r["status"], "dry_run_ready") << r;
  EXPECT_EQ(r["passedArtifacts"], 2);
  EXPECT_FALSE(r.contains("blockingIssues")) << r;
  // The whole list is compared, so a further warning would fail the test as well.
  EXPECT_EQ(r["warnings"],
            json::array({"Dry run only; MetadataService query scan source evidence files were not "
                         "written."}));
  const json& item = r["artifacts"][0];
  EXPECT_EQ(item["domain"], "objects");
  // The capture goes under captures/, followed by the same relative path as the target. The
  // evidence file itself is left for the import stage to fill.
  EXPECT_EQ(item["sourcePath"], "captures/outputs/setup-svc-live-replay/objects/query/metadata-service.json");
  EXPECT_EQ(item["targetPath"], "outputs/setup-svc-live-replay/objects/query/metadata-service.json");
  EXPECT_EQ(item["status"], "ready");
  EXPECT_GT(item["tableSnapshots"].get<int>(), 0);
  // One snapshot per required table; a lower count would mean that a table has no proof.
  EXPECT_EQ(item["tableSnapshots"], item["requiredTables"]);
  // A query changes nothing, so there are no runtime effects to prove.
  EXPECT_EQ(item["runtimeEffects"], 0);
  // The record said sso; the result carries the normalized domain name.
  EXPECT_EQ(r["artifacts"][1]["domain"], "single-sign-ons");
  const std::string p = project_.path();
  EXPECT_EQ(
      r["nextCommands"],
      json(
          // The batch given names the sources the capture fills: its records import them.
          {{"approvedImport", "vellora apply vador " + p +
                                  " setup-svc-live-replay-evidence-import @packet.json "
                                  "--execute --approval LGRONBT_DWYIE_POL_YOGLUX_JOOLUTFY_QPTVHR_ZFCJAFVP"},
           {"captureQueryScans", "vellora apply vador " + p + " " + kQueryScanMode +
                                     " @packet.json --execute --approval " + kQueryScanPhrase},
           {"dryRunImport", "vellora apply vador " + p +
                                " setup-svc-live-replay-evidence-import @packet.json --dry-run"},
           {"validateCompleteSource", "vellora scan vador " + p +
                                          " setup-svc-live-replay-source-validate --artifact-type "
                                          "metadata-service --source-readiness complete"}}));
  // The printed commands come in ascending key order.
  EXPECT_LT(r.dump().find("approvedImport"), r.dump().find("captureQueryScans"));
  EXPECT_TRUE(FilesUnder("captures").empty());
}

TEST_F(LiveReplayQueryScanCapture, ApprovedRunWritesTheProofArtifacts) {
  RealDatasource();
  json packet = QueryScanWorklist();
  // Required tables are trimmed, blanks are dropped, and duplicates are matched without regard to
  // case with the first spelling kept. These four entries become Tp_A and tp_b, hence two
  // snapshots below.
  packet["queues"][0]["batches"][0]["artifacts"][1]["requiredTables"] = {" Tp_A", "tp_a", "", "tp_b"};
  // The record's own scan command must be carried into scannerCommand, both at the top of the
  // artifact and in the snapshot rows.
  packet["queues"][0]["batches"][0]["artifacts"][1]["captureTask"] = {{"scanCommand", "scan objects please"}};
  json r = Printed(Execute(packet));
  EXPECT_EQ(r["status"], "applied") << r;
  EXPECT_EQ(r["writtenFiles"], 2);
  EXPECT_EQ(r["artifacts"][0]["tableSnapshots"], 2);
  // Looks at the files on disk, not just the printed count, and must find exactly one for each
  // captured record.
  auto files = FilesUnder("captures");
  ASSERT_EQ(files.size(), 2u);
  const std::string text =
      files.at("captures/outputs/setup-svc-live-replay/objects/query/metadata-service.json");
  EXPECT_TRUE(text.ends_with("}\n"));
  json a = json::parse(text);
  EXPECT_EQ(a["status"], "passed");
  // Taken from the contract code rather than spelled out, so the check follows whatever form the
  // contract records a project in.
  EXPECT_EQ(a["project"], livereplay::contract::RecordedProject(project_.path()));
  EXPECT_EQ(a["contractVersion"], "setup-svc-live-replay-contract/v1");
  EXPECT_EQ(a["contractFingerprint"], livereplay::contract::ExpectedContractFingerprint());
  EXPECT_EQ(a["sourceKind"], "metadata-service-query-scan");
  EXPECT_EQ(a["scannerCommand"], "scan objects please");
  EXPECT_EQ(a["scanRequest"], json::parse(R"({"domain":"objects","operation":"query","mode":"query"})"));
  EXPECT_EQ(a["expectedDomain"], "objects");
  EXPECT_EQ(a["runtimeEffectChecks"], json::array());
  // The counters must be written as zeros: a missing member would read as null and would not equal
  // 0.
  for (const char* counter :
       {"missingTables", "missingRuntimeEffects", "errors", "failures", "blockingIssues"}) {
    EXPECT_EQ(a[counter], 0) << counter;
  }
  // The same six names serve as columns and as fields, and they match the keys of the row. A new
  // row key therefore has to be added in all three places.
  json columns = {"table", "domain", "operation", "scannerCommand", "standardCatalogMode", "fieldMapMode"};
  // The full expected proof for one table. Its single row combines the record's domain, operation
  // and command with the mode text from each scan answer, and rowCount agrees with the rows
  // listed.
  json snapshot = {{"table", "Tp_A"},
                   {"columns", columns},
                   {"fields", columns},
                   {"rowCount", 1},
                   {"rows",
                    {{{"table", "Tp_A"},
                      {"domain", "objects"},
                      {"operation", "query"},
                      {"scannerCommand", "scan objects please"},
                      {"standardCatalogMode", "catalog-live"},
                      {"fieldMapMode", "field-map-live"}}}}};
  EXPECT_EQ(a["tableSnapshots"]["Tp_A"], snapshot);
  // The second table keeps its own spelling as the key, which shows that duplicates are folded but
  // names are not lowercased.
  EXPECT_TRUE(a["tableSnapshots"].contains("tp_b"));
  const json& ds = a["metadataServiceDatasource"];
  EXPECT_EQ(ds["readyForRealDatasource"], true);
  EXPECT_EQ(ds["missing"], json::array()) << "empty lists are written as []";
  EXPECT_EQ(ds["warnings"], json::array());
  // Searches the raw file text, so a datasource value would be found under whatever key it was
  // written.
  EXPECT_EQ(text.find("secret-pw"), std::string::npos) << "no datasource value is written";
  EXPECT_EQ(text.find("db.internal"), std::string::npos);
  // Two artifacts were built from one pair of scans; the scans are shared and not repeated for
  // each record.
  ExpectBothScansOnce();
}

TEST_F(LiveReplayQueryScanCapture, RefusalsAndGatesComeBeforeAnyScan) {
  // The datasource is not ready here either, yet the message is about approval: the phrase is
  // checked first. This refusal is an error with status 1 and no JSON, unlike the gates below,
  // which print a result.
  CliResult wrong = Stage(QueryScanWorklist(), {"--execute", "--approval", "wrong"});
  EXPECT_EQ(wrong.status, 1);
  EXPECT_EQ(wrong.out, "");
  EXPECT_NE(wrong.err.find(std::string("refusing to capture MetadataService query scan snapshots without "
                                       "--approval ") +
                           kQueryScanPhrase + "\n"),
            std::string::npos)
      << wrong;

  // With the right phrase the datasource gate answers. All problems are listed at once: four
  // missing variables, then the H2 default that applies when no URL is set.
  json gated = Printed(Execute(QueryScanWorklist()));
  EXPECT_EQ(gated["status"], "blocked_metadata_service_datasource");
  EXPECT_EQ(gated["blockingIssues"], json::array({"metadataServiceDatasource: missing MDS_JDBC_URL",
                                                  "metadataServiceDatasource: missing MDS_DB_USERNAME",
                                                  "metadataServiceDatasource: missing MDS_DB_PASSWORD",
                                                  "metadataServiceDatasource: missing MDS_DB_DRIVER",
                                                  "metadataServiceDatasource: default H2 datasource is not "
                                                  "valid live replay evidence"}));
  // The gate stops the run before any artifact is built, so the member is absent rather than
  // empty.
  EXPECT_FALSE(gated.contains("artifacts"));

  RealDatasource();
  // Replaces just the URL after the full setup. The variables are now all present, so the H2 issue
  // must be the sole one left.
  env_.Set("MDS_JDBC_URL", "jdbc:h2:mem:metadata_service");
  json h2 = Printed(Execute(QueryScanWorklist()));
  EXPECT_EQ(
      h2["blockingIssues"],
      json::array({"metadataServiceDatasource: default H2 datasource is not valid live replay evidence"}));

  // A packet without any records ends before the scans. Being a dry run, it gets past the H2
  // datasource that is still set.
  json none = Printed(Stage(json{{"records", json::array()}}));
  EXPECT_EQ(none["status"], "blocked");
  EXPECT_EQ(none["blockingIssues"],
            json::array({"packet: missing metadata-service query replacement records"}));
  EXPECT_EQ(none["totalRecords"], 0);
  // Covers the four runs so far: the wrong phrase, the two datasource gates and the empty packet.
  EXPECT_EQ(mds_.request_count(), 0u);

  // Records of other kinds still cost both scans.
  json others = Printed(Stage(json{{"artifacts", {LiveReplayCaptureRecord("objects", "create")}}}));
  // The wording differs from the empty packet above: "missing" means there were no records at all,
  // "no" means there were records but none of the right kind.
  EXPECT_EQ(others["blockingIssues"], json::array({"packet: no metadata-service query replacement records"}));
  EXPECT_FALSE(others.contains("artifacts"));
  ExpectBothScansOnce();
}

TEST_F(LiveReplayQueryScanCapture, ScanFailuresAndEarlierFailuresFailEveryLaterArtifact) {
  RealDatasource();
  // Replaces the fixture's catalog answer with a failure and leaves the field-map scan working.
  mds_.On("GET", "/metadata/v1/scans/standard-catalog", FakeResponse::Json("boom", 500));
  json r = Printed(Stage(QueryScanWorklist()));
  EXPECT_EQ(r["status"], "blocked");
  // Scan issues come before the artifact issues and are prefixed with the name of the scan, not
  // with a record label.
  EXPECT_EQ(r["blockingIssues"][0], "standard-catalog: metadata service http 500: boom");
  // One failed scan is enough to fail both artifacts, though the other scan succeeded.
  EXPECT_EQ(r["failedArtifacts"], 2);
  EXPECT_EQ(mds_.request_count(), 2u) << "the field-map scan is still sent";

  // An unknown domain fails its record, and the next record, which would pass on its own, fails
  // with it.
  mds_.On("GET", "/metadata/v1/scans/standard-catalog", FakeResponse::Json("{}"));
  json unknown = Printed(Stage(
      json{{"artifacts",
            {LiveReplayCaptureRecord("widgets", "query"), LiveReplayCaptureRecord("objects", "query")}}}));
  const json& first = unknown["artifacts"][0];
  EXPECT_EQ(first["status"], "failed");
  EXPECT_EQ(first["issues"].back(), "unknownDomain");
  // Without a known domain there are no tables to take snapshots of, so the failed entry reports
  // 0.
  EXPECT_EQ(first["tableSnapshots"], 0);
  // Searches the list instead of using a fixed index, since the same record can raise other issues
  // first. The label is the record's position in the packet.
  EXPECT_NE(std::find(unknown["blockingIssues"].begin(), unknown["blockingIssues"].end(),
                      json("artifact[0]: unknownDomain")),
            unknown["blockingIssues"].end())
      << unknown;
  EXPECT_EQ(unknown["artifacts"][1]["status"], "failed");
  // The second record's first issue is its status, not its domain: issues gathered earlier in the
  // run make its evidence something other than passed.
  EXPECT_TRUE(
      unknown["artifacts"][1]["issues"][0].get<std::string>().starts_with("evidenceFileStatusNotPassed"))
      << unknown;

  // A plan file without objects: the field-map request cannot be built and is not sent.
  mds_.ClearRequests();
  // The plan file exists this time but its objects list is empty, so the stage reports an issue
  // instead of sending an empty request.
  project_.Write("config/vellora-metadata-plan.json", R"({"objects":[]})");
  json field_map = Printed(Stage(json{{"artifacts", {LiveReplayCaptureRecord("objects", "query")}}}));
  EXPECT_EQ(field_map["blockingIssues"][0],
            "field-map: field-map scan requires config/vellora-metadata-plan.json objects");
  // The count starts from the clear above, and the one request is the catalog scan.
  EXPECT_EQ(mds_.request_count(), 1u);
}

TEST_F(LiveReplayQueryScanCapture, SourcePathsOutsideTheProjectAreNotWritten) {
  RealDatasource();
  TempDir elsewhere;
  // The link's own name lies inside the project while its target does not, so comparing path text
  // alone would let the write through.
  ASSERT_EQ(symlink(elsewhere.path().c_str(), project_.Path("captures-link").c_str()), 0);
  struct Case {
    std::string name, sourcePath;
  };
  // Three ways out of the project: climbing with .., an absolute path, and a link whose parent
  // directory resolves elsewhere.
  const Case cases[] = {
      {"parent", "../elsewhere/metadata-service.json"},
      {"absolute", elsewhere.Path("metadata-service.json")},
      {"link", "captures-link/metadata-service.json"},
  };
  for (const Case& c : cases) {
    // The bad record sits between two good ones, so the test shows both that earlier writes stay
    // and that later ones do not happen.
    json bad = LiveReplayCaptureRecord("sso", "query");
    bad["sourcePath"] = c.sourcePath;
    json r = Printed(Execute(json{
        {"artifacts",
         {LiveReplayCaptureRecord("objects", "query"), bad, LiveReplayCaptureRecord("roles", "query")}}}));
    EXPECT_EQ(r["status"], "blocked_artifact_write") << c.name;
    // The first artifact is written and not rolled back when the second is refused. Later cases
    // write the same file again, so the count under captures stays at 1.
    EXPECT_EQ(r["writtenFiles"], 1) << c.name;
    ASSERT_TRUE(r["blockingIssues"].is_array()) << c.name << r;
    std::string issue = r["blockingIssues"][0];
    // A write issue is labelled with the source path as the record gave it, not with artifact[1]
    // as in the verification issues.
    EXPECT_TRUE(issue.starts_with(c.sourcePath + ": refusing to write ")) << c.name << ": " << issue;
    EXPECT_TRUE(elsewhere.Names().empty()) << c.name;
    auto files = FilesUnder("captures");
    EXPECT_EQ(files.size(), 1u) << c.name << ": the third artifact is not written";
    EXPECT_EQ(files.count("captures/outputs/setup-svc-live-replay/roles/query/metadata-service.json"), 0u);
  }
}

}  // namespace
}  // namespace vellora::test
