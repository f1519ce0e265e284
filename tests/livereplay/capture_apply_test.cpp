// The MetadataService apply capture through `vellora apply vador <project>
// setup-svc-live-replay-metadata-service-apply-capture @packet.json`: what a dry run lists, the
// plans filed and applied, the apply-result files and where they may be written.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <set>
#include <map>
#include <utility>
#include <string>
#include <thread>
#include <vector>

#include "base/temp_guard.h"
#include "capture_fixture.h"
#include "livereplay/capture/apply_capture.h"
#include "livereplay/capture/records.h"
#include "livereplay/contract/apply_journal.h"
#include "livereplay/fixtures/request_fixtures.h"

namespace vellora::test {
namespace {

using nlohmann::json;

// Drives the apply capture command against a fake metadata service, mds_, and a project folder,
// project_, then compares the printed report, the requests that arrived and the files left under
// outputs. Packets go through Stage, or through Execute, which adds the flags that make a run
// send. Answers are registered on mds_ before the run that uses them, and RealDatasource() has to
// come first as well, since an approved run otherwise stops at the datasource gate. Later tests
// claim run folders directly, count renames and journal lines, and record the note set at each
// moment of a run.
constexpr const char* kApplyCaptureMode = "setup-svc-live-replay-metadata-service-apply-capture";
// The tests expect this phrase letter for letter in the refusal message and in the printed next
// commands, besides passing it as the approval, so it has to stay equal to the one the command
// checks.
constexpr const char* kApplyCapturePhrase =
    "ZAPYZDN_IXUVY_WXD_JLQECV_RFNHTCQP_LZUQNRB_DWDSI_YJHLSYC_IXMPKFBP";

// A worklist: a setup-svc record, two objects/create records for two paths, a query, a role
// update; nested under queues.
json ApplyCaptureWorklist() {
  // Only the path differs from the plain objects/create record. That is enough to make it a record
  // of its own, so both are kept and their result files need different names.
  json second = LiveReplayCaptureRecord("objects", "create");
  second["path"] = "outputs/second.json";
  // The records sit two levels down, in an items list inside an element of queues, so a run over
  // this packet also shows that nested lists are searched.
  return {{"queues",
           {{{"items",
              {LiveReplayCaptureRecord("objects", "create", "setup-svc"),
               LiveReplayCaptureRecord("objects", "create"), second,
               LiveReplayCaptureRecord("objects", "query"), LiveReplayCaptureRecord("role", "update")}}}}}};
}

// Adds two shorthands to the shared capture fixture. Neither sets up a datasource, so a test that
// expects requests has to call RealDatasource() itself.
class LiveReplayApplyCapture : public LiveReplayCaptureTest {
 protected:
  // With no extra flags the command behaves as a dry run; EachRunKeepsItsOwnResults relies on that
  // to preview the next folder.
  CliResult Stage(const json& packet, std::vector<std::string> extra = {}) {
    return Capture(kApplyCaptureMode, packet, std::move(extra));
  }
  // Passes both the execute flag and the right phrase, so whatever still stops the run comes from
  // the datasource, the packet or the service and not from the approval.
  CliResult Execute(const json& packet) {
    return Stage(packet, {"--execute", "--approval", kApplyCapturePhrase});
  }
};

TEST_F(LiveReplayApplyCapture, DryRunSendsNothingAndHandsOutResultPaths) {
  json r = Printed(Stage(ApplyCaptureWorklist(), {"--dry-run"}));
  EXPECT_EQ(mds_.request_count(), 0u);
  EXPECT_EQ(r["status"], "dry_run_ready") << r;
  EXPECT_EQ(r["operationResultsDir"], "outputs/setup-svc-live-replay/apply-results");
  // RealDatasource() is not called in this test, so the datasource is reported as not ready while
  // the status above is still dry_run_ready.
  EXPECT_EQ(r["metadataServiceDatasource"]["readyForRealDatasource"], false) << "reported, never a gate";
  // Of the five records in the worklist the setup-svc one is left out of the count, which gives 4.
  // The two creates and the role update are ready, which gives 3, and the skipped query counts as
  // neither passed nor failed.
  EXPECT_EQ(r["totalRecords"], 4);
  EXPECT_EQ(r["passedArtifacts"], 3);
  EXPECT_EQ(r["failedArtifacts"], 0);
  // The whole array is compared, so an additional member fails the test as surely as a wrong one.
  // The second create gets the suffix -2 because its domain and operation would give the same file
  // name, and the record's domain "role" comes out as "roles".
  json expected = json::parse(R"([
    {"domain":"objects","operation":"create","artifactType":"metadata-service",
     "resultPath":"outputs/setup-svc-live-replay/apply-results/run-000001/objects_create.json","status":"ready"},
    {"domain":"objects","operation":"create","artifactType":"metadata-service",
     "resultPath":"outputs/setup-svc-live-replay/apply-results/run-000001/objects_create-2.json","status":"ready"},
    {"domain":"objects","operation":"query","artifactType":"metadata-service","status":"skipped",
     "issues":["queryOperationUsesScanCapture"]},
    {"domain":"roles","operation":"update","artifactType":"metadata-service",
     "resultPath":"outputs/setup-svc-live-replay/apply-results/run-000001/roles_update.json","status":"ready"}])");
  EXPECT_EQ(r["artifacts"], expected);
  EXPECT_EQ(r["warnings"],
            json::array({"Dry run only; MetadataService apply was not executed and apply result "
                         "files were not written."}));
  // The next commands name the file the records were read from, so they run as printed; a
  // packet given inline leaves a placeholder.
  const std::string p = project_.path();
  EXPECT_EQ(r["nextCommands"]["hydrateSnapshots"],
            "vellora apply vador " + p +
                " setup-svc-live-replay-snapshot-from-changes @packet.json "
                "--execute --approval FWHXNZY_TWOBS_YAN_LNXMUW_QQGRNIHS_UPEC_PESXMDK_YUIIWOXU");
  EXPECT_EQ(r["nextCommands"]["captureApplyResults"],
            "vellora apply vador " + p + " " + kApplyCaptureMode + " @packet.json --execute --approval " +
                kApplyCapturePhrase);
  // The paths above already name run-000001, yet nothing is on disk: a dry run works out the
  // folder without claiming it.
  EXPECT_TRUE(FilesUnder("outputs").empty());
  // Calls Run directly because Stage hands the packet over as a file, and here the JSON text
  // itself is the argument.
  json inline_packet =
      Printed(Run({"apply", "vador", p, kApplyCaptureMode, ApplyCaptureWorklist().dump(), "--dry-run"}));
  EXPECT_EQ(inline_packet["nextCommands"]["hydrateSnapshots"],
            "vellora apply vador " + p +
                " setup-svc-live-replay-snapshot-from-changes <@worklist-or-packet-with-applyResultsDir.json> "
                "--execute --approval FWHXNZY_TWOBS_YAN_LNXMUW_QQGRNIHS_UPEC_PESXMDK_YUIIWOXU");
  EXPECT_EQ(inline_packet["nextCommands"]["captureApplyResults"],
            "vellora apply vador " + p + " " + kApplyCaptureMode +
                " <@worklist-or-packet.json> --execute --approval " + kApplyCapturePhrase);

