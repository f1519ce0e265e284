// The repair summary of a blocked evidence import and the repair queues it shares with the
// completion audit: issue families, the sections an issue points at, sorted counts, the queue
// commands and files, and a blocked import of a worklist over pending capture templates.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "harness.h"
#include "livereplay/evidence/sections.h"
#include "livereplay/import/repair_summary.h"
#include "support/golden.h"
#include "verify_tree.h"

namespace vellora::test {
namespace {

using livereplay::contract::StringList;
using nlohmann::json;

// Follows a blocked import from its issue texts to the repair commands printed for it. An issue
// gives a family and a set of evidence sections, the sections are counted per artifact type, and
// those pair counts become sorted queues with commands and file names. The first tests call these
// steps one by one on values built by hand, and the next two build whole summaries from rows and a
// packet. The last test runs the real command in a temporary project, so it also covers reading
// the worklist and the capture files.
constexpr const char* kRepairPhrase = "LGRONBT_DWYIE_POL_YOGLUX_JOOLUTFY_QPTVHR_ZFCJAFVP";

// The issue is trimmed first and cut afterwards, at "=" if there is one and otherwise at ":". That
// is why "  spaced =x" loses its leading blanks but keeps the one before "=", giving "spaced "
// with a trailing space.
TEST(LiveReplayImportRepair, IssueFamilies) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"", "unknown"},
      {" \t", "unknown"},
      {"runtimeEffectsMissingEvidence=a,b", "runtimeEffectsMissingEvidence"},
      {"sourceFileInvalidJSONOrUnreadable:/p/x.json", "sourceFileInvalidJSONOrUnreadable"},
      {"missing domain", "missing domain"},
      {"a:b=c", "a:b"},  // "=" before ":"
      {"  spaced =x", "spaced "},
  };
  for (const auto& [issue, family] : cases)
    EXPECT_EQ(livereplay::import::EvidenceImportIssueFamily(issue), family) << issue;
}

