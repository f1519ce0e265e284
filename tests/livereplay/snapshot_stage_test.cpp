// The snapshot-from-changes stage through `vellora apply vador <project>
// setup-svc-live-replay-snapshot-from-changes @packet.json`: where it finds operation ids and
// changes, the change requests it sends, the artifacts it verifies and writes, and its refusals.
#include <gtest/gtest.h>
#include <unistd.h>

#include <nlohmann/json.hpp>
#include <string>

#include "capture_fixture.h"
#include "config/credentials.h"
#include "livereplay/contract/identity.h"

namespace vellora::test {
namespace {

using nlohmann::json;

// Drives the snapshot stage through the command line against a fake MetadataService. For each
// record the stage settles an operation id and a change list, from the record, its source file,
// the apply results or a change request, and then checks the changes against the tables and
// effects the operation requires. Source files are written under --execute, and only after the
// records have passed. The tests seed the fake server and the project folder first, run the stage,
// then look at the printed report, the requests received and the files left behind.
constexpr const char* kSnapshotMode = "setup-svc-live-replay-snapshot-from-changes";
// Besides unlocking --execute, this text is expected in the refusal, in the usage line and in the
// printed hydrate command, so the stage and the tests must change together.
constexpr const char* kSnapshotPhrase = "FWHXNZY_TWOBS_YAN_LNXMUW_QQGRNIHS_UPEC_PESXMDK_YUIIWOXU";

// Changes of menus/create that prove its four tables and three effects.
const char* k_snapshot_menu_changes = R"([
  {"tableName":"tp_sys_tab","mutationType":"insert","after":{"id":90071992547409931,"name":"T"}},
  {"tableName":"tp_sys_app_tab","mutationType":"insert","after":{"id":2}},
  {"tableName":"tp_sys_profile_infoset","mutationType":"insert","after":[{"id":3},{"id":4}]},
  {"tableName":"tp_sys_multi_lang","mutationType":"insert","rows":[{"label":"T"}]}])";

class LiveReplaySnapshotStage : public LiveReplayCaptureTest {
 protected:
  // With no extra flags the stage performs a dry run, which tests that look just at the report
  // rely on.
  CliResult Stage(const json& packet, std::vector<std::string> extra = {}) {
    return Capture(kSnapshotMode, packet, std::move(extra));
  }
  CliResult Execute(const json& packet) {
    return Stage(packet, {"--execute", "--approval", kSnapshotPhrase});
  }
  // The operation answers its changes wrapped as MetadataService sends them.
  void AnswerChanges(const std::string& id, const std::string& body, int status = 200) {
    // The id goes into the route unchanged, so a caller whose id needs escaping passes the escaped
    // form, such as "op%2F1". Registering the same route again is how tests change the answer.
    mds_.On("GET", "/metadata/v1/operations/" + id + "/changes", FakeResponse::Json(body, status));
  }
  // menus/create for both artifact types, ids to be found in the apply results.
  static json MenuPacket() {
    // The second record says "tab" and "Create" and must resolve to menus/create, so both records
    // share one operation id and differ in artifact type.
    return {{"applyResultsDir", "outputs/setup-svc-live-replay/apply-results"},
            {"artifacts",
             {LiveReplayCaptureRecord("menus", "create", "setup-svc"),
              LiveReplayCaptureRecord("tab", "Create")}}};
  }
  // The apply capture's result file for menus/create, as that stage writes it.
  void WriteApplyResult(const json& id) {
    // Written directly, so that tests of the snapshot stage need not run the apply capture first.
    // The id is taken as JSON because it may be a number as well as text.
    project_.Write("outputs/setup-svc-live-replay/apply-results/menus_create.json",
                   json{{"domain", "menus"},
                        {"operation", "create"},
                        {"artifactType", "metadata-service"},
                        {"planId", "p1"},
                        {"operationId", id}}
                       .dump());
  }
};

