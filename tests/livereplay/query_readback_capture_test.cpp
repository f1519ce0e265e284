// The query-readback capture stage through `vellora apply vador <project>
// setup-svc-live-replay-query-readback-capture` against a fake MetadataService, over the pending
// workspace's mirrored query-readback sources, and the artifact it builds for one request.
#include "livereplay/capture/query_readback_capture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "base/files.h"
#include "capture_fixture.h"
#include "parity_fixture.h"
#include "stage_once.h"
#include "support/temp_dir.h"

namespace vellora::test {
namespace {

using nlohmann::json;

// The phrase is matched case for case: RefusalsComeBeforeAnyRequest passes a lower-case copy and
// must be refused. It is accepted both as a separate word after --approval and joined as
// --approval=phrase.
constexpr const char* kQrCapturePhrase = "QMKNWXT_ODHYZ_NHB_CCALZP_SBUCA_EWUGGHQJ_OXAOFLT_TCTYYXBF";
// This repeats the phrase as a literal, so it has to change together with kQrCapturePhrase; the
// refusal cases search the error output for the whole text.
constexpr const char* kQrCaptureRefusal =
    "refusing to capture setup-svc query-readback evidence without --approval "
    "QMKNWXT_ODHYZ_NHB_CCALZP_SBUCA_EWUGGHQJ_OXAOFLT_TCTYYXBF";

// The constructor sets up a run that can succeed: a matching parity matrix, the pending workspace
// and an answer for each of the two scans. A test then spoils one thing, such as an answer, a
// config file or the captures folder, before it calls Stage.
class LiveReplayQueryReadbackCapture : public LiveReplayCaptureTest {
 protected:
  LiveReplayQueryReadbackCapture() {
    ParityFixture::Matching().WriteMatrix(project_);
    WritePendingWorkspace(project_);
    // The mode is padded on purpose. The approved run expects "catalog-live" in scannerModes, so
    // the stage must trim what the service sends.
    mds_.On("GET", "/metadata/v1/scans/standard-catalog", FakeResponse::Json(R"({"mode":" catalog-live "})"));
    mds_.On("POST", "/metadata/v1/scans/field-map", FakeResponse::Json(R"({"mode":"field-map-live"})"));
  }