TEST(LiveReplayImportRepair, SectionsAnIssueAsksFor) {
  struct Case {
    std::string type, issue;
    StringList want;
  };
  // The identity sections come from the library, so a change to that list does not break this
  // test. The metadata-service sections must follow them in exactly this order, because the lists
  // are compared element by element.
  StringList identity = livereplay::evidence::IdentitySections();
  StringList metadata = identity;
  for (const char* s : {"tableSnapshots", "runtimeEffectChecks", "metadataServiceDatasource"})
    metadata.push_back(s);
  // A status issue asks for the identity sections plus those of the artifact type, and an unlisted
  // type adds none. The type is matched despite blanks, capitals and the underscore. The other
  // issues name their section themselves, whatever the type, and are case-sensitive:
  // RuntimeEffectsMissingEvidence with a capital R gives nothing.
  const std::vector<Case> cases = {
      {" Metadata_Service ", "evidenceFileStatusNotPassed", metadata},
      {"unlisted", "evidenceFileStatusNotPassed", identity},
      {"cleanup", "queryReadbackMissingRowEvidence=t1", {"readbackTables"}},
      {"", "cleanupMissingResidualEvidence", {"residualCounters"}},
      {"setup-svc", "metadataServiceDatasourceStatusNotReady", {"metadataServiceDatasource"}},
      {"setup-svc", "RuntimeEffectsMissingEvidence=x", {}},
      {"setup-svc", "missing domain", {}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(livereplay::import::CompletionFailedEvidenceSections(c.type, c.issue), c.want) << c.issue;
}

TEST(LiveReplayImportRepair, SortedCounts) {
  // Higher counts come first and ties go by name in byte order, so "B" sorts ahead of "a".
  auto issues = livereplay::import::EvidenceImportSortedIssueCounts({{"b", 1}, {"a", 1}, {"c", 3}, {"B", 1}});
  json got = json::array();
  // Parsing the dumped text back gives plain json, whose comparison ignores key order. The section
  // check below compares the text itself and so fixes the key order too.
  for (const auto& e : issues) got.push_back(json::parse(ToJSON(e).dump()));
  EXPECT_EQ(got, json::parse(R"([{"name":"c","count":3},{"name":"B","count":1},{"name":"a","count":1},
                                {"name":"b","count":1}])"));
  auto sections = livereplay::import::EvidenceImportSortedSectionCounts({{"x", 1}, {"y", 2}});
  ASSERT_EQ(sections.size(), 2u);
  EXPECT_EQ(ToJSON(sections[0]).dump(), R"({"section":"y","count":2})");
  EXPECT_TRUE(livereplay::import::EvidenceImportSortedIssueCounts({}).empty());
}

TEST(LiveReplayImportRepair, QueueOrderAndBlankPairs) {
  // The explicit length keeps all six bytes; without it the string would end at the NUL and be
  // just "set".
  const std::string nul("set\0up", 6);
  // Seven pairs go in and five queues come out: a blank type or a blank section drops the pair,
  // even the one with the highest count, 4.
  livereplay::import::RepairPairCounts counts = {
      {{"setup-svc", "runtimeEffectChecks"}, 1},
      {{"setup-svc", "residualCounters"}, 1},
      {{"cleanup", "residualCounters"}, 1},
      {{"query-readback", "readbackTables"}, 3},
      {{" ", "tableSnapshots"}, 2},
      {{"cleanup", "\t"}, 4},
      {{nul, "sec"}, 1},
  };
  auto queues = livereplay::import::EvidenceImportRepairQueues("/p", "/p/m.json", counts);
  std::vector<std::pair<std::string, std::string>> order;
  for (const auto& q : queues) {
    order.emplace_back(q.artifactType, q.evidenceSection);
    EXPECT_EQ(q.sourceFiles, q.count);
    EXPECT_EQ(q.targetFiles, q.count);
  }
  // Count decides first, then artifact type, then section. The name with the NUL sorts before
  // setup-svc because its fourth byte is 0, which is lower than "u".
  const std::vector<std::pair<std::string, std::string>> want = {{"query-readback", "readbackTables"},
                                                                 {"cleanup", "residualCounters"},
                                                                 {nul, "sec"},
                                                                 {"setup-svc", "residualCounters"},
                                                                 {"setup-svc", "runtimeEffectChecks"}};
  EXPECT_EQ(order, want);
  // A NUL byte inside a name stays part of it and is quoted like any other unsafe byte.
  EXPECT_NE(queues[2].worklistCommand.find("--artifact-type '" + nul + "' --evidence-section sec"),
            std::string::npos);
  // In the file name the NUL turns into a hyphen, giving set-up, while the command above keeps the
  // byte.
  EXPECT_TRUE(queues[2].saveWorklistCommand.ends_with(
      " > /p/outputs/setup-svc-live-replay/worklist-repair-set-up-sec-readiness-incomplete-batch-0.json"));
}

TEST(LiveReplayImportRepair, QueueCommandsQuoteEveryValue) {
  livereplay::import::RepairPairCounts counts = {{{"metadata-service", "table Snapshots;rm"}, 2}};
  // The blank in the project path, and the blank and semicolon in the section, would split the
  // command in a shell if they were left unquoted.
  const std::string project = "/home/dev/my project";
  auto queues = livereplay::import::EvidenceImportRepairQueues(
      project, project + "/outputs/setup-svc-live-replay/manifest.json", counts);
  ASSERT_EQ(queues.size(), 1u);
  ExpectGolden(ToJSON(queues[0]).dump(2) + "\n", "tests/livereplay/testdata/import_repair_queue.json");

  // With an empty project the commands fall back to "." and the file paths stay relative. The
  // section is lowercased in the file name but keeps its case in the command, where it is a value
  // to match.
  auto bare = livereplay::import::EvidenceImportRepairQueues("", "", {{{"cleanup", "residualCounters"}, 1}});
  ASSERT_EQ(bare.size(), 1u);
  EXPECT_EQ(bare[0].sourceChecklistCommand,
            "vellora scan vador . setup-svc-live-replay-source-checklist . --artifact-type cleanup "
            "--evidence-section "
            "residualCounters --section-status missing --source-readiness incomplete");
  EXPECT_EQ(bare[0].suggestedSourceExecutionPacketPath,
            "outputs/setup-svc-live-replay/"
            "source-capture-execution-packet-repair-cleanup-residualcounters-readiness-incomplete.json");
}

livereplay::import::EvidenceImportResult RepairRow(std::string type, std::string path, StringList issues,
                                                   std::string source = "", std::string status = "failed") {
  // The values go in by position, so a change to the order of the result's fields must be repeated
  // here.
  return {"objects",         "create",          std::move(type),  std::move(path),
          std::move(source), std::move(status), std::move(issues)};
}

json RepairSummaryJSON(const json& packet,
                       const std::vector<livereplay::import::EvidenceImportResult>& rows) {
  return json::parse(
      ToJSON(livereplay::import::BuildEvidenceImportRepairSummary("/p", "/p/m.json", packet, rows)).dump());
}

TEST(LiveReplayImportRepair, OneFailedMetadataServiceArtifact) {
  json s = RepairSummaryJSON(json::object(),
                             {RepairRow("metadata-service", "artifact[0]", {"evidenceFileStatusNotPassed"}),
                              RepairRow("setup-svc", "x", {"ignored"}, "", "ready")});
  EXPECT_EQ(s["failedArtifacts"], 1);
  EXPECT_EQ(s["issueCounts"], json::parse(R"([{"name":"evidenceFileStatusNotPassed","count":1}])"));
  // The status issue also asks for the identity sections, but the summary leaves those out when
  // they come from an issue, so three sections remain. The ready row adds nothing to any count.
  EXPECT_EQ(
      s["missingEvidenceSections"],
      json::parse(
          R"([{"section":"metadataServiceDatasource","count":1},{"section":"runtimeEffectChecks","count":1},
                           {"section":"tableSnapshots","count":1}])"));
  EXPECT_EQ(s["artifactTypes"], json::parse(R"([{"name":"metadata-service","count":1}])"));
  EXPECT_EQ(s["repairQueueCount"], 3);
  ASSERT_EQ(s["repairQueues"].size(), 3u);
  EXPECT_EQ(s["repairQueues"][2]["evidenceSection"], "tableSnapshots");
  EXPECT_TRUE(s["repairQueues"][2]["saveWorklistCommand"].get<std::string>().ends_with(
      "outputs/setup-svc-live-replay/"
      "worklist-repair-metadata-service-tablesnapshots-readiness-incomplete-batch-0.json"));
  EXPECT_FALSE(s.contains("sourceFiles")) << "no source path anywhere";
}

TEST(LiveReplayImportRepair, RecordsAndSourceFiles) {
  const std::string a = "outputs/setup-svc-live-replay/objects/create/setup-svc.json";
  const std::string b = "outputs/setup-svc-live-replay/objects/create/cleanup.json";
  // Records are matched to rows by target path once blanks and the leading "@" are removed. The
  // null and the blank section are dropped, while the repeated tableSnapshots counts twice.
  json packet = {
      {"artifactReplacementRecords",
       {{{"path", "@" + a},
         {"suggestedSourcePath", "captures/" + a},
         {"missingEvidenceSections", {"status", "tableSnapshots", "tableSnapshots", nullptr, " "}},
         {"captureTask", {{"targetPath", a}, {"bigId", 1234567890123456789}}}},
        // Filed under its capture task's target path.
        {{"captureTask", {{"targetPath", " @" + b}}},
         {"missingEvidenceSections", {"deletedOrRemovedEvidence"}}}}},
  };
  // The third row matches no record, so its sections come from its issue alone. Together the rows
  // give deletedOrRemovedEvidence 3 times: declared for the second and the blank-typed row, and
  // derived for the third. The second and third rows share /p/src.json and merge into one source
  // file; the last has no source path and adds none.
  json s = RepairSummaryJSON(
      packet, {
                  RepairRow("setup-svc", a, {"runtimeEffectsMissingEvidence=x", "missing domain"}),
                  RepairRow("cleanup", b, {"cleanupMissingResidualCounters"}, "/p/src.json"),
                  RepairRow("cleanup", "elsewhere", {"evidenceFileStatusNotPassed"}, "/p/src.json"),
                  RepairRow("", b, {}),
              });
  EXPECT_EQ(s["failedArtifacts"], 4);
  EXPECT_EQ(
      s["artifactTypes"],
      json::parse(R"([{"name":"cleanup","count":2},{"name":"","count":1},{"name":"setup-svc","count":1}])"));
  // Declared sections stand as given (identity and repeats too); issue sections join once; sorted.
  ASSERT_EQ(s["sourceFiles"].size(), 2u) << s;
  // The source path comes from the record's suggestion, as the row has none. bigId is above 2^53,
  // so it would change if the capture task passed through a double on its way.
  EXPECT_EQ(s["sourceFiles"][0], json::parse(R"({"path":"captures/)" + a + R"(","targetPath":")" + a + R"(",
      "domain":"objects","operation":"create","artifactType":"setup-svc",
      "missingEvidenceSections":["runtimeEffectChecks","status","tableSnapshots","tableSnapshots"],
      "issues":["runtimeEffectsMissingEvidence=x","missing domain"],
      "captureTask":{"targetPath":")" + a + R"(","bigId":1234567890123456789}})"));
  EXPECT_EQ(s["sourceFiles"][1]["path"], "/p/src.json");
  EXPECT_EQ(s["sourceFiles"][1]["missingEvidenceSections"],
            json({"deletedOrRemovedEvidence", "residualCounters"}));
  // The blank-typed row counts its declared section but makes no queue of it.
  EXPECT_EQ(s["missingEvidenceSections"], json::parse(R"([{"section":"deletedOrRemovedEvidence","count":3},
      {"section":"residualCounters","count":2},{"section":"tableSnapshots","count":2},
      {"section":"runtimeEffectChecks","count":1},{"section":"status","count":1}])"));
  StringList queues;
  for (const json& q : s["repairQueues"])
    queues.push_back(q["artifactType"].get<std::string>() + "/" + q["evidenceSection"].get<std::string>() +
                     "/" + std::to_string(q["count"].get<int>()));
  EXPECT_EQ(queues, (StringList{"cleanup/deletedOrRemovedEvidence/2", "cleanup/residualCounters/2",
                                "setup-svc/tableSnapshots/2", "setup-svc/runtimeEffectChecks/1",
                                "setup-svc/status/1"}));
  EXPECT_EQ(s["repairQueueCount"], 5);
}

// A worklist over capture templates still pending: the import blocks and says what to repair.
class LiveReplayImportRepairStage : public LiveReplayTest {
 protected:
  // The base class is built first, so the project folder exists when the tree is made. Just the
  // manifest is written here, because the test later expects no objects folder.
  LiveReplayImportRepairStage() : tree_(EvidenceTree::Passing(project_.path())) {
    project_.Write("outputs/setup-svc-live-replay/manifest.json", tree_.manifest.dump());
  }

  json Template(const std::string& type) {
    // Starts from a passing evidence file and takes away what the worklist calls missing. Erasing
    // a key that is absent does nothing, so one list serves both types.
    json t = tree_.File("objects", "create", type);
    for (const char* section : {"tableSnapshots", "runtimeEffectChecks", "metadataServiceDatasource"})
      t.erase(section);
    t["status"] = "pending";
    return t;
  }

  json IncompleteWorklist() {
    json records = json::array();
    for (const std::string type : {"setup-svc", "metadata-service"}) {
      std::string path = EvidenceTree::FilePath("objects", "create", type);
      // The capture file really exists, so the import is blocked by what the file lacks and not by
      // a source it cannot find.
      project_.Write("captures/" + path, Template(type).dump());
      StringList missing = {"tableSnapshots", "runtimeEffectChecks"};
      if (type == "metadata-service") missing.push_back("metadataServiceDatasource");
      records.push_back({{"domain", "objects"},
                         {"operation", "create"},
                         {"artifactType", type},
                         {"path", path},
                         {"suggestedSourcePath", "captures/" + path},
                         {"sourceReadiness", "incomplete"},
                         {"missingEvidenceSections", missing},
                         {"captureTask", {{"targetPath", path}, {"sourcePath", "captures/" + path}}}});
    }
    // The records sit in the operator batch of a queue's batch, the deepest place the record walk
    // reaches.
    return {{"mode", "setup-svc-live-replay-worklist"},
            {"sourceRoot", "captures"},
            {"queues", {{{"batches", {{{"operatorBatch", {{"artifactReplacementRecords", records}}}}}}}}}};
  }

  EvidenceTree tree_;
};

TEST_F(LiveReplayImportRepairStage, IncompleteSourcesBlockAndWriteNothing) {
  project_.Write("import.json", IncompleteWorklist().dump());
  std::string dry_run;
  // Both modes must block: asking for execution with an approval phrase does not get past
  // incomplete sources. The exit status stays 0, so a caller has to read the status field to
  // notice the block.
  for (StringList options : {StringList{"--dry-run"}, StringList{"--execute", "--approval", kRepairPhrase}}) {
    StringList words = {"apply", "vador", project_.path(), "setup-svc-live-replay-import", "@import.json"};
    words.insert(words.end(), options.begin(), options.end());
    CliResult r = Run(words);
    ASSERT_EQ(r.status, 0) << r;
    json out = json::parse(r.out);
    EXPECT_EQ(out["status"], "blocked");
    EXPECT_EQ(out["writtenFiles"], 0);
    EXPECT_FALSE(project_.Exists("outputs/setup-svc-live-replay/objects"));
    // Keeps the output of the first pass, the dry run, for the golden comparison.
    if (dry_run.empty()) dry_run = r.out;
  }
  // The temporary folder differs from run to run, so its path is replaced before comparing. The
  // search restarts from the beginning each time and ends because the replacement does not contain
  // the folder's path.
  for (size_t at; (at = dry_run.find(project_.path())) != std::string::npos;)
    dry_run.replace(at, project_.path().size(), "/project");
  ExpectGolden(dry_run, "tests/livereplay/testdata/import_blocked.json");
}

}  // namespace
}  // namespace vellora::test
