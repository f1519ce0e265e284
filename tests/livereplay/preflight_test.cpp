// The preflight: its gate and status rules on gathered inputs, and the whole report through
// `vellora scan vador <project> <word>` on projects at each stage of a live replay.
#include "livereplay/completion/preflight.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "harness.h"
#include "jsonx/writer.h"
#include "livereplay/contract/apply_options.h"
#include "parity_fixture.h"
#include "stage_once.h"
#include "support/golden.h"
#include "verify_tree.h"

namespace vellora::test {
namespace {

using livereplay::contract::StringList;
using nlohmann::json;
using nlohmann::ordered_json;

constexpr std::string_view kPreflightWord = "setup-svc-live-replay-preflight";

// An environment naming the setup service, the API service, an access token and a loopback
// MetadataService: loading it needs no platform request.
constexpr std::string_view kPreflightConfig = R"({"use": "dev", "dev": {
  "setupSvc": "https://setup.example.com:8443/setup-svc?tenant=1",
  "apiSvc": "https://api.example.com",
  "accessToken": "tok-preflight-secret",
  "metadataService": {"url": "http://127.0.0.1:9/"}}})";

// The path goes into the commands as given, so a caller must pass it already quoted when the shell
// would need that. Order counts, since the tests compare whole lists: the first command saves the
// packet file that the second and third read back through "@".
StringList PreflightDefaults(const std::string& p) {
  return {"vellora scan vador " + p + " setup-svc-live-replay-packet > setup-svc-live-replay-packet.json",
          "vellora apply vador " + p +
              " setup-svc-live-replay-packet @setup-svc-live-replay-packet.json --dry-run",
          "vellora apply vador " + p +
              " setup-svc-live-replay-workspace @setup-svc-live-replay-packet.json --execute --approval "
              "LOIBMDN_LFXLG_UUQ_YPLKEP_VECKVUDT_ENUWCXYIR_PFYBPICK",
          "vellora scan vador " + p + " setup-svc-live-replay-gaps",
          "vellora scan vador " + p + " setup-svc-live-replay-completion-audit"};
}

// Inputs in which every gate passes, no manifest exists yet and the completion audit waits for
// evidence: the state of a configured project before its first live replay.
livereplay::completion::PreflightInputs PreflightFreshInputs() {
  // Each call builds a new value, so a test can change its inputs without touching those of
  // another.
  livereplay::completion::PreflightInputs in;
  in.manifestPath = "/home/dev/crm/outputs/setup-svc-live-replay/manifest.json";
  in.readiness.status = "ready_for_approved_live_replay";
  in.datasource.status = "missing_real_datasource";
  in.packetDryRun.status = "dry_run_ready";
  in.coverage.status = "passed";
  in.gaps.status = "missing_manifest";
  in.captureSources.status = "missing";
  in.bundle.status = "missing";
  in.completionAudit.status = "blocked_missing_live_replay_evidence";
  // A marker text that appears in no default command, so a test can tell the audit's own list from
  // the defaults.
  in.completionAudit.nextCommands = {"audit next"};
  return in;
}

