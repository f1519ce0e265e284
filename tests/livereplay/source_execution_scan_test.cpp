// The source execution packet through `vellora scan vador <project>
// setup-svc-live-replay-source-execution-packet` over the pending workspace: group order, the
// capture commands and readiness copy of each batch, the single-group promotion and the two
// scripts run with bash against stand-in programs.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "harness.h"
#include "jsonx/writer.h"
#include "livereplay/planning/source_execution_packet.h"
#include "parity_fixture.h"
#include "stage_once.h"

namespace vellora::test {
namespace {

using nlohmann::json;

// Runs the packet command in a temporary project and follows its output to the point where the
// generated scripts are executed. Packet parses the printed JSON and keeps the raw result in
// last_, so a failing check can show it. For the scripts, a small vellora program is placed first
// on PATH and prints fixed JSON; the script under test consumes that, and its effect is judged by
// its standard error and by listings of the project before and after. PrepareWorkspace has to run
// before any packet is requested.
class LiveReplaySourceExecutionScan : public LiveReplayTest {
 protected:
  LiveReplaySourceExecutionScan() { ParityFixture::Matching().WriteMatrix(project_); }

  void PrepareWorkspace() { WritePendingWorkspace(project_); }
  // On a failed run the result is JSON null and standard output must be empty; on success standard
  // error must be empty. Both rules are therefore checked for each run made here.
  json Packet(std::vector<std::string> extra = {},
              const std::string& word = "setup-svc-live-replay-source-execution-packet") {
    std::vector<std::string> words{"scan", "vador", project_.path(), word};
    words.insert(words.end(), extra.begin(), extra.end());
    last_ = Run(words);
    if (last_.status != 0) {
      EXPECT_EQ(last_.out, "");
      return nullptr;
    }
    EXPECT_EQ(last_.err, "");
    return json::parse(last_.out);
  }