  // A record without a plan id or any plan request fails even in a dry run; its name is not
  // handed out.
  json no_plan = Printed(Stage(json{{"artifacts", {LiveReplayCaptureRecord("widgets", "create")}}}));
  // The objects/create records pass without a plan of their own because a built-in request exists
  // for them; widgets has none to fall back on, so the record is blocked.
  EXPECT_EQ(no_plan["status"], "blocked");
  EXPECT_EQ(no_plan["blockingIssues"], json::array({"artifact[0]: missingPlanIdOrPlanRequest"}));
  EXPECT_FALSE(no_plan["artifacts"][0].contains("resultPath"));
}

TEST_F(LiveReplayApplyCapture, GatesAndRefusalsSendNothing) {
  // Neither gate is open here, since no datasource is set up either. The refusal names the
  // approval, which shows that the phrase is checked before the datasource.
  CliResult wrong = Stage(ApplyCaptureWorklist(), {"--execute", "--approval", "wrong"});
  EXPECT_EQ(wrong.status, 1);
  // The refusal goes to the error stream only, so a caller that parses standard output as JSON
  // gets nothing rather than half a report.
  EXPECT_EQ(wrong.out, "");
  EXPECT_NE(
      wrong.err.find(std::string("refusing to capture MetadataService apply results without --approval ") +
                     kApplyCapturePhrase),
      std::string::npos)
      << wrong;

  // Now the approval is right and only the datasource is missing. This ends as a printed report
  // with its own status, and it has no artifacts member because the run stops before looking at
  // single records.
  json gated = Printed(Execute(ApplyCaptureWorklist()));
  EXPECT_EQ(gated["status"], "blocked_metadata_service_datasource");
  EXPECT_EQ(gated["blockingIssues"][0], "metadataServiceDatasource: missing MDS_JDBC_URL");
  EXPECT_FALSE(gated.contains("artifacts"));

  // Opens the datasource gate for the rest of the test, so the blocks below come from what the
  // packet holds.
  RealDatasource();
  // An empty list and a list with only setup-svc records are both blocked, but with different
  // issues: "missing" when the packet has no records at all, "no" when it has some and none is for
  // the metadata service.
  json none = Printed(Execute(json{{"items", json::array()}}));
  EXPECT_EQ(none["blockingIssues"], json::array({"packet: missing metadata-service replacement records"}));
  json setup_only =
      Printed(Execute(json{{"artifacts", {LiveReplayCaptureRecord("objects", "create", "setup-svc")}}}));
  EXPECT_EQ(setup_only["status"], "blocked");
  EXPECT_EQ(setup_only["totalRecords"], 0);
  EXPECT_EQ(setup_only["blockingIssues"], json::array({"packet: no metadata-service replacement records"}));
  // Skipped queries are not failures, so a packet of nothing else ends as applied with zero
  // passed.
  json queries = Printed(Execute(json{{"artifacts", {LiveReplayCaptureRecord("objects", "query")}}}));
  EXPECT_EQ(queries["status"], "applied");
  EXPECT_EQ(queries["passedArtifacts"], 0);
  // The count covers every run in this test, including the three made with the datasource set up.
  EXPECT_EQ(mds_.request_count(), 0u);
}

// A delete plan whose member naming the record is empty or blank is refused for its record before
// any request, in the dry run as in the run, which files and applies nothing.
TEST_F(LiveReplayApplyCapture, ADeletePlanThatNamesNoRecordIsRefusedBeforeAnyRequest) {
  // The member that has to name the record depends on the request: id for a roles delete, objectId
  // for an objects physical-purge. One is empty and the other a single space, so a check for
  // emptiness alone would let the second through.
  json empty_id = LiveReplayCaptureRecord("roles", "delete");
  empty_id["planRequest"] = {{"domain", "roles"}, {"operation", "delete"}, {"spec", {{"id", ""}}}};
  json blank_object = LiveReplayCaptureRecord("objects", "physical-purge");
  blank_object["planRequest"] = {{"domain", "objects"}, {"operation", "physical-purge"}, {"spec", {{"objectId", " "}}}};
  // Both bad records go in one packet, so the expected list also shows that checking goes on after
  // the first refusal and that each issue carries its own index.
  const json packet = {{"artifacts", {empty_id, blank_object}}};
  const json issues = json::array(
      {R"(artifact[0]: planRequestNamesNoRecord=planRequest: a delete request must name its record (give a non-blank "id"))",
       R"(artifact[1]: planRequestNamesNoRecord=planRequest: a physical-purge request must name its record (give a non-blank "objectId"))"});
  // Made before RealDatasource(), so the refusal needs no datasource, and the run below has to
  // give the same issues word for word.
  const json dry = Printed(Stage(packet, {"--dry-run"}));
  EXPECT_EQ(dry["status"], "blocked") << dry;
  EXPECT_EQ(dry["blockingIssues"], issues);
  RealDatasource();
  const json run = Printed(Execute(packet));
  EXPECT_EQ(run["status"], "blocked") << run;
  EXPECT_EQ(run["blockingIssues"], issues);
  EXPECT_EQ(run["artifacts"][0]["status"], "failed");
  EXPECT_EQ(mds_.request_count(), 0u);
  // Looks for the folder itself, since a claimed but empty run folder would hold no file to find.
  EXPECT_FALSE(std::filesystem::exists(project_.Path("outputs/setup-svc-live-replay/apply-results/run-000001")));
}

TEST_F(LiveReplayApplyCapture, ExecuteFilesAppliesAndWritesAnnotatedResults) {
  RealDatasource();
  // The plan id is a large JSON integer; the apply answer names its own operation.
  mds_.On("POST", "/metadata/v1/plans",
          FakeResponse::Json(R"({"planId": 12345678901, "operationId": "op-from-plan"})"));
  // 9007199254740993 is 2^53 + 1, which a double cannot hold: a round trip through one would give
  // 9007199254740992. The "domain" in the answer is there to be overridden by the record's own.
  mds_.On(
      "POST", "/metadata/v1/plans/12345678901:apply",
      FakeResponse::Json(R"({"operationId": 9007199254740993, "domain": "theirs", "kept": {"n": 1000000}})"));
  // The record brings neither a plan id nor a plan request, so the run has to file the built-in
  // request for objects/create first and then apply the plan named in the answer.
  json r = Printed(Execute(json{{"artifacts", {LiveReplayCaptureRecord("objects", "create")}}}));
  EXPECT_EQ(r["status"], "applied") << r;
  EXPECT_EQ(r["writtenFiles"], 1);
  // Ids are reported as strings even when the service sends numbers, with every digit kept.
  EXPECT_EQ(r["artifacts"][0]["planId"], "12345678901");
  EXPECT_EQ(r["artifacts"][0]["operationId"], "9007199254740993");
  EXPECT_EQ(r["artifacts"][0]["status"], "applied");

  // Asserted, not just expected, because the lines below index request 0 and request 1. Two
  // requests means one to file the plan and one to apply it.
  ASSERT_EQ(mds_.request_count(), 2u);
  EXPECT_EQ(json::parse(mds_.request(0).body),
            *livereplay::fixtures::MetadataServicePlanRequest("objects", "create"));
  EXPECT_EQ(mds_.request(1).Summary(), "POST /metadata/v1/plans/12345678901:apply");
  // This is the body sent when a record has no applyRequest of its own.
  EXPECT_EQ(mds_.request(1).body, R"({"verifyAfterApply":true})");

  std::string text = project_.Read("outputs/setup-svc-live-replay/apply-results/run-000001/objects_create.json");
  EXPECT_TRUE(text.ends_with("}\n"));
  // Checked in the raw text as well as after parsing, because the file has to keep the answer's
  // number as a number with the same digits, while the report above shows it as a string. For the
  // same reason 1000000 must not turn into an exponent form.
  EXPECT_NE(text.find("\"operationId\": 9007199254740993"), std::string::npos) << text;
  EXPECT_NE(text.find("\"n\": 1000000"), std::string::npos) << text;
  json file = json::parse(text);
  // The answer said "theirs" here. The record's domain wins in the file, while members the capture
  // does not set itself, such as "kept", stay as they came.
  EXPECT_EQ(file["domain"], "objects");
  EXPECT_EQ(file["operation"], "create");
  EXPECT_EQ(file["artifactType"], "metadata-service");
  EXPECT_EQ(file["planId"], "12345678901");
  EXPECT_EQ(file["metadataServiceDatasource"]["missing"], json::array());
  EXPECT_EQ(file["metadataServiceDatasource"]["readyForRealDatasource"], true);
}

// Wherever the service names the operation, the result file keeps an id the snapshot from
// changes finds, though the record's operation takes the "operation" key.
TEST_F(LiveReplayApplyCapture, ResultFilesKeepTheOperationIdOfEveryAnswerShape) {
  struct Case {
    const char* name;
    const char* plan;
    const char* apply;
    const char* id;
  };
  const Case cases[] = {
      {"under operation", R"({"id":"p1"})", R"({"operation":{"id":"op 7 \u00ef","status":"VERIFIED"}})",
       "op 7 \u00ef"},
      {"in the plan answer only", R"({"id":"p1","operationId":"op-plan"})", R"({"status":"VERIFIED"})",
       "op-plan"},
      {"under result", R"({"id":"p1"})", R"({"result":{"operationId":"op-result"}})", "op-result"},
  };
  RealDatasource();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    mds_.On("POST", "/metadata/v1/plans", FakeResponse::Json(c.plan));
    mds_.On("POST", "/metadata/v1/plans/p1:apply", FakeResponse::Json(c.apply));
    // A results folder of its own: a record applied in an earlier run of a folder is not sent again.
    json r = Printed(Execute(json{{"operationResultsDir", std::string("outputs/") + c.name},
                                  {"artifacts", {LiveReplayCaptureRecord("objects", "create")}}}));
    const std::string id = c.id;
    EXPECT_EQ(r["artifacts"][0]["operationId"], id) << r;
    json file = json::parse(project_.Read(r["artifacts"][0]["resultPath"].get<std::string>()));
    EXPECT_EQ(file["operation"], "create");
    // Reads the file with the function the snapshot step uses, so the test holds whichever key the
    // capture keeps the id under.
    EXPECT_EQ(livereplay::capture::SnapshotFromChangesOperationID(file), id) << file;
  }
}