TEST_F(LiveReplaySnapshotStage, DryRunAfterApplyCaptureFetchesChangesAndWritesNothing) {
  RealDatasource();
  // The ids chain through the fake answers: p1 from the plan forms the apply route, and op-1 from
  // the apply lands in the result file that the snapshot stage reads.
  mds_.On("POST", "/metadata/v1/plans", FakeResponse::Json(R"({"planId":"p1"})"));
  mds_.On("POST", "/metadata/v1/plans/p1:apply", FakeResponse::Json(R"({"operationId":"op-1"})"));
  json applied = Printed(Capture(
      "setup-svc-live-replay-metadata-service-apply-capture", MenuPacket(),
      {"--execute", "--approval", "ZAPYZDN_IXUVY_WXD_JLQECV_RFNHTCQP_LZUQNRB_DWDSI_YJHLSYC_IXMPKFBP"}));
  // Stops here on failure, because without a result file the checks below would fail for a
  // misleading reason.
  ASSERT_EQ(applied["status"], "applied") << applied;
  // Forgets the plan and apply calls, so that the request count further down belongs to the
  // snapshot stage alone.
  mds_.ClearRequests();

  // Two layers deep: the list sits under "changes" inside "operationResponse", and the stage has
  // to unwrap both.
  AnswerChanges("op-1", std::string(R"({"operationResponse":{"changes":)") + k_snapshot_menu_changes + "}}");
  json r = Printed(Stage(MenuPacket(), {"--dry-run"}));
  EXPECT_EQ(r["status"], "dry_run_ready") << r;
  EXPECT_EQ(r["passedArtifacts"], 2);
  EXPECT_EQ(r["writtenFiles"], 0);
  EXPECT_EQ(r["warnings"], json::array({"Dry run only; snapshot source evidence files were not written."}));
  EXPECT_EQ(r["manifestPath"], project_.path() + "/outputs/setup-svc-live-replay/manifest.json");
  // Four changes touch four different tables, which gives four snapshots and matches the four
  // required. The three effects are derived from those same changes, since none of them is a side
  // effect.
  json item = json::parse(R"({"domain":"menus","operation":"create","artifactType":"setup-svc",
    "operationId":"op-1","status":"ready","changes":4,"tableSnapshots":4,"runtimeEffects":3,
    "requiredTables":4,"requiredEffects":3})");
  EXPECT_EQ(r["artifacts"][0], item);
  // Nothing but the type may differ between the two records, which also proves that "tab" and
  // "Create" were resolved to the canonical names.
  item["artifactType"] = "metadata-service";
  EXPECT_EQ(r["artifacts"][1], item);
  // Both records have the id op-1 and are still asked for separately: answers are not shared
  // between records.
  ASSERT_EQ(mds_.request_count(), 2u) << "one change request per record";
  EXPECT_EQ(mds_.request(0).Summary(), "GET /metadata/v1/operations/op-1/changes");
  EXPECT_EQ(mds_.request(0).body, "");
  // Both artifacts are ready at this point, so the dry run is the one thing that keeps captures/
  // empty.
  EXPECT_TRUE(FilesUnder("captures").empty());
  const std::string p = project_.path();
  const std::string m = p + "/outputs/setup-svc-live-replay/manifest.json";
  // Compared as a whole, so a missing, extra or reworded command fails. The import commands repeat
  // the packet argument, while the audit and validation commands take the manifest path.
  EXPECT_EQ(
      r["nextCommands"],
      json(
          // The batch given names the sources the hydrate fills: its records import them.
          {{"approvedImport", "vellora apply vador " + p +
                                  " setup-svc-live-replay-evidence-import @packet.json "
                                  "--execute --approval LGRONBT_DWYIE_POL_YOGLUX_JOOLUTFY_QPTVHR_ZFCJAFVP"},
           {"completionAudit", "vellora scan vador " + p + " setup-svc-live-replay-completion-audit " + m},
           {"dryRunImport", "vellora apply vador " + p +
                                " setup-svc-live-replay-evidence-import @packet.json --dry-run"},
           {"hydrateSnapshots", "vellora apply vador " + p + " " + kSnapshotMode +
                                    " @packet.json --execute --approval " + kSnapshotPhrase},
           {"validateSources", "vellora scan vador " + p + " setup-svc-live-replay-source-validate " + m +
                                   " --source-readiness complete"}}));
}