  CliResult last_;
};

TEST_F(LiveReplaySourceExecutionScan, GroupsBatchesAndRunbook) {
  PrepareWorkspace();
  json r = Packet();
  ASSERT_FALSE(r.is_null()) << last_;
  EXPECT_EQ(r["mode"], "setup-svc-live-replay-source-execution-packet");
  EXPECT_EQ(r["generatedFrom"], "setup-svc-live-replay-source-checklist");
  // The same list is written under two keys, and both have to stay equal.
  EXPECT_EQ(r["groups"], r["captureModeGroups"]);
  std::vector<std::string> order;
  for (const json& g : r["groups"])
    order.push_back(g["artifactType"].get<std::string>() + "|" + g["captureMode"].get<std::string>());
  EXPECT_EQ(order,
            (std::vector<std::string>{
                "setup-svc|manual_or_scripted_snapshot_capture",
                "metadata-service|vador_plan_apply_snapshot_capture",
                "metadata-service|vador_scan_snapshot_capture", "query-readback|vador_query_readback_capture",
                "normalized-diff|approval_gated_generated_diff", "cleanup|cleanup_residual_capture"}));
  const json& batches = r["operatorBatches"];
  ASSERT_EQ(batches.size(), 6u);
  const std::string p = project_.path();
  // The command names the batch file by its full path, the one ending in readiness-missing,
  // because no source in this workspace has been captured.
  EXPECT_EQ(
      batches[1]["executeCaptureCommand"],
      "vellora apply vador " + p + " setup-svc-live-replay-metadata-service-apply-capture @" + p +
          "/outputs/setup-svc-live-replay/capture-batches/"
          "metadata-service-vador_plan_apply_snapshot_capture-source-capture-batch-readiness-missing.json "
          "--execute --approval ZAPYZDN_IXUVY_WXD_JLQECV_RFNHTCQP_LZUQNRB_DWDSI_YJHLSYC_IXMPKFBP");
  // The datasource is repeated on the two metadata-service batches, at positions 1 and 2, and on
  // no other.
  EXPECT_EQ(batches[1]["metadataServiceDatasource"], r["metadataServiceDatasource"]);
  EXPECT_EQ(batches[2]["metadataServiceDatasource"], r["metadataServiceDatasource"]);
  for (size_t i : {0u, 3u, 4u, 5u}) EXPECT_FALSE(batches[i].contains("metadataServiceDatasource")) << i;
  // Positions 0 and 5 are setup-svc and cleanup, whose captures are manual, so they offer no
  // dry-run command.
  for (size_t i : {0u, 5u}) {
    EXPECT_EQ(batches[i]["manualCaptureRequired"], true) << i;
    EXPECT_FALSE(batches[i].contains("dryRunCaptureCommand")) << i;
  }
  // A false flag is left out rather than written as false.
  EXPECT_FALSE(batches[3].contains("manualCaptureRequired"));
  // The import batch shares the capture batch's name except for its ending: it holds the sources
  // that have become complete.
  EXPECT_EQ(batches[0]["suggestedImportBatchPath"],
            p + "/outputs/setup-svc-live-replay/capture-batches/"
                "setup-svc-manual_or_scripted_snapshot_capture-source-capture-batch-readiness-complete.json");

  // Readiness totals come from the checklist's rows and are left out when 0.
  EXPECT_EQ(r["totals"]["missingSourceFiles"], r["totals"]["sourceFiles"]);
  EXPECT_FALSE(r["totals"].contains("incompleteSourceFiles"));
  EXPECT_FALSE(r["operatorPacket"].contains("completeSourceFiles"));
  // The top-level counter is written even when it is 0, unlike its counterpart inside totals
  // checked just above.
  EXPECT_EQ(r["sourceFilesIncomplete"], 0);
  EXPECT_EQ(r["captureGroups"], 6);
  // With six groups there is no single one to lift to the top level, so the single-group keys must
  // be missing.
  EXPECT_FALSE(r.contains("artifactType"));
  EXPECT_FALSE(r.contains("operatorBatch"));
  EXPECT_EQ(r["batchSaveCommands"].size(), 6u);
  EXPECT_EQ(r["operatorPacket"]["runbookStepCount"], 6);
  // Steps are counted from 0 here, so this is the second step and depends on the first alone.
  EXPECT_EQ(r["executionRunbook"][1]["dependsOn"], json::array({"setup-svc"}));
  const std::string md = r["runbookMarkdown"];
  // The last step waits for the five before it; metadata-service is named twice because its two
  // capture modes are separate steps.
  EXPECT_NE(
      md.find("\n6. `cleanup` after `setup-svc`, `metadata-service`, `metadata-service`, `query-readback`, "
              "`normalized-diff`\n"),
      std::string::npos);
  EXPECT_EQ(r["nextSteps"].size(), 4u);
  EXPECT_EQ(r["notes"].size(), 3u);
  // The command runs the packet again and takes the Markdown out with jq -r, which writes the
  // string as plain text without JSON quotes and escapes.
  EXPECT_EQ(r["saveRunbookMarkdownCommand"],
            "vellora scan vador " + p + " setup-svc-live-replay-source-execution-packet " + p +
                "/outputs/setup-svc-live-replay/manifest.json | jq -r '.runbookMarkdown' > " + p +
                "/outputs/setup-svc-live-replay/source-capture-execution-packet-runbook.md");
  // Read-only: nothing saved.
  EXPECT_FALSE(project_.Exists("outputs/setup-svc-live-replay/capture-batches"));

  // A negative offset is refused while options are parsed, so no partial packet is printed.
  EXPECT_TRUE(Packet({"--offset", "-1"}).is_null());
  EXPECT_EQ(last_.status, 1);
  EXPECT_NE(last_.err.find(R"(invalid --offset "-1"; expected non-negative integer)"), std::string::npos);
}

// Every file under the project, relative to it.
std::set<std::string> ExecutionScanFiles(const std::string& root) {
  // The iterator also yields directories, so a newly made directory shows up in this set just as a
  // file does.
  std::set<std::string> out;
  for (const auto& e : std::filesystem::recursive_directory_iterator(root)) {
    out.insert(std::filesystem::relative(e.path(), root).string());
  }
  return out;
}

// Runs `script` with bash, a stand-in vellora printing `stdout_json` first on PATH; returns the
// standard error.
std::string ExecutionScanRunScript(const std::string& dir, const std::string& script,
                                   const std::string& stdout_json) {
  // The helper's own files sit inside the project directory, so they must be gone again before the
  // caller lists it.
  const std::string bin = dir + "/stub-bin";
  std::filesystem::create_directories(bin);
  // The stream is a temporary that closes at the end of this statement, so the program is fully
  // written before bash starts it. The JSON is placed between single quotes and must not contain
  // one itself.
  std::ofstream(bin + "/vellora") << "#!/usr/bin/env bash\nprintf '%s' '" << stdout_json << "'\n";
  // Adds the execute permission, without which the shell would not run the file as vellora.
  std::filesystem::permissions(bin + "/vellora", std::filesystem::perms::owner_all);
  std::ofstream(dir + "/stub-script.sh") << script;
  // The rest of PATH is kept so the script still finds jq and the usual tools. Only standard error
  // is redirected, since that is where the script reports.
  const std::string command =
      "PATH='" + bin + "':\"$PATH\" bash '" + dir + "/stub-script.sh' 2> '" + dir + "/stub-err.txt'";
  // A non-zero exit fails the test and prints the script that caused it.
  EXPECT_EQ(std::system(command.c_str()), 0) << script;
  std::ifstream in(dir + "/stub-err.txt");
  // The extra parentheses keep this from being read as a function declaration.
  std::string err((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // Removing all three helper files lets a caller compare listings from before and after and see
  // only what the script did.
  std::filesystem::remove_all(bin);
  std::filesystem::remove(dir + "/stub-script.sh");
  std::filesystem::remove(dir + "/stub-err.txt");
  return err;
}

// The packet printed as it is made prints its record, with several groups and with one.
TEST_F(LiveReplaySourceExecutionScan, PrintedAsItsRecord) {
  PrepareWorkspace();
  // The second set leaves one group, so the printer must also write the fields lifted to the top
  // level.
  const std::vector<std::vector<std::string>> option_sets = {
      {}, {"--artifact-type", "query_readback", "--source-readiness", "missing"}};
  for (const auto& args : option_sets) {
    const auto packet =
        livereplay::planning::BuildSourceExecutionPacketResult(project_.path(), "", args, project_.path());
    std::ostringstream printed;
    livereplay::planning::PrintSourceExecutionPacket(printed, packet);
    EXPECT_EQ(printed.str(), jsonx::MarshalIndent(ToJSON(packet))) << ::testing::PrintToString(args);
  }
}

TEST_F(LiveReplaySourceExecutionScan, SingleGroupPromotedAndScriptsRun) {
  PrepareWorkspace();
  // The option is given with an underscore and comes back as "query-readback", so the filter is
  // normalised like the types in the groups.
  json r = Packet({"--artifact-type", "query_readback", "--source-readiness", "missing"});
  ASSERT_FALSE(r.is_null()) << last_;
  ASSERT_EQ(r["groups"].size(), 1u);
  const json& g = r["groups"][0];
  // Copied from the only group, so a reader of the top level sees the same values without going
  // into the list.
  for (const char* key :
       {"artifactType", "sourceSystem", "captureMode", "sourceFiles", "targetFiles", "domainOperations",
        "evidenceSections", "suggestedBatchPath", "saveBatchCommand", "postCaptureCheckCommand", "items"}) {
    EXPECT_EQ(r[key], g[key]) << key;
  }
  EXPECT_EQ(r["operatorBatch"], r["operatorBatches"][0]);
  EXPECT_EQ(r["artifactType"], "query-readback");
  EXPECT_FALSE(r["operatorBatch"].contains("metadataServiceDatasource"));
  EXPECT_NE(r["batchSaveScriptPath"].get<std::string>().find("source-capture-execution-packet-query-readback-"
                                                             "readiness-missing.sh"),
            std::string::npos);

  // The generated scripts need both; scripts/bootstrap installs them.
  ASSERT_EQ(std::system("command -v bash >/dev/null 2>&1 && command -v jq >/dev/null 2>&1"), 0)
      << "bash or jq missing: run scripts/bootstrap";
  const std::string p = project_.path();
  // Taken after the packet was printed, so the difference below shows the script's work alone.
  const std::set<std::string> before = ExecutionScanFiles(p);
  // The batch-save script writes exactly the batch the packet names.
  ExecutionScanRunScript(p, r["batchSaveScript"], R"({"items": [1]})");
  std::set<std::string> after = ExecutionScanFiles(p);
  std::set<std::string> added;
  // What remains is the set of entries the script added.
  for (const auto& f : after) {
    if (!before.count(f)) added.insert(f);
  }
  const std::string batch = g["suggestedBatchPath"].get<std::string>().substr(p.size() + 1);
  // Two entries, because the script also creates the capture-batches directory; a leftover
  // temporary file would appear here and fail the check.
  EXPECT_EQ(added, (std::set<std::string>{"outputs/setup-svc-live-replay/capture-batches", batch}));
  // The file holds the command's output byte for byte, without an added newline.
  EXPECT_EQ(project_.Read(batch), R"({"items": [1]})");

  // No complete sources: nothing kept, the SKIP line on standard error.
  const std::string complete = r["operatorBatch"]["suggestedImportBatchPath"];
  // The import script looks at the number of items: an empty list means that no source is complete
  // yet, so there is nothing worth keeping.
  std::string err = ExecutionScanRunScript(p, r["importBatchSaveScript"], R"({"items": []})");
  EXPECT_EQ(err, "SKIP no complete sources for " + complete + "\n");
  // Compared with the full listing after the first script, so the skipped run must also have
  // removed its temporary file.
  EXPECT_EQ(ExecutionScanFiles(p), after);
  // With two items the same script now keeps the file and reports their number.
  err = ExecutionScanRunScript(p, r["importBatchSaveScript"], R"({"items": [1, 2]})");
  EXPECT_EQ(err, "SAVED " + complete + " items=2\n");
  EXPECT_EQ(project_.Read(complete.substr(p.size() + 1)), R"({"items": [1, 2]})");
}

// The pending workspace has no incomplete sources, so this filter gives a successful run with an
// empty packet, not an error.
TEST_F(LiveReplaySourceExecutionScan, NoSourcesKeepsPathsAndMarkdown) {
  PrepareWorkspace();
  json r = Packet({"--artifact-type", "query-readback", "--source-readiness", "incomplete"},
                  "parity-live-replay-source-execution-packet");
  ASSERT_FALSE(r.is_null()) << last_;
  EXPECT_EQ(r["groups"], json::array());
  EXPECT_EQ(r["operatorBatches"], json::array());
  // Everything that would describe or save a batch is left out when there is none, whereas the two
  // lists above are still written as empty arrays.
  for (const char* key :
       {"executionRunbook", "batchSaveCommands", "batchSaveScript", "importBatchSaveCommands",
        "importBatchSaveScript", "artifactType", "items", "operatorBatch"}) {
    EXPECT_FALSE(r.contains(key)) << key;
  }
  // Paths, save commands and the Markdown do not depend on there being a group, so they stay in
  // the packet.
  for (const char* key : {"batchSaveScriptPath", "saveBatchSaveScriptCommand", "importBatchSaveScriptPath",
                          "saveImportBatchSaveScriptCommand", "runbookMarkdown", "runbookMarkdownPath",
                          "saveRunbookMarkdownCommand"}) {
    EXPECT_TRUE(r.contains(key)) << key;
  }
  EXPECT_EQ(r["sourceFiles"], 0);
  // Missing sources exist in the workspace but lie outside the filter, so their count here is 0
  // and the key is dropped.
  EXPECT_FALSE(r["totals"].contains("missingSourceFiles"));
  EXPECT_EQ(r["operatorPacket"]["stopConditions"].size(), 3u);
}

}  // namespace
}  // namespace vellora::test