  // The stage over the sources not captured yet (the workspace mirrors none).
  CliResult Stage(std::vector<std::string> extra) const {
    std::vector<std::string> words{"apply",
                                   "vador",
                                   project_.path(),
                                   "setup-svc-live-replay-query-readback-capture",
                                   "--source-readiness",
                                   "missing"};
    // The test's own options go last, after the readiness filter that selects the 97 requests.
    words.insert(words.end(), extra.begin(), extra.end());
    return Run(words);
  }
};

TEST_F(LiveReplayQueryReadbackCapture, DryRunScansBothAndWritesNothing) {
  json r = Printed(Stage({"--dry-run"}));
  EXPECT_EQ(r["status"], "dry_run_ready");
  EXPECT_EQ(r["readOnly"], true);
  EXPECT_EQ(r["totalCaptureRequests"], 97);
  EXPECT_EQ(r["passedArtifacts"], 97);
  EXPECT_EQ(r["failedArtifacts"], 0);
  EXPECT_EQ(r["writtenFiles"], 0);
  ASSERT_EQ(r["artifacts"].size(), 97u);
  for (const json& a : r["artifacts"]) EXPECT_EQ(a["status"], "ready") << a;
  // The first artifact is compared as a whole, so an added or dropped key fails here. Its source
  // path is the target path with captures/ in front.
  EXPECT_EQ(r["artifacts"][0], json::parse(R"({"domain":"applications","operation":"create","expectations":3,
      "requiredTables":5,"status":"ready",
      "sourcePath":"captures/outputs/setup-svc-live-replay/applications/create/query-readback.json",
      "targetPath":"outputs/setup-svc-live-replay/applications/create/query-readback.json"})"));
  EXPECT_EQ(r["warnings"],
            json::array({"Dry run only; query-readback source evidence files were not written."}));
  EXPECT_FALSE(r.contains("blockingIssues"));
  // The follow-up command takes the manifest path from the report itself and carries the approval
  // phrase, ready for the run that writes.
  EXPECT_EQ(r["nextCommands"]["captureQueryReadback"],
            "vellora apply vador " + project_.path() + " setup-svc-live-replay-query-readback-capture " +
                r["manifestPath"].get<std::string>() + " --execute --approval " + kQrCapturePhrase);
  // A dry run still contacts the service, but the two scans are shared: two requests serve all 97
  // artifacts, the catalog GET first and the field-map POST second.
  ASSERT_EQ(mds_.request_count(), 2u);
  EXPECT_EQ(mds_.request(0).Summary(), "GET /metadata/v1/scans/standard-catalog");
  EXPECT_EQ(mds_.request(0).body, "");
  EXPECT_EQ(mds_.request(1).Summary(), "POST /metadata/v1/scans/field-map");
  EXPECT_TRUE(FilesUnder("captures").empty());
}

TEST_F(LiveReplayQueryReadbackCapture, ApprovedRunWritesSourcesTheChecklistCallsComplete) {
  // Taken before the run, so that the comparison below shows any file the stage adds under
  // outputs.
  const auto evidence_before = FilesUnder("outputs");
  json r = Printed(Stage({"--execute", "--approval=" + std::string(kQrCapturePhrase)}));
  EXPECT_EQ(r["status"], "applied");
  EXPECT_EQ(r["approved"], true);
  EXPECT_EQ(r["writtenFiles"], 97);
  EXPECT_FALSE(r.contains("warnings"));
  EXPECT_EQ(FilesUnder("captures").size(), 97u);
  EXPECT_EQ(FilesUnder("outputs"), evidence_before);  // the evidence tree is the import's to write

  json a = json::parse(base::ReadFile(
      project_.Path("captures/outputs/setup-svc-live-replay/applications/create/query-readback.json")));
  EXPECT_EQ(a.size(), 30u);  // with the evidence tree identity
  EXPECT_EQ(a["status"], "passed");
  EXPECT_EQ(a["artifactType"], "query-readback");
  // The modes keep the scan order, catalog before field map, whatever the tables are.
  EXPECT_EQ(a["queryShape"]["scannerModes"], json::array({"catalog-live", "field-map-live"}));
  EXPECT_EQ(a["missingRows"], 0);
  EXPECT_EQ(a["scannerCommand"], "vellora scan vador " + project_.path() + " standard-catalog");
  ASSERT_FALSE(a["readbackTables"].empty());
  EXPECT_EQ(a["readbackTables"][0]["rowCount"], 1);
  // With a non-empty table list there is one relationship check for each readback table; the empty
  // list is the exception shown in RelationshipChecksFollowTheTableList.
  EXPECT_EQ(a["relationshipChecks"].size(), a["readbackTables"].size());

  // A second command judges the files just written. Filtering on complete must leave a single
  // readiness group that holds all 97, so one incomplete source would lower the count.
  CliResult c = Run({"scan", "vador", project_.path(), "setup-svc-live-replay-source-checklist",
                     "--artifact-type", "query-readback", "--source-readiness", "complete"});
  ASSERT_EQ(c.status, 0) << c;
  const json counts = json::parse(c.out)["sourceReadinessCounts"];
  // The size has to be asserted first: counts is const, and indexing a const JSON array past its
  // end is undefined behaviour.
  ASSERT_EQ(counts.size(), 1u) << counts;
  EXPECT_EQ(counts[0]["sourceReadiness"], "complete");
  EXPECT_EQ(counts[0]["sourceFiles"], 97);
}

TEST_F(LiveReplayQueryReadbackCapture, FailingCatalogBlocksEveryArtifactAndWritesNothing) {
  // Registering the route again takes the place of the constructor's answer, while the field map
  // keeps its good one.
  mds_.On("GET", "/metadata/v1/scans/standard-catalog", FakeResponse::Json(R"({"error":"down"})", 503));
  json r = Printed(Stage({"--execute", "--approval", kQrCapturePhrase}));
  EXPECT_EQ(r["status"], "blocked");
  ASSERT_FALSE(r["blockingIssues"].empty());
  // An issue starts with the name of the scan that failed, which tells this case apart from the
  // field-map failure in the next test.
  EXPECT_TRUE(r["blockingIssues"][0].get<std::string>().starts_with("standard-catalog: "))
      << r["blockingIssues"][0];
  // A good field map alone saves no artifact. One failed scan fails all 97, and the approval given
  // above does not get any of them written.
  for (const json& a : r["artifacts"]) EXPECT_EQ(a["status"], "failed") << a;
  EXPECT_EQ(r["failedArtifacts"], 97);
  EXPECT_EQ(r["writtenFiles"], 0);
  EXPECT_EQ(mds_.request_count(), 2u);  // the field map is still asked for
  EXPECT_TRUE(FilesUnder("captures").empty());
}

TEST_F(LiveReplayQueryReadbackCapture, FieldMapBodyFailureSendsNoPost) {
  // An empty plan is enough to make the field-map request body fail. The catalog GET still goes
  // out, so the count below is one and not zero.
  project_.Write("config/vellora-metadata-plan.json", "{}");
  json r = Printed(Stage({"--dry-run"}));
  EXPECT_EQ(r["status"], "blocked");
  ASSERT_FALSE(r["blockingIssues"].empty());
  EXPECT_TRUE(r["blockingIssues"][0].get<std::string>().starts_with("field-map: ")) << r["blockingIssues"][0];
  ASSERT_EQ(mds_.request_count(), 1u);
  EXPECT_EQ(mds_.request(0).Summary(), "GET /metadata/v1/scans/standard-catalog");
}

TEST_F(LiveReplayQueryReadbackCapture, RefusalsComeBeforeAnyRequest) {
  struct Case {
    std::vector<std::string> extra;
    std::string error;
  };
  // The three cases are a phrase in the wrong case, no phrase at all, and a bad limit that also
  // lacks approval.
  const std::vector<Case> cases = {
      {{"--execute", "--approval", "qmknwxt_odhyz_nhb_ccalzp_sbuca_ewugghqj_oxaoflt_tctyyxbf"},
       kQrCaptureRefusal},
      {{"--execute"}, kQrCaptureRefusal},
      // The plan's option errors win over the approval refusal.
      {{"--limit", "x", "--execute"}, "invalid --limit"},
  };
  for (const Case& c : cases) {
    CliResult r = Stage(c.extra);
    EXPECT_EQ(r.status, 1) << r;
    // A refusal leaves standard output empty, so a caller that parses it never sees a partial
    // report.
    EXPECT_EQ(r.out, "") << r;
    EXPECT_NE(r.err.find(c.error), std::string::npos) << r;
  }
  // The counter runs over the whole loop, so a request sent by any one of the cases shows up here.
  EXPECT_EQ(mds_.request_count(), 0u);
}

TEST_F(LiveReplayQueryReadbackCapture, ZeroRequestsApplyWithoutArtifacts) {
  // Offset 500 lies past the 97 requests and selects none. That counts as applied rather than as
  // an error, and the artifacts key is left out instead of being an empty array.
  json r = Printed(Stage({"--offset", "500", "--execute", "--approval", kQrCapturePhrase}));
  EXPECT_EQ(r["status"], "applied");
  EXPECT_EQ(r["totalCaptureRequests"], 0);
  EXPECT_EQ(r["writtenFiles"], 0);
  EXPECT_FALSE(r.contains("artifacts"));
}

TEST_F(LiveReplayQueryReadbackCapture, SourcesBehindALinkOutOfTheProjectAreRefused) {
  TempDir outside;
  // The link can be created only because the workspace has no captures folder yet; this overload
  // throws when the name is taken.
  std::filesystem::create_directory_symlink(outside.path(), project_.Path("captures"));
  json r = Printed(Stage({"--execute", "--approval", kQrCapturePhrase}));
  EXPECT_EQ(r["status"], "blocked_artifact_write");
  EXPECT_EQ(r["writtenFiles"], 0);
  // There is one issue for 97 intended files, and it names the first artifact: the report gives
  // the first refused write, not one entry per file.
  ASSERT_EQ(r["blockingIssues"].size(), 1u);
  const std::string issue = r["blockingIssues"][0];
  EXPECT_TRUE(
      issue.starts_with("captures/outputs/setup-svc-live-replay/applications/create/query-readback.json: "
                        "refusing to write"))
      << issue;
  // The link's target is inspected directly, because the report alone would not show a file that
  // had slipped through.
  EXPECT_TRUE(std::filesystem::is_empty(outside.path()));
}

// A project folder's name may hold any bytes, but the field-map scan sends the path as typed in
// its request: bytes that are not UTF-8 would reach the service as U+FFFD, so that request is
// refused with the command's own words (never the JSON library's) and nothing carries them.
TEST_F(LiveReplayQueryReadbackCapture, AProjectNameThatIsNotUtf8IsNeverSent) {
  // The project reached through a link of that name, typed as an absolute path: the provider
  // check would look for a relative one in the test program's own folder.
  std::filesystem::create_directory_symlink(".", project_.Path("Se\xffings"));
  // The byte 0xFF never occurs in UTF-8. The escape ends before the "i" only because that is no
  // hex digit; a following letter from a to f would be read as part of it.
  const std::string typed = project_.Path("Se\xffings");
  // Stage would pass the project's ordinary path, so the command is spelled out here with the
  // linked one.
  CliResult r = Run({"apply", "vador", typed, "setup-svc-live-replay-query-readback-capture",
                     "--source-readiness", "missing", "--execute", "--approval", kQrCapturePhrase});
  EXPECT_EQ(r.out.find("json.exception"), std::string::npos) << r;
  json out = Printed(r);
  EXPECT_NE(out["status"], "applied") << out["blockingIssues"];
  EXPECT_NE(out["blockingIssues"].dump().find("field-map: vellora apply vador: "), std::string::npos)
      << out["blockingIssues"];
  // Only the field-map request carries the typed path, so only that POST is required to be absent.
  EXPECT_EQ(mds_.RequestsTo("POST", "/metadata/v1/scans/field-map").size(), 0u);
}

TEST(LiveReplayQueryReadbackCaptureArgs, ApplyOptionsAreRemovedBeforeThePlan) {
  // The option --approval takes the next word as its value even when that looks like an option, so
  // the bare "--limit" goes with it. The joined "--approval=X" is dropped alone, and the padded "
  // --dry-run " is recognised after trimming. The domain and offset pairs remain.
  const std::vector<std::string> in = {"--domain", "buttons",      " --dry-run ", "--execute", "--approval",
                                       "--limit",  "--approval=X", "--offset",    "3"};
  EXPECT_EQ(livereplay::capture::QueryReadbackCaptureCollectionArgs(in),
            (std::vector<std::string>{"--domain", "buttons", "--offset", "3"}));
}

TEST(LiveReplayQueryReadbackCaptureArtifact, RelationshipChecksFollowTheTableList) {
  struct Case {
    livereplay::contract::StringList tables;
    std::vector<std::string> names;
  };
  // Emptiness is tested before blanks are dropped. No tables at all gives one placeholder check, a
  // list of blanks gives none, and " fields " is trimmed to name its check while the blank beside
  // it disappears.
  const std::vector<Case> cases = {
      {{}, {"query-readback-no-required-table-relationship"}},
      {{" ", ""}, {}},
      {{" fields ", ""}, {"fields-query-readback-identity"}},
  };
  for (const Case& c : cases) {
    livereplay::planning::QueryReadbackCaptureItem req;
    req.domain = "buttons";
    req.operation = "query";
    req.requiredTables = c.tables;
    req.queryReadbackExpectations = {" names match ", " "};
    // The builder is called directly with no scan results and a false verdict, so every status in
    // the artifact must come out as failed.
    json a = livereplay::capture::QueryReadbackCapturedArtifact("/p", nullptr, json::object(), false, req);
    EXPECT_EQ(a.size(), 29u);
    EXPECT_EQ(a["status"], "failed");
    // The query shape copies the table list as given, blanks and padding included. An empty list
    // may convert to JSON null, but the artifact must hold an empty array.
    EXPECT_EQ(a["queryShape"]["requiredTables"], json(c.tables).is_null() ? json::array() : json(c.tables));
    EXPECT_EQ(a["queryShape"]["scannerModes"], json::array({"", ""}));
    // Expectations are trimmed and blanks dropped, so the two entries above give a single check.
    EXPECT_EQ(a["readbackExpectationChecks"], json::parse(R"([{"name":"names match","status":"failed"}])"));
    std::vector<std::string> names;
    for (const json& check : a["relationshipChecks"]) {
      names.push_back(check["name"]);
      EXPECT_EQ(check["status"], "failed");
    }
    EXPECT_EQ(names, c.names);
    if (c.tables.empty()) {
      // With no table to point at, the placeholder check names the domain as its source.
      EXPECT_EQ(a["relationshipChecks"][0]["source"], "buttons");
    }
  }
}

}  // namespace
}  // namespace vellora::test