// The printed commands chain as printed: the apply capture without a folder of its own writes to
// its default folder, and the snapshot stage given the same packet finds the ids there.
TEST_F(LiveReplaySnapshotStage, FindsTheApplyCapturesDefaultResults) {
  RealDatasource();
  mds_.On("POST", "/metadata/v1/plans", FakeResponse::Json(R"({"planId":"p1"})"));
  mds_.On("POST", "/metadata/v1/plans/p1:apply", FakeResponse::Json(R"({"operationId":"op-1"})"));
  json packet = MenuPacket();
  // Without the folder name, both stages must agree on the default by themselves.
  packet.erase("applyResultsDir");
  json applied = Printed(Capture(
      "setup-svc-live-replay-metadata-service-apply-capture", packet,
      {"--execute", "--approval", "ZAPYZDN_IXUVY_WXD_JLQECV_RFNHTCQP_LZUQNRB_DWDSI_YJHLSYC_IXMPKFBP"}));
  ASSERT_EQ(applied["status"], "applied") << applied;
  ASSERT_EQ(applied["operationResultsDir"], "outputs/setup-svc-live-replay/apply-results");
  // This time the answer is the bare list without a wrapper.
  AnswerChanges("op-1", k_snapshot_menu_changes);
  json r = Printed(Execute(packet));
  EXPECT_EQ(r["status"], "applied") << r;
  EXPECT_EQ(r["writtenFiles"], 2);
  for (const json& item : r["artifacts"]) EXPECT_EQ(item["operationId"], "op-1") << item;

  // The capture run again for another record keeps a folder of its own: the snapshot stage finds
  // the ids of both runs.
  mds_.On("POST", "/metadata/v1/plans", FakeResponse::Json(R"({"planId":"p2"})"));
  mds_.On("POST", "/metadata/v1/plans/p2:apply", FakeResponse::Json(R"({"operationId":"op-2"})"));
  // Roles is a different operation, so its result must be stored beside the menus result and not
  // replace it.
  const json rerun{{"artifacts", {LiveReplayCaptureRecord("roles", "create")}}};
  json again = Printed(Capture(
      "setup-svc-live-replay-metadata-service-apply-capture", rerun,
      {"--execute", "--approval", "ZAPYZDN_IXUVY_WXD_JLQECV_RFNHTCQP_LZUQNRB_DWDSI_YJHLSYC_IXMPKFBP"}));
  ASSERT_EQ(again["status"], "applied") << again;
  // These are menu changes answering for a roles record, so they need not prove it. The checks
  // that follow therefore read the ids and leave the status alone.
  AnswerChanges("op-2", k_snapshot_menu_changes);
  packet["artifacts"].push_back(rerun["artifacts"][0]);
  json both = Printed(Stage(packet));
  // Must hold before the entries are indexed below.
  ASSERT_EQ(both["artifacts"].size(), 3u) << both;
  EXPECT_EQ(both["artifacts"][0]["operationId"], "op-1");
  EXPECT_EQ(both["artifacts"][1]["operationId"], "op-1");
  EXPECT_EQ(both["artifacts"][2]["operationId"], "op-2");
}