// One packet with six records that each find their plan in a different place or fail at a
// different step. The three failures come last, and each record after a failure is still sent, so
// one bad record does not end the run.
TEST_F(LiveReplayApplyCapture, RecordPlansBodiesAndFailuresOnePerRecord) {
  RealDatasource();
  json named = LiveReplayCaptureRecord("objects", "update");
  // The blanks around the id are trimmed and the rest is escaped for the URL, so " p/1 x " is sent
  // as p%2F1%20x. Unescaped, the slash would split the path into another segment.
  named["planId"] = " p/1 x ";
  named["applyRequest"] = {{"dryRun", false}};
  json task = LiveReplayCaptureRecord("roles", "create");
  // This plan request sits inside captureTask and is the one that gets filed, as the body
  // {"own":true} in the list of sent requests shows.
  task["captureTask"] = {{"planRequest", {{"own", true}}}};
  json purge = LiveReplayCaptureRecord("objects", "physical-purge");
  purge["plan"] = {{"id", "pp"}};
  // The record's own approval must not reach the service: the list below shows the same member
  // sent with the fixed phrase in place of "mine".
  purge["applyRequest"] = {{"approval", "mine"}};
  json failing = LiveReplayCaptureRecord("fields", "create");
  failing["planId"] = "bad";
  json missing_id = LiveReplayCaptureRecord("menus", "create");
  missing_id["planRequest"] = {{"x", 1}};
  json refused = LiveReplayCaptureRecord("buttons", "create");
  refused["planRequest"] = {{"y", 1}};

  mds_.On("POST", "/metadata/v1/plans/p%2F1%20x:apply", FakeResponse::Json(R"({"result":{"id":"op-n"}})"));
  // The three plan requests share one URL, so their answers are queued in the order the records
  // file them: task, then missing_id, then refused. Moving a record in the packet would hand it
  // another record's answer.
  mds_.Enqueue("POST", "/metadata/v1/plans",
               FakeResponse::Json(R"({"id":"from-task","operationId":"op-t"})"));
  mds_.Enqueue("POST", "/metadata/v1/plans", FakeResponse::Json(R"({"operationId":"op-only"})"));
  mds_.Enqueue("POST", "/metadata/v1/plans", FakeResponse::Json("nope", 403));
  // An apply answered with an empty body still counts as applied. The operation id then comes from
  // the plan answer, op-t, and the result file is still written with the plan id.
  mds_.On("POST", "/metadata/v1/plans/from-task:apply", FakeResponse::Json(""));
  mds_.On("POST", "/metadata/v1/plans/pp:apply", FakeResponse::Json(R"({"planId":"pp-2"})"));
  mds_.On("POST", "/metadata/v1/plans/bad:apply", FakeResponse::Json("boom", 409));

  json r = Printed(Execute(json{{"artifacts", {named, task, purge, failing, missing_id, refused}}}));
  EXPECT_EQ(r["status"], "blocked");
  EXPECT_EQ(r["passedArtifacts"], 3);
  EXPECT_EQ(r["failedArtifacts"], 3);
  EXPECT_EQ(r["writtenFiles"], 3);
  // The issues separate the step that failed: the apply was refused, the plan answer held no plan
  // id (an operationId alone is not enough), or the plan request was refused. Service errors carry
  // the HTTP status and the body.
  EXPECT_EQ(r["blockingIssues"],
            json::array({"artifact[3]: applyFailed=metadata service http 409: boom",
                         "artifact[4]: planCreateMissingPlanId",
                         "artifact[5]: planCreateFailed=metadata service http 403: nope"}));
  EXPECT_EQ(r["artifacts"][0]["operationId"], "op-n");
  EXPECT_EQ(r["artifacts"][1]["planId"], "from-task");
  EXPECT_EQ(r["artifacts"][1]["operationId"], "op-t") << "the plan's operation when the apply names none";

  std::vector<std::string> sent;
  for (const auto& q : mds_.requests()) sent.push_back(q.Summary() + " " + q.body);
  // Seven requests for six records: only task both files and applies. Records with a plan id go
  // straight to the apply, and the last two stop after the plan request because no plan came of
  // it.
  EXPECT_EQ(sent,
            (std::vector<std::string>{
                R"(POST /metadata/v1/plans/p%2F1%20x:apply {"dryRun":false})",
                R"(POST /metadata/v1/plans {"own":true})",
                R"(POST /metadata/v1/plans/from-task:apply {"verifyAfterApply":true})",
                R"(POST /metadata/v1/plans/pp:apply {"approval":"IZWGNKR_BCWKZQ_JGEDNBJM_JBEPVA_FAUPRUAN"})",
                R"(POST /metadata/v1/plans/bad:apply {"verifyAfterApply":true})",
                R"(POST /metadata/v1/plans {"x":1})",
                R"(POST /metadata/v1/plans {"y":1})",
            }));
  // The file name takes underscores where the operation has a hyphen, so physical-purge is found
  // as objects_physical_purge.json.
  json purged =
      json::parse(project_.Read("outputs/setup-svc-live-replay/apply-results/run-000001/objects_physical_purge.json"));
  EXPECT_EQ(purged["planId"], "pp-2") << "the answer's own plan id wins";
  json empty = json::parse(project_.Read("outputs/setup-svc-live-replay/apply-results/run-000001/roles_create.json"));
  EXPECT_EQ(empty["planId"], "from-task");

  // The way on takes again only the records that failed, from a batch beside the run folder; run
  // as printed, it files and applies those alone.
  const std::string batch = "outputs/setup-svc-live-replay/apply-results/run-000001-retry.json";
  EXPECT_EQ(FilesUnder("outputs").size(), 6u) << "three results, the batch, the hydrate packet, the journal";
  const json retry = json::parse(project_.Read(batch));
  // The batch holds the records exactly as they were given, without results or issues added, so it
  // can serve as an input packet again.
  EXPECT_EQ(retry["artifacts"], json::array({failing, missing_id, refused}));
  EXPECT_EQ(retry["operationResultsDir"], "outputs/setup-svc-live-replay/apply-results");
  const std::string way_on = "vellora apply vador " + project_.path() + " " + kApplyCaptureMode + " @" +
                             project_.path() + "/" + batch + " --execute --approval " + kApplyCapturePhrase;
  EXPECT_EQ(r["nextCommands"]["captureApplyResults"], way_on);
  // Cleared so that the list read after the rerun holds only what the rerun sent.
  mds_.ClearRequests();
  mds_.On("POST", "/metadata/v1/plans", FakeResponse::Json(R"({"id":"again"})"));
  mds_.On("POST", "/metadata/v1/plans/bad:apply", FakeResponse::Json(R"({"operationId":"op-b"})"));
  mds_.On("POST", "/metadata/v1/plans/again:apply", FakeResponse::Json(R"({"operationId":"op-a"})"));
  // Uses Run because the packet is the batch already on disk, named by its full path as in the
  // printed command.
  json rerun = Printed(Run({"apply", "vador", project_.path(), kApplyCaptureMode, "@" + project_.path() + "/" + batch,
                            "--execute", "--approval", kApplyCapturePhrase}));
  EXPECT_EQ(rerun["status"], "applied") << rerun;
  std::vector<std::string> resent;
  for (const auto& q : mds_.requests()) resent.push_back(q.Summary() + " " + q.body);
  // Five requests: one apply for the record with a plan id, and a plan request plus an apply for
  // each of the other two. The three records applied in the first run do not appear.
  EXPECT_EQ(resent, (std::vector<std::string>{
                        R"(POST /metadata/v1/plans/bad:apply {"verifyAfterApply":true})",
                        R"(POST /metadata/v1/plans {"x":1})",
                        R"(POST /metadata/v1/plans/again:apply {"verifyAfterApply":true})",
                        R"(POST /metadata/v1/plans {"y":1})",
                        R"(POST /metadata/v1/plans/again:apply {"verifyAfterApply":true})",
                    }));
  EXPECT_FALSE(project_.Exists("outputs/setup-svc-live-replay/apply-results/run-000002-retry.json"))
      << "a run without failures leaves no batch";
}

