// The capture-source workspace through `vellora apply vador <project>
// setup-svc-live-replay-capture-source-workspace`: dry runs, template writing and refreshing under
// captures/, the refusals, paging and a blocked write; plus the summary it builds on.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "harness.h"
#include "livereplay/packet/packet.h"
#include "livereplay/planning/capture_source.h"
#include "parity_fixture.h"

namespace vellora::test {
namespace {

using nlohmann::json;

// Execute(), the refusal messages and the expected commands use this one constant, so the tests
// compare the phrase the command prints with the phrase it accepts.
constexpr const char* kCaptureSourceWsPhrase = "SKCJYNW_TDQYQ_EKJ_QVPFHN_BLVNGMV_WESARB_FTUSJUSLK_SEOTZFCK";
constexpr const char* kCaptureSourceWsMode = "setup-svc-live-replay-capture-source-workspace";

// Tests call Workspace() or Execute() and then read last_, which holds the exit status and both
// output streams of the latest run. A second call replaces it, so checks on a run's error text
// have to come before the next run.
class LiveReplayCaptureSourceWorkspace : public LiveReplayTest {
 protected:
  // The matrix is the one parity file written here; CompletionAuditTest writes the whole set with
  // WriteAll. No captures/ folder exists yet, and the Exists("captures") checks rely on that.
  LiveReplayCaptureSourceWorkspace() { ParityFixture::Matching().WriteMatrix(project_); }

  // The printed result, or null when the mode failed (then nothing may be printed).
  json Workspace(std::vector<std::string> extra = {}) {
    // The project path and the mode come first, so the options of a test follow the mode word just
    // as an operator would type them.
    std::vector<std::string> words{"apply", "vador", project_.path(), kCaptureSourceWsMode};
    words.insert(words.end(), extra.begin(), extra.end());
    last_ = Run(words);
    // A non-zero exit becomes a null json instead of a parse exception. Tests that need a result
    // assert !is_null() first, and the refusal test asks for exactly this null.
    if (last_.status != 0) {
      EXPECT_EQ(last_.out, "");
      return nullptr;
    }
    // Success must leave the error stream empty, and the output is parsed as one document, so
    // stray text before or after the JSON makes the parse throw.
    EXPECT_EQ(last_.err, "") << last_;
    return json::parse(last_.out);
  }
  json Execute(std::vector<std::string> extra = {}) {
    // The two flags go behind the caller's options. Both are needed: the refusal cases show
    // --execute alone being turned down, and the dry-run test shows --approval alone writing
    // nothing.
    extra.insert(extra.end(), {"--execute", "--approval", kCaptureSourceWsPhrase});
    return Workspace(extra);
  }

  // Every file under captures/ with its bytes.
  std::map<std::string, std::string> Captures() const {
    // The keys are paths relative to the project, so two maps are equal just when the same files
    // hold the same bytes. That makes the comparison of two runs a full check of the tree.
    std::map<std::string, std::string> out;
    // The directory iterator throws on a folder that does not exist, so a project without
    // captures/ has to be answered with an empty map first.
    if (!project_.Exists("captures")) return out;
    for (const auto& e : std::filesystem::recursive_directory_iterator(project_.Path("captures"))) {
      // Folders are not counted. is_regular_file() follows links, so a link that leads to a
      // regular file would be listed with the bytes of its target.
      if (!e.is_regular_file()) continue;
      std::string rel = std::filesystem::relative(e.path(), project_.path()).string();
      out[rel] = project_.Read(rel);
    }
    return out;
  }