TEST_F(LiveReplaySnapshotStage, ExecuteWritesVerifiedSourcesAndOneFailureBlocksAll) {
  RealDatasource();
  // The id is a number above 9007199254740992 (2 to the power of 53). Read as a double it could
  // lose its last digits, and the change request would then go to another operation.
  WriteApplyResult(12345678901234567);
  AnswerChanges("12345678901234567", k_snapshot_menu_changes);
  json r = Printed(Execute(MenuPacket()));
  EXPECT_EQ(r["status"], "applied") << r;
  EXPECT_EQ(r["writtenFiles"], 2);
  EXPECT_EQ(r["artifacts"][0]["operationId"], "12345678901234567");
  EXPECT_FALSE(r["artifacts"][0].contains("sourcePath"));
  auto files = FilesUnder("captures");
  ASSERT_EQ(files.size(), 2u);
  // at() throws if the file was not written under exactly this name, so the default target path is
  // checked along the way.
  const std::string setup_text =
      files.at("captures/outputs/setup-svc-live-replay/menus/create/setup-svc.json");
  EXPECT_TRUE(setup_text.ends_with("}\n"));
  EXPECT_NE(setup_text.find("\"id\": 90071992547409931"), std::string::npos) << "integers kept as received";
  json setup = json::parse(setup_text);
  EXPECT_EQ(setup["status"], "passed");
  EXPECT_EQ(setup["project"], livereplay::contract::RecordedProject(project_.path()));
  EXPECT_EQ(setup["sourceKind"], "operation-changes");
  EXPECT_EQ(setup["sourceRecordIndex"], 0);
  // The record named no source file, so the field is kept and left empty in the written file,
  // whereas the printed report omits it.
  EXPECT_EQ(setup["sourcePath"], "");
  EXPECT_EQ(setup["operationId"], "12345678901234567");
  EXPECT_EQ(setup["changes"].size(), 4u);
  // One change carries two rows in its "after" list, so rowCount is 2 although the table was
  // changed once.
  EXPECT_EQ(setup["tableSnapshots"]["tp_sys_profile_infoset"]["rowCount"], 2);
  // Proof of the datasource belongs to the metadata-service artifact, which is checked next;
  // setup-svc must not carry it.
  EXPECT_FALSE(setup.contains("metadataServiceDatasource"));
  json mds =
      json::parse(files.at("captures/outputs/setup-svc-live-replay/menus/create/metadata-service.json"));
  EXPECT_EQ(mds["sourceRecordIndex"], 1);
  EXPECT_EQ(mds["metadataServiceDatasource"]["readyForRealDatasource"], true);
  EXPECT_EQ(mds["metadataServiceDatasource"]["missing"], json::array());
  EXPECT_EQ(mds_.request(0).Summary(), "GET /metadata/v1/operations/12345678901234567/changes");

  // The record files now supply id and changes again: no request. A failed change request for a
  // third record blocks the stage, and nothing is written.
  std::filesystem::remove_all(project_.Path("captures"));
  // With the apply results gone, the record file is the one remaining source of an id for the
  // first record, and the second record has none.
  std::filesystem::remove_all(project_.Path("outputs/setup-svc-live-replay/apply-results"));
  mds_.ClearRequests();
  json packet = MenuPacket();
  packet.erase("applyResultsDir");
  // The text written by the earlier run is fed back as input, which proves that the stage can read
  // its own output.
  packet["artifacts"][0]["sourcePath"] = "earlier/setup-svc.json";
  project_.Write("earlier/setup-svc.json", setup_text);
  json failing = LiveReplayCaptureRecord("roles", "create");
  failing["operationId"] = "op-broken";
  packet["artifacts"].push_back(failing);
  AnswerChanges("op-broken", "boom", 500);
  json blocked = Printed(Execute(packet));
  EXPECT_EQ(blocked["status"], "blocked");
  // Ready, yet not written: the failures of the other two records hold it back.
  EXPECT_EQ(blocked["artifacts"][0]["status"], "ready");
  EXPECT_EQ(blocked["artifacts"][1]["issues"], json::array({"missingOperationChanges"}))
      << "without the apply results the second record has no id";
  // The fetch error explains the cause and the missing changes follow from it, so the record
  // reports both, in that order.
  EXPECT_EQ(blocked["artifacts"][2]["issues"],
            json::array(
                {"operationChangesFetchFailed=metadata service http 500: boom", "missingOperationChanges"}));
  // The same issues are gathered for the whole stage in record order, prefixed with the zero-based
  // position because these records name no source path.
  EXPECT_EQ(blocked["blockingIssues"],
            json::array({"artifact[1]: missingOperationChanges",
                         "artifact[2]: operationChangesFetchFailed=metadata service http 500: boom",
                         "artifact[2]: missingOperationChanges"}));
  // The first record had its changes in the file, and the second had no id to ask with, so one
  // request remains.
  ASSERT_EQ(mds_.request_count(), 1u);
  EXPECT_EQ(mds_.request(0).Summary(), "GET /metadata/v1/operations/op-broken/changes");
  EXPECT_TRUE(FilesUnder("captures").empty());
  // The input file is the first record's target as well; it is still the single file there, with
  // no leftover beside it.
  EXPECT_EQ(FilesUnder("earlier").size(), 1u);
}