TEST(LiveReplayPreflightRules, GatesStatusAndBlockingIssues) {
  using Inputs = livereplay::completion::PreflightInputs;
  // A row changes the fresh inputs through a plain function pointer, so its lambda cannot capture
  // anything.
  struct Case {
    const char* name;
    void (*change)(Inputs&);
    const char* status;
    StringList blocking;
  };
  const Case cases[] = {
      {"fresh project", [](Inputs&) {}, "ready_for_approved_live_replay", {}},
      {"datasource and capture sources never block",
       [](Inputs& in) {
         // Both values differ from the fresh ones, and still the status stays ready and no issue
         // is listed.
         in.datasource.status = "using_default_or_non_real_datasource";
         in.captureSources.status = "partial";
       },
       "ready_for_approved_live_replay",
       {}},
      {"gap missing_evidence",
       [](Inputs& in) { in.gaps.status = "missing_evidence"; },
       "blocked_preflight",
       {"gaps: missing_evidence"}},
      {"gap blocked", [](Inputs& in) { in.gaps.status = "blocked"; }, "blocked_preflight", {"gaps: blocked"}},
      {"gap invalid manifest",
       [](Inputs& in) { in.gaps.status = "blocked_invalid_manifest"; },
       "blocked_preflight",
       {"gaps: blocked_invalid_manifest"}},
      {"collection under way",
       [](Inputs& in) {
         // Pending evidence does not block, and neither does an audit that waits for live replay
         // evidence. Together they turn the fresh status into collection in progress.
         in.gaps.status = "pending_evidence";
         in.completionAudit.status = "blocked_live_replay_evidence";
       },
       "evidence_collection_in_progress",
       {}},
      {"diffs to generate",
       [](Inputs& in) {
         in.gaps.status = "ready_for_normalized_diff";
         in.completionAudit.status = "blocked_live_replay_evidence";
       },
       "evidence_collection_in_progress",
       {}},
      {"stale bundle blocks whatever the audit says",
       [](Inputs& in) {
         // The audit alone would give ready_for_matrix_status_update, as the "matrix to update"
         // row shows. The stale bundle is a blocking gate, and a blocking gate wins over the
         // audit's status.
         in.gaps.status = "complete";
         in.bundle.status = "stale";
         in.completionAudit.status = "ready_for_matrix_status_update";
       },
       "blocked_preflight",
       {"evidence_bundle: stale"}},
      {"blocked bundle",
       [](Inputs& in) { in.bundle.status = "blocked"; },
       "blocked_preflight",
       {"evidence_bundle: blocked"}},
      {"completion passed",
       [](Inputs& in) {
         in.gaps.status = "complete";
         in.bundle.status = "passed";
         in.completionAudit.status = "passed";
       },
       "passed",
       {}},
      {"bundle to write",
       [](Inputs& in) {
         // The bundle status is still "missing" from the fresh inputs. A missing bundle does not
         // block, unlike a stale or blocked one; the audit's status becomes the status of the
         // whole preflight.
         in.gaps.status = "complete";
         in.completionAudit.status = "blocked_evidence_bundle";
       },
       "blocked_evidence_bundle",
       {}},
      {"matrix to update",
       [](Inputs& in) {
         in.gaps.status = "complete";
         in.bundle.status = "passed";
         in.completionAudit.status = "ready_for_matrix_status_update";
       },
       "ready_for_matrix_status_update",
       {}},
      {"audit blocked by the matrix",
       [](Inputs& in) { in.completionAudit.status = "blocked_parity_matrix_contract"; },
       "blocked_preflight",
       {"completion_audit: blocked_parity_matrix_contract"}},
      {"several gates, in gate order",
       [](Inputs& in) {
         // The fields are set from the last gate to the first on purpose of the check below: the
         // issues must come out in gate order, each as the gate name, a colon and the gate's
         // status.
         in.completionAudit.status = "blocked_promotion_audit";
         in.coverage.status = "blocked";
         in.packetDryRun.status = "blocked_incomplete_packet";
         in.readiness.status = "blocked_missing_config";
       },
       "blocked_preflight",
       {"readiness: blocked_missing_config", "packet_dry_run: blocked_incomplete_packet", "coverage: blocked",
        "completion_audit: blocked_promotion_audit"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Inputs in = PreflightFreshInputs();
    c.change(in);
    livereplay::completion::PreflightResult r =
        livereplay::completion::PreflightFromInputs("/home/dev/crm", in);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.blockingIssues, c.blocking);
    // A fatal check, so a wrong number of gates ends the test here and the remaining rows do not
    // run.
    ASSERT_EQ(r.gates.size(), 8u);
    StringList names;
    for (const auto& gate : r.gates) {
      names.push_back(gate.name);
      // Only a blocking gate says what to do; every gate has a summary.
      EXPECT_EQ(gate.nextAction.empty(), !gate.blocking) << gate.name;
      // The summary must be present and must be a JSON object; null or a list would fail.
      EXPECT_TRUE(gate.summary && gate.summary->is_object()) << gate.name;
      // The readiness record of the datasource is attached to its own gate and to no other.
      EXPECT_EQ(gate.metadataServiceDatasource.has_value(), gate.name == "metadata_service_datasource");
    }
    // The order is part of the contract: other tests here reach gates by index, such as 4 for
    // gaps, 5 for capture_sources, 6 for evidence_bundle and 7 for completion_audit.
    EXPECT_EQ(names, (StringList{"readiness", "metadata_service_datasource", "packet_dry_run", "coverage",
                                 "gaps", "capture_sources", "evidence_bundle", "completion_audit"}));
    // With nothing blocking, the printed report has no blockingIssues key at all, while
    // nextCommands is printed even when there is no list.
    ordered_json printed = ToJSON(r);
    EXPECT_EQ(printed.contains("blockingIssues"), !c.blocking.empty());
  }
}

TEST(LiveReplayPreflightRules, NextCommandsByStatus) {
  // The raw path holds a space. It is handed over unquoted, and the expected commands carry it in
  // single quotes, so quoting is the job of the preflight.
  const std::string project = "/home/dev/my crm";
  const StringList defaults = PreflightDefaults("'/home/dev/my crm'");
  auto run = [&](void (*change)(livereplay::completion::PreflightInputs&)) {
    livereplay::completion::PreflightInputs in = PreflightFreshInputs();
    // A count above zero is what lets the save commands in. The three commands then cover the
    // three ways one is treated: the first is trimmed to "save packet", the second is blank and
    // dropped, and the third equals the default gaps command, so it is added only where that
    // command is not listed yet.
    in.captureSources.sourceFilesIncomplete = 2;
    in.captureSources.saveSourceExecutionPacketCommand = "  save packet  ";
    in.captureSources.saveSourceExecutionBatchScriptCommand = " ";
    in.captureSources.saveSourceExecutionImportScriptCommand = defaults[3];
    // The change runs last, so a case can also override the capture-source values set above.
    change(in);
    return livereplay::completion::PreflightFromInputs(project, in);
  };

  // Blocked: the defaults, then the source-execution save commands not listed yet.
  auto r = run([](auto& in) { in.readiness.status = "blocked_missing_config"; });
  // Five defaults and one addition make six commands. The import command is a repeat of
  // defaults[3] and is skipped.
  StringList blocked = defaults;
  blocked.push_back("save packet");
  EXPECT_EQ(r.nextCommands, blocked);
  EXPECT_EQ(r.gates[0].nextAction,
            "Repair config or parity matrix blockers before collecting live replay evidence.");

  // A fresh project and a finished goal: the defaults alone.
  EXPECT_EQ(run([](auto&) {}).nextCommands, defaults);
  // Two sources are still counted as incomplete here, yet the save commands are not appended:
  // these statuses do not ask for them.
  EXPECT_EQ(run([](auto& in) { in.completionAudit.status = "passed"; }).nextCommands, defaults);

  // The audit's own list, an empty one printed as [] (not null).
  r = run([](auto& in) { in.completionAudit.status = "ready_for_matrix_status_update"; });
  // The audit's list replaces the defaults, and again no save command joins it.
  EXPECT_EQ(r.nextCommands, StringList{"audit next"});
  r = run([](auto& in) {
    in.completionAudit.status = "blocked_evidence_bundle";
    in.completionAudit.nextCommands.clear();
  });
  EXPECT_EQ(ToJSON(r)["nextCommands"], ordered_json::array());

  // Collection under way with nothing to collect from: only the source-execution command.
  auto collecting = [](livereplay::completion::PreflightInputs& in) {
    // These two statuses together select the collection commands. The defaults are not part of
    // that list, so the import command, equal to defaults[3], is no repeat there and is kept.
    in.gaps.status = "pending_evidence";
    in.completionAudit.status = "blocked_live_replay_evidence";
  };
  EXPECT_EQ(run(collecting).nextCommands, (StringList{"save packet", defaults[3]}));
  // Without incomplete sources the save commands stay out, and an empty list prints null.
  livereplay::completion::PreflightInputs in = PreflightFreshInputs();
  // These inputs bypass the helper above, so the count of incomplete sources keeps its fresh value
  // and the save command set next has no effect.
  collecting(in);
  in.captureSources.saveSourceExecutionPacketCommand = "save packet";
  r = livereplay::completion::PreflightFromInputs(project, in);
  EXPECT_EQ(r.status, "evidence_collection_in_progress");
  // No list and an empty list are different results: this one is absent, while the audit's cleared
  // list above stays a list and prints as [].
  EXPECT_EQ(r.nextCommands, std::nullopt);
  EXPECT_TRUE(ToJSON(r)["nextCommands"].is_null());
}

TEST(LiveReplayPreflightRules, AppendSourceExecutionCommands) {
  livereplay::planning::CaptureSourceSummary s;
  s.saveSourceExecutionPacketCommand = " packet ";
  s.saveSourceExecutionBatchScriptCommand = "batch";
  s.saveSourceExecutionImportScriptCommand = "";
  // With no incomplete sources the given list comes back unchanged, whatever the summary's
  // commands hold.
  EXPECT_EQ(livereplay::completion::PreflightAppendSourceExecutionCommands({"a"}, s), StringList{"a"});
  s.sourceFilesIncomplete = 1;
  // Entries already in the list are left alone, so " a" keeps its space. "batch" is already there
  // and is not repeated, " packet " is trimmed before it is added, and the empty import command is
  // dropped.
  EXPECT_EQ(livereplay::completion::PreflightAppendSourceExecutionCommands({"batch", " a"}, s),
            (StringList{"batch", " a", "packet"}));
  // Starting from nothing, the additions show their own order: packet first, then batch script.
  EXPECT_EQ(livereplay::completion::PreflightAppendSourceExecutionCommands({}, s),
            (StringList{"packet", "batch"}));
}

// Gate summaries keep empty texts and print empty lists as null; the datasource gate alone
// carries the whole readiness record.
TEST(LiveReplayPreflightRules, SummariesKeepEmptyValues) {
  livereplay::completion::PreflightInputs in = PreflightFreshInputs();
  in.datasource.runtimeMode = "self-hosted";
  in.datasource.missing = {"MDS_JDBC_URL"};
  in.captureSources.sourceRoot = "captures";
  in.captureSources.sourceFilesMissing = 3;
  in.captureSources.captureSourceWorkspaceDryRunCommand = "dry run";
  ordered_json printed = ToJSON(livereplay::completion::PreflightFromInputs("/home/dev/crm", in));
  // A reference into the printed report, which therefore has to stay alive and unchanged while the
  // gates are read.
  const ordered_json& gates = printed["gates"];
  ExpectGolden(jsonx::MarshalIndent(ordered_json{{"datasource", gates[1]["summary"]},
                                                 {"captureSources", gates[5]["summary"]}}),
               "tests/livereplay/testdata/preflight_gate_summaries.json");
  EXPECT_EQ(gates[1]["metadataServiceDatasource"]["missing"], ordered_json({"MDS_JDBC_URL"}));
  // The printed summary itself leaves the empty source-execution fields out.
  EXPECT_FALSE(printed["captureSources"].contains("saveSourceExecutionPacketCommand"));
  // Gate 1 is the datasource gate; the other gates must not have the key, not even as null.
  for (size_t i = 0; i < gates.size(); ++i)
    EXPECT_EQ(gates[i].contains("metadataServiceDatasource"), i == 1) << i;
}

// Gives each test a project with a complete config and parity files that agree with each other. A
// test that needs another state overwrites files before it runs the word.
class LiveReplayPreflight : public LiveReplayTest {
 protected:
  LiveReplayPreflight() {
    project_.WriteConfig(kPreflightConfig);
    ParityFixture::Matching().WriteAll(project_);
  }

  // Runs the word and returns the parsed report, with keys in printed order; the raw result stays
  // in last_ until the next call. Exit status 0 is expected even for a blocked preflight, because
  // being blocked is a finding in the report and not a failure of the word. The access token from
  // the config must not show up in the output.
  ordered_json Preflight(std::string_view word = kPreflightWord, std::vector<std::string> more = {}) {
    std::vector<std::string> words{"scan", "vador", project_.path(), std::string(word)};
    words.insert(words.end(), more.begin(), more.end());
    last_ = Run(words);
    EXPECT_EQ(last_.status, 0) << last_;
    EXPECT_EQ(last_.err, "") << last_;
    EXPECT_EQ(last_.out.find("tok-preflight-secret"), std::string::npos);
    return ordered_json::parse(last_.out);
  }

  // Swaps the project's own path for a fixed one so that the output can be compared with a golden
  // file. Each round searches from the start again, so the loop ends only because the replacement
  // does not contain the project path.
  std::string Neutral(std::string text) const {
    for (size_t at; (at = text.find(project_.path())) != std::string::npos;)
      text.replace(at, project_.path().size(), "/home/dev/crm");
    return text;
  }

  // Incomplete capture templates for the five artifacts of objects/create.
  void WriteTemplates() {
    // The phrase is taken from the contract for this stage, so the helper follows a change of the
    // phrase. The domain and operation filters limit the templates to one operation.
    CliResult w = Run({"apply", "vador", project_.path(), "setup-svc-live-replay-capture-source-workspace",
                       "--domain", "objects", "--operation", "create", "--execute", "--approval",
                       std::string(livereplay::contract::ApprovalPhrase(
                           livereplay::contract::Stage::kCaptureSourceWorkspace))});
    // A fatal check needs a function that returns nothing, and it leaves only this helper, not the
    // calling test.
    ASSERT_EQ(w.status, 0) << w;
  }

  CliResult last_;
};

TEST_F(LiveReplayPreflight, FreshConfiguredProjectIsReadyForApprovedLiveReplay) {
  ordered_json r = Preflight(kPreflightWord, {"--manifest", "elsewhere.json"});
  // The raw output has to be compared before the loop below, since each further run overwrites
  // last_.
  ExpectGolden(Neutral(last_.out), "tests/livereplay/testdata/preflight_fresh.json");
  EXPECT_EQ(r["status"], "ready_for_approved_live_replay");
  EXPECT_FALSE(r.contains("blockingIssues"));
  EXPECT_EQ(r["nextCommands"], ordered_json(PreflightDefaults(project_.path())));
  // The printed bytes hold ">" as an escape. This can be seen only in the raw text, because
  // parsing turns it back into the plain character and the comparison above cannot tell the two
  // apart.
  EXPECT_NE(last_.out.find(" setup-svc-live-replay-packet \\u003e setup-svc-live-replay-packet.json"),
            std::string::npos);
  // Other names of the same word; the second one also shows that upper-case letters are accepted.
  for (std::string word : {"setup-svc-live-replay-preflight-audit", "Parity-Live-Replay-Preflight",
                           "setup-svc-parity-replay-preflight"}) {
    EXPECT_EQ(Preflight(word)["status"], "ready_for_approved_live_replay") << word;
  }
}

// Evidence collection under way: the pending workspace, and incomplete capture templates for one
// operation. The capture-source summary is refreshed from the incomplete-source checklist and
// its three save commands end the evidence-collection commands.
TEST_F(LiveReplayPreflight, CollectionUnderWayRefreshesTheCaptureSources) {
  // This step supplies the manifest. Without it the gaps gate would say missing_manifest and the
  // capture sources would not be refreshed, as the next test shows.
  WritePendingWorkspace(project_);
  WriteTemplates();
  ordered_json r = Preflight();
  EXPECT_EQ(r["status"], "evidence_collection_in_progress");
  EXPECT_FALSE(r.contains("blockingIssues")) << r["blockingIssues"];
  EXPECT_EQ(r["gates"][4]["status"], "pending_evidence");
  EXPECT_EQ(r["gates"][7]["status"], "blocked_live_replay_evidence");

  const std::string p = project_.path();
  const std::string root = p + "/outputs/setup-svc-live-replay/";
  // Every save makes the evidence root first.
  const std::string packet_command = "mkdir -p " + p + "/outputs/setup-svc-live-replay && vellora scan vador " + p +
                                     " setup-svc-live-replay-source-execution-packet " + root +
                                     "manifest.json --source-readiness incomplete";
  const ordered_json& sources = r["captureSources"];
  // Five templates are written, and four of them count as incomplete.
  EXPECT_EQ(sources["sourceFilesIncomplete"], 4);
  // The file name carries the filter of the command: "--source-readiness incomplete" gives the
  // ending "readiness-incomplete".
  EXPECT_EQ(sources["sourceExecutionPacketPath"],
            root + "source-capture-execution-packet-readiness-incomplete.json");
  EXPECT_EQ(sources["saveSourceExecutionPacketCommand"],
            packet_command + " > " + root + "source-capture-execution-packet-readiness-incomplete.json");
  EXPECT_EQ(sources["sourceExecutionBatchScriptPath"],
            root + "source-capture-execution-packet-readiness-incomplete.sh");
  // The script is a string inside the packet, so jq prints it raw. Its "// empty" prints nothing
  // when the field is null or missing, where the word "null" would otherwise land in the script.
  // The file is made executable only if writing it succeeded.
  EXPECT_EQ(sources["saveSourceExecutionBatchScriptCommand"],
            packet_command + " | jq -r '.batchSaveScript // empty' > " + root +
                "source-capture-execution-packet-readiness-incomplete.sh && chmod +x " + root +
                "source-capture-execution-packet-readiness-incomplete.sh");
  // This name ends in "readiness-complete" although the packet behind it is scanned with the
  // incomplete filter, so it cannot be derived from the other two names.
  EXPECT_EQ(sources["sourceExecutionImportScriptPath"],
            root + "source-capture-import-batches-readiness-complete.sh");
  EXPECT_EQ(sources["saveSourceExecutionImportScriptCommand"],
            packet_command + " | jq -r '.importBatchSaveScript // empty' > " + root +
                "source-capture-import-batches-readiness-complete.sh && chmod +x " + root +
                "source-capture-import-batches-readiness-complete.sh");
  // The checklist's own page fields and queues come with it.
  ASSERT_TRUE(sources.contains("nextSourceQueueCommands"));
  // Fatal, because the value is read through a const reference below, where indexing a key that
  // does not exist is not allowed.
  ASSERT_TRUE(sources.contains("missingEvidenceSectionCounts"));
  EXPECT_EQ(sources["missingEvidenceSectionCounts"][0].begin().key(), "evidenceSection");
  // The gate summary must show the refreshed values too, not those from before the refresh.
  EXPECT_EQ(r["gates"][5]["summary"]["missingEvidenceSectionCounts"],
            sources["missingEvidenceSectionCounts"]);
  EXPECT_EQ(r["gates"][5]["summary"]["saveSourceExecutionPacketCommand"],
            sources["saveSourceExecutionPacketCommand"]);
  const std::string script = root + "source-capture-checklist-readiness-incomplete.sh";
  EXPECT_EQ(sources["pageSaveScriptPath"], script);
  // Unlike the three commands above, this one runs the preflight word again and picks the script
  // out of its captureSources.
  EXPECT_EQ(sources["savePageSaveScriptCommand"],
            "mkdir -p " + p + "/outputs/setup-svc-live-replay && vellora scan vador " + p +
                " setup-svc-live-replay-preflight | jq -r '.captureSources.pageSaveScript // empty' > " + script +
                " && chmod +x " + script);

  const StringList next = r["nextCommands"];
  // One dry-run command at the front and three save commands at the end need at least four
  // entries; a shorter list would make the iterator arithmetic below invalid or let the two checks
  // overlap.
  ASSERT_GE(next.size(), 4u);
  EXPECT_EQ(next.front(), sources["captureSourceWorkspaceDryRunCommand"]);
  EXPECT_EQ(StringList(next.end() - 3, next.end()),
            (StringList{sources["saveSourceExecutionPacketCommand"],
                        sources["saveSourceExecutionBatchScriptCommand"],
                        sources["saveSourceExecutionImportScriptCommand"]}));
}

// Before the manifest exists the summary is not refreshed: its source-execution fields stay out
// of captureSources, and a blocked preflight appends nothing to the five default commands.
TEST_F(LiveReplayPreflight, WithoutManifestIncompleteSourcesAreNotRefreshed) {
  // Replaces the config of the fixture with one that has no API service and no access token, which
  // is what blocks the readiness gate.
  project_.WriteConfig(R"({"use": "dev", "dev": {"setupSvc": "https://setup.example.com",
    "metadataService": {"url": "http://127.0.0.1:9"}}})");
  WriteTemplates();
  ordered_json r = Preflight();
  EXPECT_EQ(r["status"], "blocked_preflight");
  // Only readiness is listed: the missing manifest, seen in gate 4 below, does not block by
  // itself.
  EXPECT_EQ(r["blockingIssues"], ordered_json({"readiness: blocked_missing_config"}));
  EXPECT_EQ(r["gates"][0]["nextAction"],
            "Repair config or parity matrix blockers before collecting live replay evidence.");
  EXPECT_EQ(r["gates"][4]["status"], "missing_manifest");
  // The count is above zero even without a manifest. It is the empty save commands, not the count,
  // that keep the next commands at the five defaults.
  EXPECT_EQ(r["captureSources"]["sourceFilesIncomplete"], 4);
  for (const char* key : {"sourceExecutionPacketPath", "saveSourceExecutionPacketCommand",
                          "sourceExecutionBatchScriptPath", "saveSourceExecutionBatchScriptCommand",
                          "sourceExecutionImportScriptPath", "saveSourceExecutionImportScriptCommand"}) {
    // The same six fields have two forms: left out of captureSources, but kept as empty texts in
    // the gate summary.
    EXPECT_FALSE(r["captureSources"].contains(key)) << key;
    EXPECT_EQ(r["gates"][5]["summary"][key], "") << key;
  }
  EXPECT_EQ(r["nextCommands"], ordered_json(PreflightDefaults(project_.path())));
}