  CliResult last_;
};

// Without captures/ no source exists, so the default selection takes in each artifact: the
// planned, filtered and missing counts must all equal artifactFiles, while the written and skipped
// counts stay 0.
TEST_F(LiveReplayCaptureSourceWorkspace, DryRunPlansEveryMissingSourceAndWritesNothing) {
  json r = Workspace();
  ASSERT_FALSE(r.is_null()) << last_;
  EXPECT_EQ(r["mode"], kCaptureSourceWsMode);
  EXPECT_EQ(r["readOnly"], false);
  EXPECT_EQ(r["execute"], false);
  EXPECT_EQ(r["approved"], false);
  EXPECT_EQ(r["status"], "dry_run_ready");
  // No option was passed, so this entry shows that the mode selects missing sources by default.
  EXPECT_EQ(r["filters"], json({{"sourceStatus", "missing"}}));
  const json& t = r["totals"];
  // More than ten files are needed for the sample check below to mean anything: with over ten
  // planned, a sample of exactly 10 shows that the list is cut off there.
  EXPECT_GT(t["artifactFiles"].get<int64_t>(), 10);
  EXPECT_EQ(t["plannedFiles"], t["artifactFiles"]);
  EXPECT_EQ(t["filteredArtifactFiles"], t["artifactFiles"]);
  EXPECT_EQ(t["sourceFilesMissing"], t["artifactFiles"]);
  EXPECT_EQ(t["writtenFiles"], 0);
  EXPECT_EQ(t["skippedExistingFiles"], 0);
  EXPECT_EQ(r["sampleFiles"].size(), 10u);
  EXPECT_TRUE(r["sampleFiles"][0].get<std::string>().starts_with("captures/outputs/setup-svc-live-replay/"));
  EXPECT_EQ(r["warnings"], json({"Dry run only; no capture source files were written.",
                                 "Use --execute only to create incomplete capture source templates for real "
                                 "evidence collection."}));
  EXPECT_EQ(r["notes"].size(), 4u);
  const std::string p = project_.path();
  const std::string m = p + "/outputs/setup-svc-live-replay/manifest.json";
  EXPECT_EQ(r["manifestPath"], m);
  EXPECT_EQ(r["captureRoot"], p + "/captures");
  const json& c = r["nextCommands"];
  // The command repeats the paging and filter of this run and adds --execute, so running it writes
  // what the dry run planned. A limit of 0 means no limit: the paging test gets n - 1 files from
  // offset 1 with limit 0.
  EXPECT_EQ(c["prepareCaptureSources"],
            "vellora apply vador " + p + " " + kCaptureSourceWsMode + " " + m +
                " --offset 0 --limit 0 --source-status missing --execute --approval " +
                kCaptureSourceWsPhrase);
  EXPECT_EQ(c["capturePlan"], "vellora scan vador " + p + " setup-svc-live-replay-capture-plan " + m +
                                  " --source-status present");
  EXPECT_EQ(c["completeWorklist"],
            "vellora scan vador " + p + " setup-svc-live-replay-worklist " + m +
                " --source-readiness complete > " + p +
                "/outputs/setup-svc-live-replay/worklist-readiness-complete-offset-0-limit-0.json");
  EXPECT_FALSE(project_.Exists("captures"));

  // The phrase without --execute is still a dry run.
  r = Workspace({"--approval", kCaptureSourceWsPhrase});
  EXPECT_EQ(r["approved"], false);
  EXPECT_EQ(r["status"], "dry_run_ready");
  EXPECT_FALSE(project_.Exists("captures"));
}

// The cases share one project and none may create captures/. A refusal that came after the first
// write would fail its own Exists check and those of the cases behind it.
TEST_F(LiveReplayCaptureSourceWorkspace, RefusalsComeBeforeAnyWrite) {
  const std::string unsupported =
      "setup-svc-live-replay-capture-source-workspace supports only --domain, --operation, --artifact-type, "
      "--source-status, --source-readiness, --offset, and --limit";
  struct Case {
    std::vector<std::string> args;
    std::string err;
  };
  // Options of other live replay modes are refused by name, a bad number by its value. The last
  // two cases expect the same message, so a wrong phrase is treated like a missing one and the
  // operator is told which phrase is wanted.
  const std::vector<Case> cases = {
      {{"--source-system", "setup-svc"}, unsupported},
      {{"--status", "pending"}, unsupported},
      {{"--evidence-section", "tableSnapshots"}, unsupported},
      {{"--section-status", "missing"}, unsupported},
      {{"--capture-mode", "x"}, unsupported},
      {{"--batch-index", "0"}, unsupported},
      {{"--batch-limit", "5"}, unsupported},
      {{"--limit", "x"}, R"(invalid --limit "x"; expected non-negative integer)"},
      {{"--execute"},
       std::string("refusing to prepare setup-svc capture source workspace without --approval ") +
           kCaptureSourceWsPhrase},
      {{"--execute", "--approval", "WRONG"},
       std::string("refusing to prepare setup-svc capture source workspace without --approval ") +
           kCaptureSourceWsPhrase},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0]);
    // Workspace() gives null on failure and has already checked that nothing went to standard
    // output, so the reason for a refusal must stand in last_.err.
    EXPECT_TRUE(Workspace(c.args).is_null());
    EXPECT_EQ(last_.status, 1);
    EXPECT_NE(last_.err.find(c.err), std::string::npos) << last_.err;
    EXPECT_FALSE(project_.Exists("captures"));
  }
  // The default batch limit cannot be told from an explicit one.
  EXPECT_EQ(Workspace({"--batch-limit", "10"})["status"], "dry_run_ready");
}