TEST_F(LiveReplayApplyCapture, ResultFoldersOutsideTheProjectAreRefused) {
  RealDatasource();
  // The apply would succeed if it were sent, so the zero request count at the end comes from the
  // refusal and not from an unanswered route.
  mds_.On("POST", "/metadata/v1/plans/p1:apply", FakeResponse::Json(R"({"ok":true})"));
  TempDir elsewhere;
  json record = LiveReplayCaptureRecord("objects", "update");
  record["planId"] = "p1";
  // Covers a relative path that climbs out of the project and an absolute path to another folder.
  // The packet says applyResultsDir here, and the report gives it back as operationResultsDir.
  for (const std::string& dir : {std::string("../elsewhere"), elsewhere.path()}) {
    json r = Printed(Execute(json{{"applyResultsDir", dir}, {"artifacts", {record}}}));
    EXPECT_EQ(r["operationResultsDir"], dir);
    EXPECT_EQ(r["status"], "blocked") << dir;
    // Asserted first because the next check takes element 0, which needs a list to be there.
    ASSERT_TRUE(r["blockingIssues"].is_array()) << r;
    EXPECT_TRUE(r["blockingIssues"][0].get<std::string>().starts_with("operationResultsDir: refusing to write "))
        << r;
    EXPECT_FALSE(r.contains("artifacts")) << "refused before any record is sent";
    EXPECT_TRUE(elsewhere.Names().empty());
  }
  EXPECT_EQ(mds_.request_count(), 0u);
}