// A passed evidence tree with its bundle: the matrix is ready for its status update and the
// audit's commands are copied; one changed evidence file makes the bundle stale, which blocks.
TEST_F(LiveReplayPreflight, BundleDecidesOverAPassedEvidenceTree) {
  // The evidence has to be in place before the bundle is applied, because the bundle is made from
  // it.
  EvidenceTree::Passing(project_.path()).Write(project_.path());
  CliResult bundle = Run(
      {"apply", "vador", project_.path(), "setup-svc-live-replay-evidence-bundle", "--execute", "--approval",
       std::string(livereplay::contract::ApprovalPhrase(livereplay::contract::Stage::kEvidenceBundle))});
  ASSERT_EQ(bundle.status, 0) << bundle;

  ordered_json r = Preflight();
  EXPECT_EQ(r["status"], "ready_for_matrix_status_update");
  EXPECT_EQ(r["gates"][4]["status"], "complete");
  EXPECT_EQ(r["gates"][6]["status"], "passed");
  EXPECT_EQ(r["gates"][6]["summary"]["evidenceStatus"], "passed");
  EXPECT_EQ(r["gates"][7]["status"], "ready_for_matrix_status_update");
  // The expected commands come from running the audit word itself, so this check holds whatever
  // the audit's list says.
  CliResult audit = Run({"scan", "vador", project_.path(), "setup-svc-live-replay-completion-audit"});
  ASSERT_EQ(audit.status, 0) << audit;
  EXPECT_EQ(r["nextCommands"], ordered_json::parse(audit.out)["nextCommands"]);

  // One file of the tree is changed and the bundle is not written again. The document stays valid
  // JSON and only gains a note, so it is the difference from the bundled content that is noticed.
  const std::string rel = EvidenceTree::FilePath("roles", "create", "normalized-diff");
  json doc = json::parse(project_.Read(rel));
  doc["note"] = "changed after bundling";
  project_.Write(rel, doc.dump());
  r = Preflight();
  EXPECT_EQ(r["status"], "blocked_preflight");
  EXPECT_EQ(r["blockingIssues"], ordered_json({"evidence_bundle: stale"}));
  EXPECT_EQ(r["gates"][6]["nextAction"], "Repair stale or invalid evidence bundle before promotion.");
  // Once blocked, the report drops the audit's commands and goes back to the defaults.
  EXPECT_EQ(r["nextCommands"], ordered_json(PreflightDefaults(project_.path())));
}

}  // namespace
}  // namespace vellora::test