// Three executed runs on one project: the first fills captures/, the second selects missing
// sources and finds none, the third selects the present ones and finds them up to date. The byte
// map taken after the first run is compared again at the end.
TEST_F(LiveReplayCaptureSourceWorkspace, ExecuteWritesTemplatesAndASecondRunChangesNoByte) {
  json r = Execute();
  ASSERT_FALSE(r.is_null()) << last_;
  EXPECT_EQ(r["status"], "applied");
  EXPECT_EQ(r["approved"], true);
  EXPECT_EQ(r["totals"]["writtenFiles"], r["totals"]["plannedFiles"]);
  EXPECT_FALSE(r.contains("warnings"));
  const std::map<std::string, std::string> written = Captures();
  // Comparing the files on disk with the reported count shows that nothing is written under
  // captures/ beyond what the result admits to.
  EXPECT_EQ(static_cast<int64_t>(written.size()), r["totals"]["writtenFiles"].get<int64_t>());
  // The normalized diff is generated by its own stage: no template of it waits under captures/.
  for (const auto& [path, content] : written) EXPECT_FALSE(path.ends_with("/normalized-diff.json")) << path;
  EXPECT_TRUE(std::any_of(written.begin(), written.end(),
                          [](const auto& entry) { return entry.first.ends_with("/cleanup.json"); }));

  const std::string first = r["sampleFiles"][0];
  const std::string text = project_.Read(first);
  ASSERT_TRUE(text.ends_with("}\n"));
  // ordered_json keeps the keys in the order of the file. Plain json sorts them while parsing, so
  // the sorted check below would then pass for a file in any order.
  nlohmann::ordered_json tmpl = nlohmann::ordered_json::parse(text);
  std::vector<std::string> keys;
  for (const auto& [k, v] : tmpl.items()) keys.push_back(k);
  EXPECT_TRUE(std::is_sorted(keys.begin(), keys.end()));
  EXPECT_EQ(tmpl["status"], "pending");
  EXPECT_EQ(tmpl["sourceTemplateStatus"], "incomplete");
  EXPECT_FALSE(tmpl["requiredShapeKey"].get<std::string>().empty());
  EXPECT_FALSE(tmpl["requiredEvidenceSections"].empty());
  EXPECT_EQ(tmpl["captureTask"].begin().key(), "sourceSystem") << "the capture task keeps its field order";
  // targetEvidencePath is the place the evidence will take later,
  // outputs/setup-svc-live-replay/..., and the source mirrors it under captures/. The prefix plus
  // that path must give back the very file just read.
  EXPECT_EQ("captures/" + tmpl["targetEvidencePath"].get<std::string>(), first);
  EXPECT_EQ(project_.Mode(first), 0644u);

  // Every source now exists: the default selection is empty, the present one is up to date.
  r = Execute();
  EXPECT_EQ(r["status"], "nothing_to_write");
  EXPECT_EQ(r["totals"]["plannedFiles"], 0);
  // The filter now selects the templates of the first run. Each counts as planned and also as
  // skipped, because a template that is already current needs no rewrite.
  r = Execute({"--source-status", "present"});
  EXPECT_EQ(r["status"], "nothing_to_write");
  EXPECT_EQ(r["totals"]["refreshedExistingFiles"], 0);
  EXPECT_EQ(r["totals"]["skippedExistingFiles"], r["totals"]["plannedFiles"]);
  EXPECT_EQ(r["totals"]["sourceFilesIncomplete"], r["totals"]["artifactFiles"]);
  EXPECT_EQ(Captures(), written);
}