TEST_F(LiveReplaySnapshotStage, ChangeAnswersOfEveryShape) {
  struct Case {
    std::string name, body;
    int status;
    std::string issues;  // the record's issues, compact JSON; "" when it is ready
  };
  const std::string changes = k_snapshot_menu_changes;
  // The first five bodies wrap the same list differently and must all be accepted. An empty answer
  // counts as missing changes without a fetch error, whereas text that is not JSON and a 503
  // status report both.
  const std::vector<Case> cases = {
      {"an array", changes, 200, ""},
      {"under changes", R"({"changes":)" + changes + "}", 200, ""},
      {"under operationChanges", R"({"operationChanges":)" + changes + "}", 200, ""},
      {"under changeItems", R"({"changes":[],"changeItems":)" + changes + "}", 200, ""},
      {"inside result", R"({"result":{"changes":)" + changes + "}}", 200, ""},
      {"an empty answer", "", 200, R"(["missingOperationChanges"])"},
      {"no changes", R"({"changes":[]})", 200, R"(["missingOperationChanges"])"},
      {"not JSON", "<html>", 200,
       R"(["operationChangesFetchFailed=invalid character '<' looking for beginning of value","missingOperationChanges"])"},
      {"refused", "down", 503,
       R"(["operationChangesFetchFailed=metadata service http 503: down","missingOperationChanges"])"},
  };
  json record = LiveReplayCaptureRecord("menus", "create", "setup-svc");
  // The spaces must be trimmed and the slash escaped: the report shows "op/1" while the request
  // path carries "op%2F1". Left unescaped, the slash would split the id into two path segments.
  record["operationId"] = " op/1 ";
  for (const Case& c : cases) {
    mds_.ClearRequests();
    AnswerChanges("op%2F1", c.body, c.status);
    json r = Printed(Stage(json{{"records", {record}}}));
    const json& item = r["artifacts"][0];
    EXPECT_EQ(item.contains("issues") ? item["issues"].dump() : "", c.issues) << c.name;
    EXPECT_EQ(item["operationId"], "op/1") << c.name;
    // A failed or unusable answer is not requested a second time.
    EXPECT_EQ(mds_.request_count(), 1u) << c.name;
  }
  // Changes in the record itself need no request.
  mds_.ClearRequests();
  record["changes"] = json::parse(changes);
  // The packet uses "records" here, which the stage accepts just as it does "artifacts".
  EXPECT_EQ(Printed(Stage(json{{"records", {record}}}))["status"], "dry_run_ready");
  EXPECT_EQ(mds_.request_count(), 0u);
}

TEST_F(LiveReplaySnapshotStage, RecordFilesTemplatesAndDatasourceProof) {
  // A pending template at the source path (keys, no id, no changes) passes on to the map; a
  // metadata-service record file's own datasource proof is kept.
  project_.Write("captures/t/setup-svc.json",
                 R"({"status":"pending","domain":"menus","operation":"create"})");
  // The "status" key sets this proof apart, so that a freshly built one put in its place would
  // show in the comparison below.
  json proof = {{"readyForRealDatasource", true}, {"status", "ready"}, {"missing", json::array()}};
  project_.Write(
      "captures/t/metadata-service.json",
      json{{"changes", json::parse(k_snapshot_menu_changes)}, {"metadataServiceDatasource", proof}}.dump());
  // Neither source file contains an operation id, so both records must take op-9 from the apply
  // results, although one of them already has its changes.
  WriteApplyResult("op-9");
  AnswerChanges("op-9", k_snapshot_menu_changes);
  json packet = MenuPacket();
  packet["artifacts"][0]["sourcePath"] = "captures/t/setup-svc.json";
  packet["artifacts"][1]["sourcePath"] = "captures/t/metadata-service.json";
  json r = Printed(Execute(packet));
  EXPECT_EQ(r["status"], "applied") << r;
  EXPECT_EQ(r["artifacts"][0]["sourcePath"], "captures/t/setup-svc.json");
  ASSERT_EQ(mds_.request_count(), 1u) << "the template has no changes; the metadata-service file has";
  // The source path serves as input and target alike, so the file written at the start is replaced
  // in place. It keeps its datasource proof and gains the operation id.
  json mds = json::parse(project_.Read("captures/t/metadata-service.json"));
  EXPECT_EQ(mds["metadataServiceDatasource"], proof);
  EXPECT_EQ(mds["operationId"], "op-9");
  // The pending template has been filled: its status changes once the evidence is written.
  EXPECT_EQ(json::parse(project_.Read("captures/t/setup-svc.json"))["status"], "passed");
}