// A rerun of the capture (the records that failed, or the same ones) and runs at the same time
// each keep their own files: no run replaces the result, and so the operation id, of another.
TEST_F(LiveReplayApplyCapture, EachRunKeepsItsOwnResults) {
  RealDatasource();
  mds_.Enqueue("POST", "/metadata/v1/plans", FakeResponse::Json(R"({"planId":"first"})"));
  mds_.Enqueue("POST", "/metadata/v1/plans", FakeResponse::Json(R"({"planId":"second"})"));
  mds_.On("POST", "/metadata/v1/plans/first:apply", FakeResponse::Json(R"({"operationId":"op-first"})"));
  mds_.On("POST", "/metadata/v1/plans/second:apply", FakeResponse::Json(R"({"operationId":"op-second"})"));
  const json packet{{"artifacts", {LiveReplayCaptureRecord("objects", "create")}}};
  json first = Printed(Execute(packet));
  // Another record of the same domain and operation (the first is not sent again).
  json other = LiveReplayCaptureRecord("objects", "create");
  // A new path makes this a different record. With the first record again, the run would find it
  // applied and send nothing, so there would be no second folder to compare.
  other["path"] = "outputs/other.json";
  EXPECT_EQ(Printed(Stage(json{{"artifacts", {other}}}))["artifacts"][0]["resultPath"],
            "outputs/setup-svc-live-replay/apply-results/run-000002/objects_create.json")
      << "a dry run shows the folder the next run takes";
  json second = Printed(Execute(json{{"artifacts", {other}}}));
  EXPECT_EQ(first["artifacts"][0]["resultPath"],
            "outputs/setup-svc-live-replay/apply-results/run-000001/objects_create.json");
  EXPECT_EQ(second["artifacts"][0]["resultPath"],
            "outputs/setup-svc-live-replay/apply-results/run-000002/objects_create.json");
  // Checks the first run's file after the second run has finished, so a second run that wrote over
  // it would be caught by the wrong operation id.
  for (const json* run : {&first, &second}) {
    const std::string path = (*run)["artifacts"][0]["resultPath"];
    EXPECT_EQ(json::parse(project_.Read(path))["operationId"], (*run)["artifacts"][0]["operationId"]) << path;
  }

  // Runs claiming folders at the same time never share one.
  std::vector<std::string> claimed(16);
  {
    const livereplay::contract::TreeWriter writer(project_.path());
    std::vector<std::thread> runs;
    // Each thread writes only its own element and the vector keeps its size until the joins, so
    // the results need no lock. The threads share one writer and one target folder, which puts the
    // claims in competition.
    for (size_t i = 0; i < claimed.size(); ++i) {
      runs.emplace_back([&, i] {
        claimed[i] = livereplay::capture::ClaimApplyRunFolder(writer, project_.path(), "outputs/runs-at-once");
      });
    }
    for (auto& t : runs) t.join();
  }
  // A set drops duplicates, so 16 distinct names are left only if no two threads were given the
  // same folder.
  EXPECT_EQ(std::set<std::string>(claimed.begin(), claimed.end()).size(), claimed.size());

  // A run folder removed by hand leaves the files kept beside it, which no later run replaces.
  project_.Write("outputs/by-hand/run-000007-hydrate.json", R"({"artifacts":[]})");
  // There is no run-000007 folder, only a file with that number beside where it would be. The next
  // number is 8, one past the highest in use, and not 1, although that is free.
  EXPECT_EQ(livereplay::capture::ClaimApplyRunFolder(livereplay::contract::TreeWriter(project_.path()),
                                                     project_.path(), "outputs/by-hand"),
            "outputs/by-hand/run-000008");
}