// Three templates of one run are changed in different ways: one is no longer pending, one spells
// its status "Pending", one is pending but lacks a guide field. A refresh may touch just the
// third, since the other two may hold an operator's work.
TEST_F(LiveReplayCaptureSourceWorkspace, RefreshRewritesOnlyStalePendingTemplates) {
  json r = Execute();
  ASSERT_EQ(r["status"], "applied") << last_;
  const std::string captured = r["sampleFiles"][0];
  const std::string capital = r["sampleFiles"][1];
  const std::string stale = r["sampleFiles"][2];

  // dump() without an indent writes compact text, unlike the spaced template that was read. If the
  // refresh rewrote this file in its own format, the byte comparison below would notice even with
  // equal values.
  json a = json::parse(project_.Read(captured));
  a["status"] = "passed";
  project_.Write(captured, a.dump());
  json b = json::parse(project_.Read(capital));
  b["status"] = "Pending";
  // This file lacks the same guide field as the stale one, so nothing but the capital letter in
  // its status keeps it from being counted and refreshed.
  b.erase("requiredShapeKey");
  project_.Write(capital, b.dump());
  json c = json::parse(project_.Read(stale));
  const std::string fingerprint = c["contractFingerprint"];
  c.erase("requiredShapeKey");
  // The wrong fingerprint must be replaced by the saved one, while operatorNote, a field no
  // template has, must come through the refresh.
  c["contractFingerprint"] = "older";
  c["operatorNote"] = "kept";
  // The closing brace is cut off and three numbers are appended as raw text. Going through json
  // would spoil them before the test starts: 12345678901234567890123 is beyond 64 bits and becomes
  // a rounded double, and -0 becomes 0.
  const std::string stale_prefix = c.dump();
  project_.Write(
      stale, stale_prefix.substr(0, stale_prefix.size() - 1) +
                 R"(,"operatorId":9223372036854775001,"operatorRef":12345678901234567890123,"offset":-0})");
  const std::string captured_bytes = project_.Read(captured);
  const std::string capital_bytes = project_.Read(capital);

  // Only the stale pending template lacks guide fields; the summary offers the refresh.
  livereplay::packet::Packet packet = livereplay::packet::BuildPacket(project_.path());
  livereplay::planning::CaptureSourceSummary s =
      livereplay::planning::CaptureSourceSummaryFor(project_.path(), packet);
  EXPECT_EQ(s.sourceTemplatesMissingGuideFields, 1);
  EXPECT_TRUE(s.captureSourceWorkspaceRefreshCommand.ends_with(
      std::string(" --offset 0 --limit 0 --source-status present --execute --approval ") +
      kCaptureSourceWsPhrase))
      << s.captureSourceWorkspaceRefreshCommand;
  EXPECT_EQ(s.status, "partial");
  // Each source exists by now, so there is nothing for a dry run over missing sources to plan and
  // the command stays empty.
  EXPECT_EQ(s.captureSourceWorkspaceDryRunCommand, "");

  r = Execute({"--source-status", "present"});
  EXPECT_EQ(r["status"], "applied");
  EXPECT_EQ(r["totals"]["refreshedExistingFiles"], 1);
  EXPECT_EQ(project_.Read(captured), captured_bytes);
  EXPECT_EQ(project_.Read(capital), capital_bytes);
  // The exact numbers are looked up in the text, because the json::parse further down would round
  // the largest one and hide a loss made by the refresh.
  const std::string refreshed_text = project_.Read(stale);
  EXPECT_NE(refreshed_text.find("9223372036854775001"), std::string::npos) << "integers stay exact";
  EXPECT_NE(refreshed_text.find("\"operatorRef\": 12345678901234567890123"), std::string::npos)
      << "also beyond 64 bits\n"
      << refreshed_text;
  EXPECT_NE(refreshed_text.find("\"offset\": -0"), std::string::npos) << "-0 stays -0";
  json refreshed = json::parse(refreshed_text);
  EXPECT_EQ(refreshed["contractFingerprint"], fingerprint);
  EXPECT_EQ(refreshed["status"], "pending");
  EXPECT_EQ(refreshed["operatorNote"], "kept");
  EXPECT_FALSE(refreshed["requiredShapeKey"].get<std::string>().empty());
  // A refreshed template must count as current in the next run; otherwise each run would rewrite
  // it again.
  EXPECT_EQ(Execute({"--source-status", "present"})["status"], "nothing_to_write");
}

