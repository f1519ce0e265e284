// Capture tasks of live replay artifacts and the pending placeholders that repeat their
// replacement checklist.
#include "livereplay/fixtures/capture_task.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <sstream>

#include "jsonx/writer.h"
#include "livereplay/evidence/sections.h"
#include "livereplay/fixtures/artifact_template.h"
#include "support/temp_dir.h"

namespace vellora::test {
namespace {

using livereplay::contract::StringList;
using nlohmann::json;

// The evidence path has a blank at each end on purpose: the test below expects targetPath without
// them. Status field and sections are looked up from the type as given, so spellings such as
// metadata_service and unknown types pass through the same lookups.
livereplay::fixtures::CaptureTaskArtifact CaptureArtifact(const std::string& type, StringList effects = {}) {
  return {type,
          " outputs/setup-svc-live-replay/objects/create/" + type + ".json ",
          "captures/outputs/setup-svc-live-replay/objects/create/" + type + ".json",
          "requiredSnapshotShape",
          livereplay::evidence::ManifestStatusField(type),
          livereplay::evidence::RequiredEvidenceSections(type),
          {"tp_object"},
          std::move(effects),
          {}};
}

// The checks need the text as printed, since field order and escapes are gone once the output has
// been parsed into plain json.
std::string CapturePrinted(const livereplay::fixtures::ArtifactCaptureTask& task) {
  std::ostringstream out;
  jsonx::Print(out, ToJSON(task), jsonx::kIndented);
  return out.str();
}

TEST(LiveReplayCaptureTask, MetadataServiceWriteCarriesPlanRequestAndCommand) {
  // The empty second argument stands for no manifest, and the expected check command then names
  // the manifest under the project's outputs folder. " Create " and metadata_service appear as
  // create and metadata-service in the commands.
  auto t = livereplay::fixtures::ArtifactCaptureTaskFor("/p q", "", "objects", " Create ",
                                                        CaptureArtifact("metadata_service", {"cache"}));
  EXPECT_EQ(t.captureMode, "vador_plan_apply_snapshot_capture");
  // The sentence for the operator keeps the operation as it was passed in, blanks and capital
  // included, while the commands below use the cleaned word.
  EXPECT_EQ(t.manualAction,
            "Run the matching MetadataService/VADOR objects/ Create  plan/apply flow in the approved replay "
            "tenant, "
            "then snapshot every requiredTable plus named runtimeEffectChecks into suggestedSourcePath.");
  EXPECT_EQ(t.targetPath, "outputs/setup-svc-live-replay/objects/create/metadata_service.json");
  // The next check reads through this optional, so the test has to stop here when no plan request
  // was made.
  ASSERT_TRUE(t.planRequest);
  EXPECT_EQ((*t.planRequest)["spec"]["id"], "objvlr");
  // The path is quoted because it holds a blank, and the placeholder because the shell would read
  // < and > as redirections. The plain word objects stays bare.
  EXPECT_EQ(t.planCommand, "vellora plan vador '/p q' objects '<planRequest.spec>' create");
  EXPECT_EQ(t.postCaptureCheckCommand,
            "vellora scan vador '/p q' setup-svc-live-replay-capture-plan "
            "'/p q/outputs/setup-svc-live-replay/manifest.json' --domain objects --operation create "
            "--artifact-type metadata-service --source-readiness complete --limit 1");
  std::string printed = CapturePrinted(t);
  EXPECT_NE(printed.find(R"('\u003cplanRequest.spec\u003e')"), std::string::npos) << printed;
  // Field order, with the plan request's keys ascending.
  EXPECT_LT(printed.find("\"manualAction\""), printed.find("\"planRequest\""));
  EXPECT_LT(printed.find("\"context\""), printed.find("\"domain\": \"objects\",\n    \"mode\""));
  // A field that does not apply is left out rather than printed as null or as an empty string; a
  // create has no scan command and this type no readback expectations.
  EXPECT_EQ(printed.find("\"scanCommand\""), std::string::npos);
  EXPECT_EQ(printed.find("\"queryReadbackExpectations\""), std::string::npos);
}

TEST(LiveReplayCaptureTask, QueryScanDiffAndUnknownTypes) {
  // The same artifact type takes the scan path here, because the operation is a query once blanks
  // and case are removed. It gets a scan request without a spec, and no plan request.
  auto scan = livereplay::fixtures::ArtifactCaptureTaskFor(".", "m.json", "objects", " Query ",
                                                           CaptureArtifact("metadata-service"));
  EXPECT_EQ(scan.captureMode, "vador_scan_snapshot_capture");
  EXPECT_TRUE(
      scan.manualAction.starts_with("Run the matching MetadataService/VADOR objects scan/query path "));
  // The query's snapshot is taken by the query-scan capture stage on the saved packet.
  EXPECT_EQ(scan.scanCommand,
            "vellora apply vador . setup-svc-live-replay-metadata-service-query-scan-capture "
            "@setup-svc-live-replay-packet.json --execute --approval "
            "GBPIFBT_GKKZS_JAL_GUWWLH_UTISZYJI_PKVKXWN_DDLSH_VBLM_RPADIFT_XZCLXKYY");
  ASSERT_TRUE(scan.scanRequest);
  EXPECT_FALSE(scan.scanRequest->contains("spec"));
  EXPECT_FALSE(scan.planRequest);

  // No plan request is offered for this domain and operation, so the plan command is empty, yet
  // the capture mode stays that of a write.
  auto none = livereplay::fixtures::ArtifactCaptureTaskFor(".", "m.json", "reports", "folder-archive",
                                                           CaptureArtifact("metadata-service"));
  EXPECT_EQ(none.captureMode, "vador_plan_apply_snapshot_capture");
  EXPECT_FALSE(none.planRequest);
  EXPECT_EQ(none.planCommand, "");

  // Normalized_Diff is recognised as normalized-diff. It is made locally from the other evidence,
  // so the task carries a command to run and neither a plan nor a scan request.
  auto diff = livereplay::fixtures::ArtifactCaptureTaskFor(".", "m.json", "objects", "create",
                                                           CaptureArtifact("Normalized_Diff"));
  EXPECT_EQ(diff.sourceSystem, "local-normalized-diff");
  EXPECT_EQ(diff.captureCommand,
            "vellora apply vador . setup-svc-live-replay-normalized-diff m.json --execute --approval "
            "MYJKKFD_MYHAY_VTQ_NKBSPJ_UGCRFZAKOK_VNEP_NQKOEWBX");
  EXPECT_TRUE(diff.postCaptureImportHint.starts_with("Run normalized-diff after"));
  EXPECT_FALSE(diff.planRequest || diff.scanRequest);

  // An unknown type still gets a usable task: manual capture, the general import hint, three stop
  // conditions and seven evidence sections.
  auto other = livereplay::fixtures::ArtifactCaptureTaskFor(".", "m.json", "objects", "create",
                                                            CaptureArtifact("summary"));
  EXPECT_EQ(other.sourceSystem, "unknown");
  EXPECT_EQ(other.captureMode, "manual_capture");
  EXPECT_TRUE(other.postCaptureImportHint.starts_with("After this source file is structurally complete"));
  EXPECT_EQ(other.stopConditions.size(), 3u);
  EXPECT_EQ(ToJSON(other)["requiredEvidenceSections"].size(), 7u);
}

TEST(LiveReplayArtifactTemplate, ChecklistsAndShapesPerType) {
  // setup_svc has the same six steps as the type spelled with a hyphen would, while "notes" is no
  // known type and falls back to the general list of three.
  const std::pair<const char*, size_t> lengths[] = {{"query-readback", 7},   {"setup_svc", 6},
                                                    {"metadata-service", 6}, {"normalized-diff", 5},
                                                    {"cleanup", 5},          {"notes", 3}};
  for (const auto& [type, size] : lengths) {
    EXPECT_EQ(livereplay::fixtures::ArtifactReplacementChecklist(type).size(), size) << type;
  }
  // The type is read from the file name alone: x/Setup_Svc.JSON gives setup-svc whatever its
  // folder or case. The repeated t1 and the blank between r1 and r2 are there to show how lists
  // are cleaned.
  livereplay::fixtures::ArtifactTemplateInput in{"/p",       "objects",    "create", "x/Setup_Svc.JSON", "v1",
                                                 "sha256:0", {"t1", "t1"}, {"e1"},   {"r1", "  ", "r2"}};
  json setup = livereplay::fixtures::ArtifactTemplate(in);
  EXPECT_EQ(setup["artifactType"], "setup-svc");
  // Two entries of t1 give one snapshot, as the snapshots are keyed by table name.
  EXPECT_EQ(setup["tableSnapshots"], json::parse(R"({"t1":{"columns":[],"rows":[]}})"));
  EXPECT_EQ(setup["runtimeEffectChecks"],
            json::parse(R"([{"evidence":null,"name":"e1","status":"pending"}])"));
  EXPECT_EQ(setup.size(), 15u);
  // Two templates from one input must be the same text, so nothing that changes between calls,
  // such as a time, may go into them.
  EXPECT_EQ(setup.dump(), livereplay::fixtures::ArtifactTemplate(in).dump());

  in.evidenceFile = "query-readback.json";
  json query = livereplay::fixtures::ArtifactTemplate(in);
  EXPECT_EQ(query["queryReadbackExpectations"], json::parse(R"(["r1","  ","r2"])"));
  EXPECT_EQ(query["requiredReadbackShape"]["readbackExpectationChecksRequired"],
            query["queryReadbackExpectations"]);
  // The blank expectation stays in the list that repeats the input but gets no check of its own:
  // three expectations, two checks.
  EXPECT_EQ(query["readbackChecks"]["readbackExpectationChecks"].size(), 2u);
  EXPECT_TRUE(query["readbackChecks"]["errors"].is_null());
  EXPECT_TRUE(query.dump().find("\"brokenRelationships\":null,\"errors\":null") != std::string::npos);

  in.evidenceFile = "Cleanup.json";
  json cleanup = livereplay::fixtures::ArtifactTemplate(in);
  EXPECT_EQ(cleanup["residuals"],
            json::parse(R"({"errors":null,"failures":null,"orphan":null,"remaining":null,"residual":null})"));

  // Neither name is a known type. Cleanup_File contains the word cleanup, yet only the whole name
  // counts, so it gets the general template with 12 fields.
  for (const char* common : {"notes.json", "Cleanup_File.json"}) {
    in.evidenceFile = common;
    // Clearing the tables shows that an empty list is written as [] and not as null.
    in.requiredTables = {};
    json t = livereplay::fixtures::ArtifactTemplate(in);
    EXPECT_EQ(t.size(), 12u) << common;
    EXPECT_EQ(t["requiredTables"], json::array());
    EXPECT_EQ(t["artifactReplacementChecklist"].size(), 3u);
  }
  // A pending placeholder shows only its identity sections, whatever shapes it carries.
  TempDir dir;
  // The section check takes a path, so the template from above goes to disk first. It is still
  // pending, which is what limits the sections that count as present.
  dir.Write("q.json", query.dump(2));
  int present = 0;
  for (const auto& s : livereplay::evidence::EvidenceSectionStatusesAtPath(
           dir.path() + "/q.json", livereplay::evidence::RequiredEvidenceSections("query-readback"))) {
    present += s.present ? 1 : 0;
  }
  EXPECT_EQ(present, 7);
}

}  // namespace
}  // namespace vellora::test