TEST_F(LiveReplaySnapshotStage, RefusalsAndPacketsWithoutRecords) {
  WriteApplyResult("op-1");
  // The apply results are in place, so an id could be found; the wrong phrase has to be what stops
  // the run.
  CliResult wrong = Stage(MenuPacket(), {"--execute", "--approval", "wrong"});
  EXPECT_EQ(wrong.status, 1);
  EXPECT_EQ(wrong.out, "");
  EXPECT_NE(
      wrong.err.find(std::string("refusing to hydrate setup-svc live replay snapshots without --approval ") +
                     kSnapshotPhrase),
      std::string::npos)
      << wrong;
  // The refusal comes before any contact with the service, not merely before the files are
  // written.
  EXPECT_EQ(mds_.request_count(), 0u);

  // Called through Run without a packet argument, which the Stage helper always supplies. The
  // answer is the usage line.
  CliResult no_packet = Run({"apply", "vador", project_.path(), kSnapshotMode});
  EXPECT_EQ(no_packet.status, 1);
  EXPECT_NE(no_packet.err.find(std::string("vellora apply vador [projectPath] ") + kSnapshotMode +
                               " <@packet.json|packetJson> [--dry-run|--execute --approval " +
                               kSnapshotPhrase + "]"),
            std::string::npos)
      << no_packet;
  CliResult bad = Run({"apply", "vador", project_.path(), kSnapshotMode, "{bad"});
  EXPECT_EQ(bad.status, 1);
  EXPECT_NE(bad.err.find(std::string("vellora apply vador ") + kSnapshotMode + ": JSON is invalid: "),
            std::string::npos)
      << bad;

  // "queues" is present but offers no records, so the stage blocks with a report instead of ending
  // in an error.
  json none = Printed(Stage(json{{"manifest", "@custom/manifest.json"}, {"queues", json::array()}}));
  EXPECT_EQ(none["status"], "blocked");
  EXPECT_EQ(none["blockingIssues"],
            json::array({"packet: missing artifacts, artifactReplacementRecords, or operatorBatch "
                         "artifactReplacementRecords"}));
  // The key is left out altogether, so readers of the report must not expect an empty list.
  EXPECT_FALSE(none.contains("artifacts"));
  // The packet's manifest path loses its "@" and is placed under the project folder.
  EXPECT_EQ(none["manifestPath"], project_.path() + "/custom/manifest.json");
}

TEST_F(LiveReplaySnapshotStage, PathsOutsideTheProjectAreNeitherReadNorWritten) {
  TempDir elsewhere;
  // Holds an id and a complete set of changes. Were the file read, the record would have its
  // changes, so a leak could not go unnoticed.
  elsewhere.Write("setup-svc.json",
                  json{{"operationId", "stolen"}, {"changes", json::parse(k_snapshot_menu_changes)}}.dump());
  ASSERT_EQ(symlink(elsewhere.path().c_str(), project_.Path("link").c_str()), 0);
  // Three ways out of the project: climbing with "..", an absolute path, and a link that looks
  // like a project path by name.
  for (const std::string& source :
       {std::string("../") + elsewhere.path().substr(elsewhere.path().rfind('/') + 1) + "/setup-svc.json",
        elsewhere.Path("setup-svc.json"), std::string("link/setup-svc.json")}) {
    json record = LiveReplayCaptureRecord("menus", "create", "setup-svc");
    record["sourcePath"] = source;
    json r = Printed(Stage(json{{"artifacts", {record}}}));
    EXPECT_EQ(r["status"], "blocked") << source;
    const json& issues = r["artifacts"][0]["issues"];
    ASSERT_TRUE(issues.is_array()) << r;
    EXPECT_TRUE(issues[0].get<std::string>().starts_with("refusing to read ")) << issues;
    EXPECT_EQ(issues[1], "missingOperationChanges") << "the file outside was not read";
    // The id "stolen" must not appear either: a refused file contributes nothing to the record.
    EXPECT_FALSE(r["artifacts"][0].contains("operationId"));
    // Here the issue starts with the source path, because the record names one. Problems with the
    // packet's own paths start with "packet" instead, as checked further down.
    EXPECT_TRUE(r["blockingIssues"][0].get<std::string>().starts_with(source + ": refusing to read "));
  }
  json outside = MenuPacket();
  outside["applyResultsDir"] = "../elsewhere";
  json r = Printed(Stage(outside));
  EXPECT_EQ(r["status"], "blocked");
  EXPECT_TRUE(r["blockingIssues"][0].get<std::string>().starts_with("packet: refusing to read ")) << r;

  // A folder with a file in it where the second source file should go: the first file stays, the
  // third is not written.
  RealDatasource();
  project_.Write("captures/outputs/setup-svc-live-replay/menus/create/metadata-service.json/kept.json", "kept");
  json packet = MenuPacket();
  packet.erase("applyResultsDir");
  // The changes are given inline and no id is available anywhere, so the run also shows that a
  // record can be written without an operation id.
  for (json& rec : packet["artifacts"]) rec["changes"] = json::parse(k_snapshot_menu_changes);
  json third = LiveReplayCaptureRecord("menus", "create", "setup-svc");
  third["changes"] = json::parse(k_snapshot_menu_changes);
  third["sourcePath"] = "captures/third.json";
  packet["artifacts"].push_back(third);
  json w = Printed(Execute(packet));
  // A status of its own: the records passed their checks and the failure came during writing,
  // which "blocked" would not tell.
  EXPECT_EQ(w["status"], "blocked_artifact_write") << w;
  // Writing stops at the first failure and is not rolled back, so the report has to say how many
  // files did reach the disk.
  EXPECT_EQ(w["writtenFiles"], 1);
  EXPECT_TRUE(w["blockingIssues"][0].get<std::string>().starts_with(
      "captures/outputs/setup-svc-live-replay/menus/create/metadata-service.json: "))
      << w;
  EXPECT_TRUE(project_.Exists("captures/outputs/setup-svc-live-replay/menus/create/setup-svc.json"));
  EXPECT_FALSE(project_.Exists("captures/third.json"));
}