// A run killed while writing a result leaves its temporary file in its own run folder, which no
// later run writes again: the next run that claims a folder takes such leftovers away, in every
// run folder, while the temporary files of a run still going stay.
TEST_F(LiveReplayApplyCapture, NextRunRemovesADeadRunsLeftovers) {
  pid_t dead = fork();
  // The child leaves through _exit so that it does not run the exit handlers or flush the buffers
  // it copied from the test process.
  if (dead == 0) _exit(0);
  int status = 0;
  // Waiting reaps the child. Until then its process id would still be in use, and the leftover
  // named after it would not belong to a run that is gone.
  ASSERT_EQ(waitpid(dead, &status, 0), dead);
  const std::string results = "outputs/setup-svc-live-replay/apply-results/";
  const std::string leftover = ".vellora-tmp-" + std::to_string(dead) + "-0123456789";
  // The name carries the id of the parent process, which is a different and still running process,
  // so this file stands for a run at work.
  const std::string running = ".vellora-tmp-" + std::to_string(getppid()) + "-0123456789";
  for (const char* run : {"run-000001/", "run-000002/"}) {
    project_.Write(results + run + leftover, "{");
    project_.Write(results + run + running, "{");
    project_.Write(results + run + "objects_create.json", "{}");
  }
  // Folders 1 and 2 exist, so the claim takes 3. It is the claim itself that clears the leftovers;
  // no record has to be applied for it.
  EXPECT_EQ(livereplay::capture::ClaimApplyRunFolder(livereplay::contract::TreeWriter(project_.path()),
                                                     project_.path(), "outputs/setup-svc-live-replay/apply-results"),
            "outputs/setup-svc-live-replay/apply-results/run-000003");
  for (const char* run : {"run-000001/", "run-000002/"}) {
    EXPECT_FALSE(project_.Exists(results + run + leftover)) << run;
    EXPECT_TRUE(project_.Exists(results + run + running)) << run;
    EXPECT_TRUE(project_.Exists(results + run + "objects_create.json")) << run;
  }
}