TEST_F(LiveReplayCaptureSourceWorkspace, PagesSaturateAndFiltersNarrowTheSelection) {
  // n is the full number of cleanup sources. It must exceed 2, so that a limit of 2 really cuts
  // the selection and an offset of 1 leaves more than one file.
  const int64_t n = Workspace({"--artifact-type", "cleanup"})["totals"]["filteredArtifactFiles"];
  ASSERT_GT(n, 2);
  struct Case {
    std::vector<std::string> args;
    int64_t planned;
  };
  // With n = 5 the rows give 0, 4, 4, 0 and 2 planned files. In the third and fourth rows offset
  // plus limit is larger than a 64-bit integer can hold, so the end of the page has to stop at the
  // end of the list instead of wrapping round to a negative number.
  const std::vector<Case> cases = {
      {{"--offset", std::to_string(n + 5), "--limit", "2"}, 0},
      {{"--offset", "1", "--limit", "0"}, n - 1},
      {{"--offset", "1", "--limit", "9223372036854775807"}, n - 1},
      {{"--offset", "9223372036854775807", "--limit", "9223372036854775807"}, 0},
      {{"--limit", "2"}, 2},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args{"--artifact-type", "cleanup"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    json r = Workspace(args);
    SCOPED_TRACE(last_.out.substr(0, 200));
    EXPECT_EQ(r["totals"]["plannedFiles"], c.planned);
    // The default source status stays in force beside an explicit artifact type, and the page is
    // not reported as a filter.
    EXPECT_EQ(r["filters"], json({{"artifactType", "cleanup"}, {"sourceStatus", "missing"}}));
  }
  json r = Workspace({"--artifact-type", "cleanup", "--limit", "1", "--offset", "1"});
  EXPECT_EQ(r["sampleFiles"].size(), 1u);
  EXPECT_NE(r["nextCommands"]["prepareCaptureSources"].get<std::string>().find(
                "--artifact-type cleanup --offset 1 --limit 1 --source-status missing --execute"),
            std::string::npos);
}

// A folder at a source's place ends the run, naming the step that moves it aside (empty or not);
// a link there, wherever it leads, is no source and gives way to the template.
TEST_F(LiveReplayCaptureSourceWorkspace, AWriteFailureIsPrintedAsBlocked) {
  // The path comes from a dry run and is the first planned file, so whatever stands there meets
  // the very first write. That is why writtenFiles must be 0 below.
  const std::string first = Workspace()["sampleFiles"][0];
  for (const bool with_files : {false, true}) {
    SCOPED_TRACE(with_files ? "a folder with files" : "an empty folder");
    project_.MakeDir(first);
    if (with_files) project_.Write(first + "/notes.txt", "kept");
    json r = Execute();
    ASSERT_FALSE(r.is_null()) << last_;
    // A blocked write is a printed result with exit status 0, unlike a refusal, which exits with 1
    // and prints no JSON.
    EXPECT_EQ(last_.status, 0);
    EXPECT_EQ(r["status"], "blocked_capture_source_write");
    ASSERT_EQ(r["blockingIssues"].size(), 1u);
    EXPECT_NE(r["blockingIssues"][0].get<std::string>().find("move it aside (mv " + project_.Path(first) +
                                                             " " + project_.Path(first) + ".aside)"),
              std::string::npos)
        << r["blockingIssues"];
    EXPECT_EQ(r["totals"]["writtenFiles"], 0);
    EXPECT_FALSE(r.contains("warnings"));
    // Captures() counts files and not folders: notes.txt alone gives 1, the empty folder gives 0.
    // One template written after the failure would raise either number.
    EXPECT_EQ(Captures().size(), with_files ? 1u : 0u) << "records after the failure are not touched";
    // This clears the place for the next round and for the link below. The parent folder made by
    // MakeDir stays, and symlink() needs it.
    base::RemoveAll(project_.Path(first));
  }
  // The target does not exist, so a check that follows the link sees nothing there, while one that
  // looks at the entry itself sees a link.
  ASSERT_EQ(::symlink("nowhere.json", project_.Path(first).c_str()), 0);
  json r = Execute();
  EXPECT_EQ(r["status"], "applied") << r["blockingIssues"];
  struct stat st {};
  // lstat() describes the entry itself. stat() would follow a link, so a template written through
  // the link into its target would also look like a regular file.
  ASSERT_EQ(::lstat(project_.Path(first).c_str(), &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
}

TEST(LiveReplayCaptureSourceArgs, RunModeWordsAreRemovedAndOptionsFound) {
  using livereplay::contract::StringList;
  struct Case {
    StringList in, out;
  };
  // --approval takes the next word with it, but " --APPROVAL=X " carries its own value and drops
  // alone; names are matched without regard to case and outer blanks. An --approval at the end has
  // no value to take, and --execute is removed even where the value of --domain would stand.
  const std::vector<Case> cases = {
      {{"--approval", "X", "--limit", "3"}, {"--limit", "3"}},
      {{" --APPROVAL=X ", "--domain", "objects"}, {"--domain", "objects"}},
      {{"--execute", "--dry-run=1", "--limit"}, {"--limit"}},
      {{"--limit", "1", "--approval"}, {"--limit", "1"}},
      {{"--domain", "--execute"}, {"--domain"}},
  };
  for (const Case& c : cases) EXPECT_EQ(livereplay::planning::CollectionArgsFromApplyArgs(c.in), c.out);
  EXPECT_TRUE(livereplay::planning::ArgsContainOption({"x", " --Limit=4"}, "--limit"));
  // The whole name has to match: --limits begins with --limit but is another option.
  EXPECT_FALSE(livereplay::planning::ArgsContainOption({"--limits", "4"}, "--limit"));
}

// Outer blanks are ignored but letter case is not, so " pending " counts and "Pending" does not.
// Both fields are needed, and a value that is not an object is no template rather than an error.
TEST(LiveReplayCaptureSourcePending, StatusAndTemplateStatusCompareExactly) {
  EXPECT_TRUE(livereplay::planning::IsPendingSourceTemplate(
      json{{"status", " pending "}, {"sourceTemplateStatus", "incomplete"}}));
  EXPECT_FALSE(livereplay::planning::IsPendingSourceTemplate(
      json{{"status", "Pending"}, {"sourceTemplateStatus", "incomplete"}}));
  EXPECT_FALSE(livereplay::planning::IsPendingSourceTemplate(json{{"status", "pending"}}));
  EXPECT_FALSE(livereplay::planning::IsPendingSourceTemplate(json::array()));
}

TEST_F(LiveReplayCaptureSourceWorkspace, SummaryOfAnEmptyPacketIsNotAvailable) {
  // A packet with nothing but a manifest path has no sources to report on, which gives
  // "not_available". The built packet further down has sources with no files behind them, which
  // gives "missing".
  livereplay::packet::Packet packet;
  packet.manifestPath = "m.json";
  livereplay::planning::CaptureSourceSummary s =
      livereplay::planning::CaptureSourceSummaryFor(project_.path(), packet);
  EXPECT_EQ(s.status, "not_available");
  EXPECT_EQ(ToJSON(s).size(), 10u) << "no command without sources";

  packet = livereplay::packet::BuildPacket(project_.path());
  s = livereplay::planning::CaptureSourceSummaryFor(project_.path(), packet);
  const std::string p = project_.path();
  EXPECT_EQ(s.status, "missing");
  // mkdir -p comes first because the shell opens the file behind > before it starts vellora, and
  // that fails when the folder is not there.
  EXPECT_EQ(s.missingWorklistCommand,
            "mkdir -p " + p + "/outputs/setup-svc-live-replay && vellora scan vador " + p +
                " setup-svc-live-replay-worklist " + packet.manifestPath +
                " --offset 0 --limit 25 --source-status missing --batch-limit 1 > " + p +
                "/outputs/setup-svc-live-replay/worklist-source-missing-batches-1.json");
  EXPECT_TRUE(s.captureSourceWorkspaceDryRunCommand.ends_with(
      " --offset 0 --limit 0 --source-status missing --dry-run"));
  // Commands that work on existing sources stay empty while none exists; a caller can take an
  // empty string as "nothing to run".
  EXPECT_EQ(s.presentWorklistCommand, "");
  EXPECT_EQ(s.dryRunImportCommand, "");
}

}  // namespace
}  // namespace vellora::test