// A tenant whose token service renews a rejected MetadataService token once.
class LiveReplaySnapshotRenewal : public LiveReplaySnapshotStage {
 protected:
  // The project starts with the access token "OLD", and the fake token service hands out "AT2", so
  // the header of a request shows which side of the renewal it came from. Both servers are members
  // and already running when this body reads their addresses.
  LiveReplaySnapshotRenewal() {
    dev_.On("POST", "/apisvc/api/cauth/token",
            FakeResponse::Json(R"({"result":true,"data":{"accessToken":"AT2"}})"));
    dev_.On("POST", "/sysconfig/auth/secretkey/get", FakeResponse::Json(R"({"data":{"secretKey":"SK"}})"));
    dev_.On("POST", "/sysconfig/auth/pc/1.0/post/tokenInfo",
            FakeResponse::Json(R"({"code":200,"returnCode":"200","data":{"accessToken":"PT"}})"));
    project_.WriteConfig(json{{"use", "dev"},
                              {"dev",
                               {{"baseUrl", dev_.url()},
                                {"username", "amy"},
                                {"safetyMark", "SM"},
                                {"clientId", "CID"},
                                {"openSecretKey", "OSK"},
                                {"orgId", 42},
                                {"accessToken", "OLD"},
                                {"metadataService", {{"url", mds_.url()}}}}}}
                             .dump());
  }
  FakeServer dev_;
  // Must be declared after dev_, whose address it uses. Members are destroyed in reverse order, so
  // this object also goes away before the server does.
  config::ScopedDeveloperAPIBaseForTesting base_{dev_.url()};
};

TEST_F(LiveReplaySnapshotRenewal, RejectedTokenIsRenewedOnceForTheChangeRequest) {
  json record = LiveReplayCaptureRecord("menus", "create", "setup-svc");
  record["operationId"] = "op-1";
  // The queued 401 is served once, ahead of the standing answer registered next, so the first
  // request fails and the repeated one succeeds.
  mds_.Enqueue("GET", "/metadata/v1/operations/op-1/changes",
               FakeResponse::Json(R"({"code":401,"message":"access token has expired"})", 401));
  AnswerChanges("op-1", k_snapshot_menu_changes);
  json r = Printed(Stage(json{{"records", {record}}}));
  EXPECT_EQ(r["status"], "dry_run_ready") << r;
  ASSERT_EQ(mds_.request_count(), 2u);
  EXPECT_EQ(mds_.request(0).Header("accessToken"), "OLD");
  EXPECT_EQ(mds_.request(1).Header("accessToken"), "AT2");
  // The two requests above show one retry; this shows that a single renewal was enough for it.
  EXPECT_EQ(dev_.RequestsTo("POST", "/apisvc/api/cauth/token").size(), 1u);
}

}  // namespace
}  // namespace vellora::test