// Nothing that grows with the run is written per record: each batch is put in place once when the
// run starts (naming its journal) and at most once when it ends, each record adds its result file
// and two short journal lines (the apply's, then its answer's), however many records the run takes.
TEST_F(LiveReplayApplyCapture, ARunWritesItsBatchesAtItsStartAndEndAndAJournalLinePerStep) {
  RealDatasource();
  const std::string results = "outputs/setup-svc-live-replay/apply-results/";
  // Two sizes are run so that a batch rewritten for each record would show up: the counts expected
  // for the batches are the same for 2 and for 9.
  for (size_t n : {2u, 9u}) {
    SCOPED_TRACE(n);
    // Without this the second pass would find the records of the first already applied and would
    // start at run-000002, while the names below are fixed to run-000001.
    std::filesystem::remove_all(project_.Path("outputs"));
    json records = json::array();
    for (size_t i = 0; i < n; ++i) {
      json record = LiveReplayCaptureRecord("objects", "create");
      record["path"] = "outputs/o" + std::to_string(i) + ".json";
      record["planId"] = "p" + std::to_string(i);
      mds_.On("POST", "/metadata/v1/plans/p" + std::to_string(i) + ":apply",
              FakeResponse::Json(json{{"operationId", "op-" + std::to_string(i)}}.dump()));
      records.push_back(record);
    }
    std::map<std::string, int> renamed;
    {
      // Counts how often each file name under apply-results is put in place. The hook lives only
      // in this block, so it is gone before the files are read.
      base::ScopedPendingTempHookForTesting hook(nullptr, [&](const std::string& target) {
        if (target.find("apply-results") != std::string::npos)
          renamed[std::filesystem::path(target).filename().string()]++;
      });
      json r = Printed(Execute(json{{"artifacts", records}}));
      EXPECT_EQ(r["status"], "applied") << r;
    }
    // The hydrate is put in place at the start and again at the end. The retry and unknown batches
    // are written once at the start and, as every record is applied, removed at the end.
    const std::map<std::string, int> batches = {
        {"run-000001-retry.json", 1}, {"run-000001-unknown.json", 1}, {"run-000001-hydrate.json", 2}};
    int results_written = 0;
    for (const auto& [name, count] : renamed) {
      if (batches.contains(name)) {
        EXPECT_EQ(count, batches.at(name)) << name;
      } else {
        EXPECT_EQ(count, 1) << name;
        ++results_written;
      }
    }
    // Every name that is not a batch counts as a result, so this also shows that the journal is
    // not put in place by a rename: it would make the count n + 1.
    EXPECT_EQ(results_written, static_cast<int>(n));
    const std::string journal = project_.Read(results + "run-000001-journal.jsonl");
    // One line for the run and two for each record: 5 lines for 2 records, 19 for 9.
    EXPECT_EQ(std::count(journal.begin(), journal.end(), '\n'), static_cast<std::ptrdiff_t>(1 + 2 * n)) << journal;
    // The batches the run leaves are whole: the hydrate names every record with its operation.
    const json hydrate = json::parse(project_.Read(results + "run-000001-hydrate.json"));
    // The final hydrate lists its records in full and no longer points at the journal.
    EXPECT_FALSE(hydrate.contains("applyJournal")) << hydrate;
    EXPECT_EQ(hydrate["artifacts"].size(), n);
    EXPECT_FALSE(project_.Exists(results + "run-000001-retry.json"));
    EXPECT_FALSE(project_.Exists(results + "run-000001-unknown.json"));
  }
}

// A run whose every record an earlier run applied sends nothing and makes no run folder: the tree
// it finds is the tree it leaves, and its way on is the earlier hydrate.
TEST_F(LiveReplayApplyCapture, ARunWhoseEveryApplyIsRefusedLeavesNoEmptyRunFolder) {
  RealDatasource();
  json record = LiveReplayCaptureRecord("objects", "create");
  record["planId"] = "p0";
  mds_.On("POST", "/metadata/v1/plans/p0:apply", FakeResponse::Json(R"({"message":"no such plan"})", 404));
  const json packet{{"artifacts", {record}}};
  const json first = Printed(Execute(packet));
  EXPECT_EQ(first["artifacts"][0]["status"], "failed") << first;
  EXPECT_FALSE(std::filesystem::exists(project_.Path("outputs/setup-svc-live-replay/apply-results/run-000001")));
  // Its number stays taken by what it keeps beside the folder: the next run is the second.
  const json again = Printed(Execute(packet));
  // The failed record is taken again by the second run, and the report has to mention run-000002
  // somewhere, so number 1 was not given out a second time.
  EXPECT_NE(again.dump().find("run-000002"), std::string::npos) << again;
}

TEST_F(LiveReplayApplyCapture, ARunWithNothingToSendLeavesNoRunFolder) {
  RealDatasource();
  json record = LiveReplayCaptureRecord("objects", "create");
  record["planId"] = "p0";
  mds_.On("POST", "/metadata/v1/plans/p0:apply", FakeResponse::Json(R"({"operationId":"op-0"})"));
  const json packet{{"artifacts", {record}}};
  json first = Printed(Execute(packet));
  // The file list and the request count are taken between the two runs, so both comparisons below
  // measure the second run alone.
  const auto before = FilesUnder("outputs");
  const size_t sent = mds_.request_count();
  json again = Printed(Execute(packet));
  EXPECT_EQ(mds_.request_count(), sent);
  // The record is recognised from what the first run left in the same results folder, and the
  // report says why it was not sent.
  EXPECT_EQ(again["artifacts"][0]["issues"], json::array({"appliedInEarlierRun"})) << again;
  EXPECT_EQ(FilesUnder("outputs"), before);
  EXPECT_FALSE(std::filesystem::exists(project_.Path("outputs/setup-svc-live-replay/apply-results/run-000002")));
  EXPECT_EQ(again["nextCommands"]["hydrateSnapshots"], first["nextCommands"]["hydrateSnapshots"]) << again;
  // With every record applied there is nothing left to capture, so only the hydrate command is
  // offered.
  EXPECT_FALSE(again["nextCommands"].contains("captureApplyResults")) << again;
}

}  // namespace
}  // namespace vellora::test

