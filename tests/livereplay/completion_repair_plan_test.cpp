// The completion audit's failed-evidence summary and repair plan: the parts of a failed-evidence
// line, the queues an issue asks for, the counts (queues count distinct evidence files), the plan's
// groups, commands, script and save command, quoting of hostile project paths and domain names,
// and the save command run through bash and jq against a stand-in audit.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <utility>
#include <vector>

#include "base/files.h"
#include "base/process.h"
#include "jsonx/writer.h"
#include "failed_evidence_count.h"
#include "livereplay/completion/failed_evidence_summary.h"
#include "livereplay/completion/repair_plan.h"
#include "support/golden.h"
#include "support/temp_dir.h"

namespace vellora::test {
namespace {

using livereplay::contract::StringList;
using nlohmann::json;

// Project, manifest and output root are spelled out separately, not joined in code, so the
// expected commands below are fixed text. Changing one means changing the other two, and the
// literal project paths in the expected strings.
constexpr const char* kRepairPlanProject = "/home/dev/shop";
constexpr const char* kRepairPlanManifest = "/home/dev/shop/outputs/setup-svc-live-replay/manifest.json";
// The closing slash matters: file names are appended straight to this constant.
constexpr const char* kRepairPlanOut = "/home/dev/shop/outputs/setup-svc-live-replay/";
// Relative to the project, as the audit lines carry it; the type "setup-svc" comes from the file's
// stem.
constexpr const char* kRepairPlanSetupSvcFile = "outputs/setup-svc-live-replay/objects/create/setup-svc.json";
// Expected word for word after --approval in the import command that runs with --execute; the dry
// run carries no approval.
constexpr const char* kRepairPlanPhrase = "LGRONBT_DWYIE_POL_YOGLUX_JOOLUTFY_QPTVHR_ZFCJAFVP";
// What every save into the sample project's evidence root starts with.
constexpr const char* kRepairPlanMkdir = "mkdir -p /home/dev/shop/outputs/setup-svc-live-replay && ";

// The first ": " ends the domain/operation head. The colon before the file has no space after it,
// so a line built here has one place to split.
std::string RepairPlanNotPassed(const std::string& domain_operation, const std::string& file) {
  return domain_operation + ": evidenceFileStatusNotPassed:" + file;
}

// The queue builder's command that saves a source execution packet, for the sample project.
std::string RepairPlanPacketCommand(const std::string& type, const std::string& section) {
  // The section is only lower-cased, with no hyphens put between its words: "runtimeEffectChecks"
  // becomes "runtimeeffectchecks". The cast to unsigned char keeps std::tolower within its defined
  // range for negative chars.
  std::string slug = section;
  for (char& c : slug) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  // The mkdir prefix has to come first because the shell opens the redirection target before
  // vellora runs, and that fails when the directory does not exist. For setup-svc and
  // tableSnapshots the file is
  // source-capture-execution-packet-repair-setup-svc-tablesnapshots-readiness-incomplete.json.
  return std::string(kRepairPlanMkdir) +
         "vellora scan vador /home/dev/shop setup-svc-live-replay-source-execution-packet " +
         kRepairPlanManifest + " --artifact-type " + type + " --evidence-section " + section +
         " --section-status missing --source-readiness incomplete > " + kRepairPlanOut +
         "source-capture-execution-packet-repair-" + type + "-" + slug + "-readiness-incomplete.json";
}

TEST(LiveReplayCompletionRepairPlan, LineParts) {
  struct Case {
    std::string line, domain, operation, issue, path, type;
  };
  // The expected paths start after the last colon before ".json", are trimmed, and end with that
  // suffix. So "x: y.json: trailing words" gives "y.json", and a drive letter is lost:
  // "c:\ev\Cleanup.json" gives "\ev\Cleanup.json". The type is the file's stem in lower case with
  // "_" turned into "-", as in Setup_Svc to setup-svc.
  const std::vector<Case> cases = {
      {RepairPlanNotPassed("objects/create", kRepairPlanSetupSvcFile), "objects", "create",
       std::string("evidenceFileStatusNotPassed:") + kRepairPlanSetupSvcFile, kRepairPlanSetupSvcFile,
       "setup-svc"},
      // No ": ": the whole trimmed line is the issue; the path part is still found.
      {"  evidenceFileStatusNotPassed:a/Setup_Svc.json \t", "", "",
       "evidenceFileStatusNotPassed:a/Setup_Svc.json", "a/Setup_Svc.json", "setup-svc"},
      {"objects/create:tight", "", "", "objects/create:tight", "", ""},
      // A head without "/" names no domain or operation.
      {"objects: setupSvcEvidenceStatus=failed", "", "", "setupSvcEvidenceStatus=failed", "", ""},
      // Cut at the first ": " and the first "/", each side trimmed; backslash paths too.
      {" objects / create :  runtimeEffectsMissingEvidence: c:\\ev\\Cleanup.json ", "objects", "create",
       "runtimeEffectsMissingEvidence: c:\\ev\\Cleanup.json", "\\ev\\Cleanup.json", "cleanup"},
      {"a/b/c: x: y.json: trailing words", "a", "b/c", "x: y.json: trailing words", "y.json", "y"},
      // ".json" is matched exactly.
      {"objects/create: evidenceFileStatusNotPassed: file.JSON", "objects", "create",
       "evidenceFileStatusNotPassed: file.JSON", "", ""},
      {"objects/: x", "objects", "", "x", "", ""},
      {"", "", "", "", "", ""},
  };
  for (const Case& c : cases) {
    // Path and type are taken from the issue this call returns, not from the raw line, so a wrong
    // split shows up in those two checks as well.
    const auto parts = livereplay::completion::CompletionFailedEvidenceParts(c.line);
    EXPECT_EQ(parts.domain, c.domain) << c.line;
    EXPECT_EQ(parts.operation, c.operation) << c.line;
    EXPECT_EQ(parts.issue, c.issue) << c.line;
    EXPECT_EQ(livereplay::completion::CompletionFailedEvidenceArtifactPath(parts.issue), c.path) << c.line;
    EXPECT_EQ(livereplay::completion::CompletionFailedEvidenceArtifactType(parts.issue), c.type) << c.line;
  }
}

TEST(LiveReplayCompletionRepairPlan, QueueKeysSkipIdentitySections) {
  using Keys = std::vector<std::pair<std::string, std::string>>;
  // Each issue is paired with the (artifact type, evidence section) keys it should ask for. A file
  // that did not pass asks for both setup-svc sections, while a runtime-effects issue asks for
  // runtimeEffectChecks alone. The vectors are compared in order, and tableSnapshots comes first
  // here although the summary later lists it second.
  const std::vector<std::pair<std::string, Keys>> cases = {
      {std::string("evidenceFileStatusNotPassed:") + kRepairPlanSetupSvcFile,
       {{"setup-svc", "tableSnapshots"}, {"setup-svc", "runtimeEffectChecks"}}},
      {"runtimeEffectsMissingEvidence=x: a/metadata_service.json",
       {{"metadata-service", "runtimeEffectChecks"}}},
      {"evidenceFileStatusNotPassed:a/unlisted.json", {}},  // only identity sections
      {"runtimeEffectsMissingEvidence", {}},                // no file
      {"setupSvcEvidenceStatus=failed", {}},
  };
  for (const auto& [issue, keys] : cases)
    EXPECT_EQ(livereplay::completion::CompletionRepairQueueKeys(issue), keys) << issue;
}

TEST(LiveReplayCompletionRepairPlan, SummaryCounts) {
  struct Case {
    std::string name;
    StringList lines;
    json want;  // issueCounts, domainOperationCounts, and each queue as [type, section, count]
  };
  const std::string file = kRepairPlanSetupSvcFile;
  const std::string other = "outputs/setup-svc-live-replay/objects/update/setup-svc.json";
  // Lines and files are counted differently. In "the same file twice" three lines give a total of
  // 3, but each queue stays at 1 because they name one file. In "two files" runtimeEffectChecks
  // reaches 2, while tableSnapshots stays at 1 since the second issue does not ask for it. An
  // issue's name stops at "=" or ":", so "setupSvcEvidenceStatus=failed" and the bare name count
  // together. A line without a domain and operation still enters the total and the issues, which
  // is why the operations there add up to 3 of 4.
  const std::vector<Case> cases = {
      {"none", {}, json::parse(R"({"total":0,"issues":[],"operations":[],"queues":[]})")},
      {"one file",
       {RepairPlanNotPassed("objects/create", file)},
       json::parse(R"({"total":1,"issues":[["evidenceFileStatusNotPassed",1]],
         "operations":[["objects","create",1]],
         "queues":[["setup-svc","runtimeEffectChecks",1],["setup-svc","tableSnapshots",1]]})")},
      {"the same file twice",
       {RepairPlanNotPassed("objects/create", file), RepairPlanNotPassed("objects/create", file),
        "objects/create: runtimeEffectsMissingEvidence=x:" + file},
       json::parse(
           R"({"total":3,"issues":[["evidenceFileStatusNotPassed",2],["runtimeEffectsMissingEvidence",1]],
         "operations":[["objects","create",3]],
         "queues":[["setup-svc","runtimeEffectChecks",1],["setup-svc","tableSnapshots",1]]})")},
      {"two files",
       {RepairPlanNotPassed("objects/create", file),
        "objects/update: runtimeEffectsMissingEvidence:" + other},
       json::parse(
           R"({"total":2,"issues":[["evidenceFileStatusNotPassed",1],["runtimeEffectsMissingEvidence",1]],
         "operations":[["objects","create",1],["objects","update",1]],
         "queues":[["setup-svc","runtimeEffectChecks",2],["setup-svc","tableSnapshots",1]]})")},
      {"status fields and lines without a pair",
       {"objects/create: setupSvcEvidenceStatus=failed", "objects/create: setupSvcEvidenceStatus",
        "setupSvcEvidenceStatus=failed", "views/list: noPath.json5"},
       json::parse(R"({"total":4,"issues":[["setupSvcEvidenceStatus",3],["noPath.json5",1]],
         "operations":[["objects","create",2],["views","list",1]],"queues":[]})")},
      {"operations by count, then domain, then operation",
       {"b/x: i", "a/y: i", "b/x: i", "a/x: i", "A/z: i"},
       json::parse(R"({"total":5,"issues":[["i",5]],
         "operations":[["b","x",2],["A","z",1],["a","x",1],["a","y",1]],"queues":[]})")},
      // Names are ordered by their first bytes ahead of the sort: beyond those, and shorter.
      {"operations alike in their first sixteen bytes, and one that starts another",
       {"d/operation-prefix-0123-b: i", "d/operation-prefix-0123-a: i", "d/operation-prefix-0123: i",
        "d/operation-prefix: i", "c/z: i", "c/z: j"},
       json::parse(R"({"total":6,"issues":[["i",5],["j",1]],
         "operations":[["c","z",2],["d","operation-prefix",1],["d","operation-prefix-0123",1],
           ["d","operation-prefix-0123-a",1],["d","operation-prefix-0123-b",1]],"queues":[]})")},
  };
  for (const Case& c : cases) {
    // Project and manifest do not affect the counts compared here; the summary needs them for the
    // commands its queues carry.
    const auto s = FailedEvidenceCount(c.lines).Summary(kRepairPlanProject, kRepairPlanManifest);
    // The lists must start as arrays. An empty result then equals the expected [] and not null,
    // and push_back adds a row such as ["i",5]; on a JSON object the same two-element call would
    // insert a key instead.
    json got = {{"total", s.total},
                {"issues", json::array()},
                {"operations", json::array()},
                {"queues", json::array()}};
    for (const auto& i : s.issueCounts) got["issues"].push_back({i.name, i.count});
    for (const auto& o : s.domainOperationCounts)
      got["operations"].push_back({o.domain, o.operation, o.count});
    for (const auto& q : s.repairQueues)
      got["queues"].push_back({q.artifactType, q.evidenceSection, q.count});
    EXPECT_EQ(got, c.want) << c.name;
    // The count is a field of its own beside the list, so it is checked against the list's size
    // for each case.
    EXPECT_EQ(s.repairQueueCount, static_cast<int64_t>(s.repairQueues.size())) << c.name;
  }
  // Empty lists are left out; the counts are always there.
  EXPECT_EQ(jsonx::Marshal(ToJSON(FailedEvidenceCount(StringList{}).Summary("p", "m"))),
            R"({"total":0,"repairQueueCount":0})");
}

TEST(LiveReplayCompletionRepairPlan, WholeAuditPlan) {
  // The first line yields two setup-svc queues, the second yields none, and the third yields the
  // readbackTables queue: three queues from three lines, but not one for each line.
  const StringList lines = {RepairPlanNotPassed("objects/create", kRepairPlanSetupSvcFile),
                            "objects/create: setupSvcEvidenceStatus=failed",
                            "views/list: queryReadbackMissingRowEvidence=t1: a/query-readback.json"};
  const FailedEvidenceCount failed(lines);
  const auto summary = failed.Summary(kRepairPlanProject, kRepairPlanManifest);
  // The empty name asks for the whole audit's plan. The queues are passed in from the summary, so
  // the summary has to be made first; the plan's commands come from those queues, while its
  // per-operation figures come from the counted lines.
  const auto plan = failed.Plan(kRepairPlanProject, kRepairPlanManifest, "", summary.repairQueues);
  // Commands follow queue order, which on equal counts is by type and then section. query-readback
  // therefore leads, although its line comes last in the input.
  const StringList next = {RepairPlanPacketCommand("query-readback", "readbackTables"),
                           RepairPlanPacketCommand("setup-svc", "runtimeEffectChecks"),
                           RepairPlanPacketCommand("setup-svc", "tableSnapshots")};
  EXPECT_EQ(plan.repairQueueCount, 3);
  // Totals are summed over the queues and not made distinct across them: the setup-svc file counts
  // once in each of its two queues, so two named files give 3.
  EXPECT_EQ(plan.totalSourceFiles, 3);
  EXPECT_EQ(plan.totalTargetFiles, 3);
  EXPECT_EQ(plan.primarySourceSystem, "query-readback");
  EXPECT_EQ(plan.primaryEvidenceSection, "readbackTables");
  EXPECT_EQ(plan.primaryCommand, next[0]);
  EXPECT_EQ(plan.nextRepairCommands, next);
  // Each command ends with a newline, the last one too. With set -euo pipefail the script stops at
  // the first command that fails, so later packets are not saved after an error.
  EXPECT_EQ(plan.nextRepairScript,
            "#!/usr/bin/env bash\nset -euo pipefail\n\n" + next[0] + "\n" + next[1] + "\n" + next[2] + "\n");
  EXPECT_EQ(plan.nextRepairScriptPath, std::string(kRepairPlanOut) + "repair-plan-next-repair-commands.sh");
  // The save command runs the audit again and extracts the script from its JSON output. In jq, "//
  // empty" prints nothing when the field is absent or null, where -r alone would write the word
  // "null" into the script.
  EXPECT_EQ(plan.saveNextRepairScript,
            std::string(kRepairPlanMkdir) + "vellora scan vador /home/dev/shop setup-svc-live-replay-completion-audit " +
                kRepairPlanManifest + " | jq -r '.repairPlan.nextRepairScript // empty' > " + kRepairPlanOut +
                "repair-plan-next-repair-commands.sh && chmod +x " + kRepairPlanOut +
                "repair-plan-next-repair-commands.sh");
  // One file links three of the commands below: the worklist command writes it, and both import
  // commands read it through "@". The name must be the same in all three.
  const std::string w =
      std::string(kRepairPlanOut) + "worklist-readiness-complete-batch-0-offset-0-limit-0.json";
  // The order is part of the contract: validate the completed sources, save the worklist, try the
  // import as a dry run, execute it, try the manifest sync, then audit again. The worklist has to
  // be saved before either import can read it.
  EXPECT_EQ(
      plan.postRepairCommands,
      (StringList{
          std::string("vellora scan vador /home/dev/shop setup-svc-live-replay-source-validate ") +
              kRepairPlanManifest + " --source-readiness complete",
          std::string(kRepairPlanMkdir) + "vellora scan vador /home/dev/shop setup-svc-live-replay-worklist " +
              kRepairPlanManifest + " --offset 0 --limit 0 --source-readiness complete --batch-index 0 > " +
              w,
          "vellora apply vador /home/dev/shop setup-svc-live-replay-evidence-import @" + w + " --dry-run",
          "vellora apply vador /home/dev/shop setup-svc-live-replay-evidence-import @" + w +
              " --execute --approval " + kRepairPlanPhrase,
          std::string("vellora apply vador /home/dev/shop setup-svc-live-replay-manifest-sync ") +
              kRepairPlanManifest + " --dry-run",
          std::string("vellora scan vador /home/dev/shop setup-svc-live-replay-completion-audit ") +
              kRepairPlanManifest}));
  // ASSERT and not EXPECT, because the next lines index into the vector and would read past its
  // end if it were shorter.
  ASSERT_EQ(plan.groups.size(), 3u);
  EXPECT_EQ(plan.groups[1].sourceSystem, "setup-svc");
  EXPECT_EQ(plan.groups[1].evidenceSection, "runtimeEffectChecks");
  EXPECT_EQ(plan.groups[1].saveSourceExecutionPacketCommand, next[1]);
  ASSERT_EQ(plan.domainOperations.size(), 2u);
  EXPECT_EQ(plan.domainOperations[0].domain, "objects");
  // The count is 2 because the status-only line belongs to objects/create as well, even though it
  // adds nothing to that operation's queues.
  EXPECT_EQ(plan.domainOperations[0].failedEvidenceCount, 2);
  // The primary queue is the first of the operation's list, written as type/section.
  EXPECT_EQ(plan.domainOperations[0].primaryRepairQueue, "setup-svc/runtimeEffectChecks");
  EXPECT_EQ(plan.domainOperations[0].repairQueues,
            (StringList{"setup-svc/runtimeEffectChecks", "setup-svc/tableSnapshots"}));
  EXPECT_EQ(plan.domainOperations[1].primaryRepairQueue, "query-readback/readbackTables");

  // The printed form: the writer's escapes for ">" and "&&", every key in its place.
  ExpectGolden(jsonx::Marshal(ToJSON(plan), jsonx::kIndented),
               "tests/livereplay/testdata/completion_repair_plan_audit.json");
}

TEST(LiveReplayCompletionRepairPlan, PlansWithoutCommands) {
  // Status fields only: counted, but no queue, command, script or post-repair command.
  const StringList lines = {"objects/create: setupSvcEvidenceStatus=failed"};
  // With no queues passed in, the plan still reports the failing operation, but its empty lists
  // and strings are left out of the JSON. The zero counts stay.
  auto plan = FailedEvidenceCount(lines).Plan(kRepairPlanProject, kRepairPlanManifest, "objects", {});
  EXPECT_EQ(jsonx::Marshal(ToJSON(plan)),
            R"({"repairQueueCount":0,"totalSourceFiles":0,"totalTargetFiles":0,)"
            R"("domainOperations":[{"domain":"objects","operation":"create","failedEvidenceCount":1}]})");
  plan = FailedEvidenceCount(StringList{}).Plan(kRepairPlanProject, kRepairPlanManifest, "", {});
  EXPECT_EQ(jsonx::Marshal(ToJSON(plan)),
            R"({"repairQueueCount":0,"totalSourceFiles":0,"totalTargetFiles":0})");

  // Queues whose commands are all blank still make groups and set the primary queue, but no
  // next commands; a repeated command is listed once.
  livereplay::import::EvidenceImportRepairQueue bare;
  // The blanks are deliberate: the group's sourceSystem is expected trimmed, while its
  // artifactType keeps the text as given.
  bare.artifactType = " cleanup ";
  bare.evidenceSection = "residualCounters";
  bare.count = 2;
  bare.sourceFiles = 3;
  bare.targetFiles = 4;
  livereplay::import::EvidenceImportRepairQueue worklist_only = bare;
  worklist_only.worklistCommand = "  run worklist  ";
  livereplay::import::EvidenceImportRepairQueue checklist = bare;
  // The text "<nil>" is treated like a blank command. It must not reach the script, so "run
  // checklist" is expected from this queue instead.
  checklist.saveWorklistCommand = "<nil>";
  checklist.sourceChecklistCommand = "run checklist";
  checklist.worklistCommand = "run worklist";
  // The first queue has no command, and the last repeats the second. All four still form groups
  // and add to the totals, 4 x 3 = 12 source files and 4 x 4 = 16 target files, but only two
  // commands remain.
  plan = FailedEvidenceCount(StringList{}).Plan("p", "m", "", {bare, worklist_only, checklist, worklist_only});
  EXPECT_EQ(plan.repairQueueCount, 4);
  EXPECT_EQ(plan.totalSourceFiles, 12);
  EXPECT_EQ(plan.totalTargetFiles, 16);
  EXPECT_EQ(plan.groups[0].sourceSystem, "cleanup");
  EXPECT_EQ(plan.groups[0].artifactType, " cleanup ");
  EXPECT_EQ(plan.primarySourceSystem, "cleanup");
  // The first usable command, trimmed, and it comes from the second queue because the first has
  // none to offer.
  EXPECT_EQ(plan.primaryCommand, "run worklist");
  EXPECT_EQ(plan.nextRepairCommands, (StringList{"run worklist", "run checklist"}));
  EXPECT_EQ(plan.nextRepairScript, "#!/usr/bin/env bash\nset -euo pipefail\n\nrun worklist\nrun checklist\n");
  EXPECT_EQ(plan.postRepairCommands.size(), 6u);
  // Commands that are all blank give an empty script and not a bare header, so there is nothing to
  // save or run.
  EXPECT_EQ(livereplay::completion::CompletionRepairPlanScript({" ", ""}), "");
}

// A queue of normalized diffs gives no repair command (no capture source is laid out for a diff,
// so its packet would be empty); the import of changed sources leads the plan, also one that had
// no command of its own.
TEST(LiveReplayCompletionRepairPlan, DiffQueuesGiveNoCommandAndChangedSourcesLead) {
  livereplay::import::EvidenceImportRepairQueue diff;
  diff.artifactType = "normalized-diff";
  diff.evidenceSection = "diffSummary";
  diff.saveSourceExecutionPacketCommand = "save diff sources";
  // Copied from the diff queue with the section left at diffSummary. The two queues thus differ in
  // type and command text only, which shows that the artifact type decides whether a command is
  // dropped.
  livereplay::import::EvidenceImportRepairQueue setup = diff;
  setup.artifactType = "setup-svc";
  setup.saveSourceExecutionPacketCommand = "save setup-svc sources";
  auto plan = FailedEvidenceCount(StringList{}).Plan("p", "m", "", {diff, setup});
  // Dropping the command does not drop the queue: the diff keeps its group.
  EXPECT_EQ(plan.groups.size(), 2u);
  EXPECT_EQ(plan.primaryCommand, "save setup-svc sources");
  EXPECT_EQ(plan.nextRepairCommands, (StringList{"save setup-svc sources"}));

  const StringList imports = {"import dry run", "import"};
  // Changes the finished plan in place. The imports go ahead of the existing commands in the order
  // given, so the dry run comes first, and the primary command and the script have to be rebuilt
  // to match.
  livereplay::completion::CompletionRepairPlanLead(plan, "p", "m", "", "setup-svc", imports);
  EXPECT_EQ(plan.primaryCommand, "import dry run");
  EXPECT_EQ(plan.primarySourceSystem, "setup-svc");
  EXPECT_EQ(plan.nextRepairCommands, (StringList{"import dry run", "import", "save setup-svc sources"}));
  EXPECT_EQ(plan.nextRepairScript,
            "#!/usr/bin/env bash\nset -euo pipefail\n\nimport dry run\nimport\nsave setup-svc sources\n");

  auto only_diffs = FailedEvidenceCount(StringList{}).Plan("p", "m", "", {diff});
  EXPECT_TRUE(only_diffs.nextRepairCommands.empty());
  // Without next commands there is no script, so no command to save one is offered either.
  EXPECT_TRUE(only_diffs.saveNextRepairScript.empty());
  // Leading a plan that had no commands must also fill in what was left out: the post-repair
  // commands and the save command, not just the command list.
  livereplay::completion::CompletionRepairPlanLead(only_diffs, "p", "m", "", "setup-svc", imports);
  EXPECT_EQ(only_diffs.nextRepairCommands, imports);
  EXPECT_EQ(only_diffs.postRepairCommands.size(), 6u);
  EXPECT_FALSE(only_diffs.saveNextRepairScript.empty());
}

TEST(LiveReplayCompletionRepairPlan, HostileProjectAndDomainAreQuoted) {
  const std::string project = "/home/dev/my shop's $HOME";
  // Inside single quotes the shell expands nothing, so "$HOME" stays as text. An apostrophe cannot
  // appear there, so the quoted word is closed, an escaped apostrophe is added, and the word is
  // opened again: shop'\''s.
  const std::string p = "'/home/dev/my shop'\\''s $HOME'";
  const std::string m = "'/home/dev/my shop'\\''s $HOME/outputs/setup-svc-live-replay/manifest.json'";
  // The leading space tells the two uses of the domain apart: --domain gets the trimmed name,
  // while the jq comparison must keep the space to match the audit's own value.
  const std::string domain = " Ob'j \"x\" $(id)";
  const std::string d = "'Ob'\\''j \"x\" $(id)'";
  const std::string root = "'/home/dev/my shop'\\''s $HOME/outputs/setup-svc-live-replay'";
  // For the file name the domain is lower-cased, each run of other characters becomes one hyphen,
  // and none is left at the ends: Ob'j "x" $(id) gives ob-j-x-id.
  const std::string script =
      "'/home/dev/my shop'\\''s $HOME/outputs/setup-svc-live-replay/"
      "repair-plan-ob-j-x-id-next-repair-commands.sh'";
  // The path is returned unquoted, because it is also used directly as a file name. Quoting
  // happens once, when a command is built from it.
  EXPECT_EQ(livereplay::completion::CompletionRepairPlanScriptPath(project, domain),
            "/home/dev/my shop's "
            "$HOME/outputs/setup-svc-live-replay/repair-plan-ob-j-x-id-next-repair-commands.sh");
  // The jq literal keeps the domain untrimmed; the whole filter is one single-quoted word.
  EXPECT_EQ(livereplay::completion::CompletionRepairPlanSaveScriptCommand(
                project, project + "/outputs/setup-svc-live-replay/manifest.json", domain,
                livereplay::completion::CompletionRepairPlanScriptPath(project, domain)),
            "mkdir -p " + root + " && vellora scan vador " + p + " setup-svc-live-replay-completion-audit " + m +
                " | jq -r '.domains[] | select(.domain==\" Ob'\\''j \\\"x\\\" $(id)\") | "
                ".repairPlan.nextRepairScript // empty' > " +
                script + " && chmod +x " + script);
  const std::string w =
      "'/home/dev/my shop'\\''s $HOME/outputs/setup-svc-live-replay/"
      "worklist-readiness-complete-batch-0-offset-0-limit-0.json'";
  // Only the validate and worklist commands carry --domain. The imports are limited by the
  // worklist they read, and the sync and the final audit cover the whole manifest. The "@" stands
  // outside the quotes, but the shell joins it with the quoted path into one argument.
  EXPECT_EQ(livereplay::completion::CompletionRepairPlanPostCommands(
                project, project + "/outputs/setup-svc-live-replay/manifest.json", domain),
            (StringList{
                "vellora scan vador " + p + " setup-svc-live-replay-source-validate " + m + " --domain " + d +
                    " --source-readiness complete",
                "mkdir -p " + root + " && vellora scan vador " + p + " setup-svc-live-replay-worklist " + m +
                    " --domain " + d + " --offset 0 --limit 0 --source-readiness complete --batch-index 0 > " + w,
                "vellora apply vador " + p + " setup-svc-live-replay-evidence-import @" + w + " --dry-run",
                "vellora apply vador " + p + " setup-svc-live-replay-evidence-import @" + w +
                    " --execute --approval " + kRepairPlanPhrase,
                "vellora apply vador " + p + " setup-svc-live-replay-manifest-sync " + m + " --dry-run",
                "vellora scan vador " + p + " setup-svc-live-replay-completion-audit " + m,
            }));
  // A blank domain is the whole audit's plan.
  EXPECT_EQ(livereplay::completion::CompletionRepairPlanScriptPath("p", " \t"),
            "p/outputs/setup-svc-live-replay/repair-plan-next-repair-commands.sh");
}

// Runs the plan's save command with bash, a stand-in `vellora` on PATH printing `audit` and noting
// its arguments; the saved script and the arguments. bash and jq must be installed (scripts/bootstrap
// installs them): the saved scripts need both.
class LiveReplayCompletionRepairPlanSave : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* tool : {"bash", "jq"}) {
      try {
        // LookPath reports a tool it cannot find by throwing. FAIL then ends SetUp with a fatal
        // failure, and gtest does not run the test body, so the cause shows instead of a later
        // shell error.
        base::LookPath(tool);
      } catch (const Error&) {
        FAIL() << tool << " missing: run scripts/bootstrap";
      }
    }
  }

  base::ProcessResult RunSave(const std::string& command, const json& audit) {
    const std::string bin = dir_.path() + "/bin";
    base::MakeDirs(bin);
    base::WriteFile(dir_.path() + "/audit.json", jsonx::Marshal(audit, jsonx::kIndented));
    // Writes one argument to a line, so an argument split by bad quoting would show as extra
    // lines, then prints the audit for jq to read. Its two paths come from the environment, so
    // they need no quoting in the script text. Mode 0755 is required for bash to run it by name.
    base::WriteFile(
        bin + "/vellora",
        "#!/usr/bin/env bash\nprintf '%s\\n' \"$@\" > \"$REPAIR_PLAN_ARGS\"\ncat \"$REPAIR_PLAN_AUDIT\"\n",
        0755);
    const char* path = std::getenv("PATH");
    base::ProcessOptions options;
    options.argv = {"bash", "-c", command};
    options.dir = dir_.path();
    options.env = {{"PATH", bin + ":" + (path ? path : "/usr/bin:/bin")},
                   {"REPAIR_PLAN_ARGS", dir_.path() + "/args.txt"},
                   {"REPAIR_PLAN_AUDIT", dir_.path() + "/audit.json"}};
    // Bounds the run, so a command that hangs fails the test instead of blocking the suite.
    options.timeout = std::chrono::seconds(20);
    return base::RunProcess(options);
  }

  TempDir dir_;
};