namespace vellora::test {
namespace {

// What a stop would say at each moment of a run, seen as each note is set: the request in flight
// (a plan request, or an apply with the look-up that finds out), or the answer that arrived with
// what it holds, then the plans this run applied, the hydrate of every record applied so far and
// the batch of the records not applied, which holds then exactly the records not yet sent (a plan
// request's own record among them; an apply in flight is in the outcome-unknown batch instead). A
// run that ends without a failure leaves no batch.
TEST_F(LiveReplayApplyCapture, EachMomentOfARunIsNamedWithWhatLeadsOn) {
  RealDatasource();
  json first = LiveReplayCaptureRecord("objects", "create");
  first["planId"] = "p0";
  json filed = LiveReplayCaptureRecord("roles", "create");
  filed["planRequest"] = {{"x", 1}};
  json last = LiveReplayCaptureRecord("menus", "update");
  last["planId"] = "p2";
  mds_.On("POST", "/metadata/v1/plans", FakeResponse::Json(R"({"id":"p1"})"));
  for (const char* plan : {"p0", "p1", "p2"}) {
    mds_.On("POST", std::string("/metadata/v1/plans/") + plan + ":apply",
            FakeResponse::Json(json{{"operationId", std::string("op-") + plan}}.dump()));
  }
  const std::string p = project_.path();
  const std::string results = "outputs/setup-svc-live-replay/apply-results/";
  const std::string batch = results + "run-000001-retry.json";
  auto capture = [&](const std::string& file) {
    return "vellora apply vador " + p + " " + kApplyCaptureMode + " @" + p + "/" + results + file +
           " --execute --approval " + kApplyCapturePhrase;
  };
  // Appears only while records are still waiting. Once the last one is in flight the batch is
  // empty and the expected notes drop this line.
  const std::string rest = "the records not applied: " + capture("run-000001-retry.json") + "\n";
  const std::string hydrate = "hydrate every record applied so far: vellora apply vador " + p +
                              " setup-svc-live-replay-snapshot-from-changes @" + p + "/" + results +
                              "run-000001-hydrate.json --execute --approval "
                              "FWHXNZY_TWOBS_YAN_LNXMUW_QQGRNIHS_UPEC_PESXMDK_YUIIWOXU\n";
  auto folder = [&](const std::string& applied) {
    return "run folder " + results + "run-000001: the plans applied in this run (" + applied + ")\n";
  };
  // Names a batch different from the retry one, because an apply without an answer may have taken
  // effect and must be looked up before it is sent again.
  auto in_flight = [&](const std::string& plan) {
    return "find out with: " + capture("run-000001-unknown.json") + "\nit looks plan " + plan +
           " up and applies nothing: a plan that is still planned goes to the batch of the records not applied; "
           "one that names its operation was applied and joins the hydrate\n";
  };
  // One moment of the run: the headline, the lines that say how to go on, and the unapplied
  // records as they could be read at that moment.
  struct Seen {
    std::string head, lines;
    json batch;
  };
  std::vector<Seen> seen;
  {
    // The batch is read back inside the hook, while the run is still going. The retry file is not
    // rewritten for each record, so the reader has to work out what is left with the help of the
    // journal.
    base::ScopedSignalNoteHookForTesting hook([&](const std::string& head, const std::string& lines) {
      seen.push_back({head, lines, json(livereplay::contract::ReadApplyBatchRecords(p, project_.Path(batch), p))});
    });
    json r = Printed(Execute(json{{"artifacts", {first, filed, last}}}));
    EXPECT_EQ(r["status"], "applied") << r;
  }
  const std::string between = "the apply capture was between two records, nothing in flight";
  // Each string extends the one before, because a note lists every plan applied so far in this run
  // and not just the latest.
  const std::string p0 = "plan p0 as operation op-p0", p1 = p0 + ", plan p1 as operation op-p1",
                    p2 = p1 + ", plan p2 as operation op-p2";
  // The roles/create record stays in the batch during its plan request, since filing it again
  // applies nothing twice, and leaves it when the apply of p1 is sent. In the first note nothing
  // is applied yet, so it says "none" and has no hydrate line.
  const std::vector<Seen> expected = {
      {"sent with its outcome unknown: the apply of plan p0 for objects/create, artifact[0]",
       in_flight("p0") + folder("none") + rest, json::array({filed, last})},
      {"the apply of plan p0 for objects/create, artifact[0] answered: operation op-p0", folder(p0) + hydrate + rest,
       json::array({filed, last})},
      {between, folder(p0) + hydrate + rest, json::array({filed, last})},
      {"sent with its outcome unknown: the plan request for roles/create, artifact[1]",
       "the service may hold a new plan for it that was never applied; filing it again applies nothing twice\n" +
           folder(p0) + hydrate + rest,
       json::array({filed, last})},
      {"sent with its outcome unknown: the apply of plan p1 for roles/create, artifact[1]",
       in_flight("p1") + folder(p0) + hydrate + rest, json::array({last})},
      {"the apply of plan p1 for roles/create, artifact[1] answered: operation op-p1", folder(p1) + hydrate + rest,
       json::array({last})},
      {between, folder(p1) + hydrate + rest, json::array({last})},
      {"sent with its outcome unknown: the apply of plan p2 for menus/update, artifact[2]",
       in_flight("p2") + folder(p1) + hydrate, json::array()},
      {"the apply of plan p2 for menus/update, artifact[2] answered: operation op-p2", folder(p2) + hydrate,
       json::array()},
      {between, folder(p2) + hydrate, json::array()},
  };
  // Stops the test on a different number of notes, since the loop indexes both lists by the same
  // position.
  ASSERT_EQ(seen.size(), expected.size());
  for (size_t i = 0; i < seen.size(); ++i) {
    EXPECT_EQ(seen[i].head, expected[i].head) << i;
    EXPECT_EQ(seen[i].lines, expected[i].lines) << i;
    EXPECT_EQ(seen[i].batch, expected[i].batch) << i;
  }
  // The batches that served during the run are gone after a clean end, and only the hydrate, with
  // all three records, leads on from here.
  EXPECT_FALSE(project_.Exists(batch));
  EXPECT_FALSE(project_.Exists(results + "run-000001-unknown.json"));
  EXPECT_EQ(json::parse(project_.Read(results + "run-000001-hydrate.json"))["artifacts"].size(), 3u);
}

}  // namespace
}  // namespace vellora::test