TEST_F(LiveReplayCompletionRepairPlanSave, SavedScriptHoldsTheNextRepairCommands) {
  // A real directory with a space, an apostrophe and a dollar sign in its name, so bash itself
  // checks the quoting that the test above compares as text.
  const std::string project = dir_.path() + "/my shop's $HOME";
  const std::string manifest = project + "/outputs/setup-svc-live-replay/manifest.json";
  const std::string domain = "Ob'j \"x\" $(id)";
  const std::string file = "outputs/setup-svc-live-replay/objects/create/setup-svc.json";
  const StringList lines = {"Ob'j \"x\" $(id)/create: evidenceFileStatusNotPassed:" + file};
  const FailedEvidenceCount failed(lines);
  const auto summary = failed.Summary(project, manifest);
  // The empty name covers the filter for the whole audit, the second name the filter that selects
  // one domain.
  for (const std::string& name : {std::string(), domain}) {
    SCOPED_TRACE(name);
    const auto plan = failed.Plan(project, manifest, name, summary.repairQueues);
    // The file that did not pass asks for two setup-svc sections, hence two commands. The
    // assertion also guards the indexing further down.
    ASSERT_EQ(plan.nextRepairCommands.size(), 2u);
    base::MakeDirs(project + "/outputs/setup-svc-live-replay");
    // Each place a wrong filter might read holds a decoy script. Only the place this round's plan
    // belongs to is overwritten below, so reading elsewhere saves a "wrong ..." text and fails the
    // comparison.
    nlohmann::ordered_json audit = {{"repairPlan", {{"nextRepairScript", "wrong plan"}}}};
    nlohmann::ordered_json domains = json::array();
    domains.push_back({{"domain", "other"}, {"repairPlan", {{"nextRepairScript", "wrong domain"}}}});
    // Placed second so that the filter has to select by name and cannot succeed by taking the
    // first domain.
    domains.push_back({{"domain", domain}, {"repairPlan", {{"nextRepairScript", "wrong plan"}}}});
    if (name.empty()) {
      audit["repairPlan"] = ToJSON(plan);
    } else {
      domains[1]["repairPlan"] = ToJSON(plan);
    }
    audit["domains"] = domains;
    const base::ProcessResult run = RunSave(plan.saveNextRepairScript, json(audit));
    ASSERT_TRUE(run.Success()) << run.StatusText() << run.out << run.err;
    EXPECT_EQ(base::ReadFile(dir_.path() + "/args.txt"),
              "scan\nvador\n" + project + "\nsetup-svc-live-replay-completion-audit\n" + manifest + "\n");
    const std::string saved = base::ReadFile(plan.nextRepairScriptPath);
    EXPECT_EQ(saved, plan.nextRepairScript + "\n");  // jq -r ends its output with a newline
    // Two newlines end the file: the script's own after its last command, and the one jq adds.
    EXPECT_EQ(saved, "#!/usr/bin/env bash\nset -euo pipefail\n\n" + plan.nextRepairCommands[0] + "\n" +
                         plan.nextRepairCommands[1] + "\n\n");
    // The writer escapes ">" in the audit's JSON, and jq decodes it again; if the escape survived,
    // the saved commands would not redirect their output.
    EXPECT_NE(saved.find(" > "), std::string::npos);  // the redirection arrives unescaped
    // Masks out all but the owner's execute bit, which the chmod +x at the end of the save command
    // must have set.
    EXPECT_TRUE((std::filesystem::status(plan.nextRepairScriptPath).permissions() &
                 std::filesystem::perms::owner_exec) != std::filesystem::perms::none);
  }
}

}  // namespace
}  // namespace vellora::test
