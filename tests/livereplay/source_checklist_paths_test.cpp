// The pure paths and commands of the source execution packet: capture batch and script paths,
// the packet command and its save commands.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "livereplay/planning/source_paths.h"

namespace vellora::test {
namespace {

using livereplay::planning::GapOptions;

// This is a plain pointer, so one operand of each + must be a std::string. Adding a literal to it
// directly would not compile.
constexpr const char* kSourcePathsOut = "p/outputs/setup-svc-live-replay/";

TEST(LiveReplaySourceChecklistPaths, CaptureBatchPathsAndSaveCommands) {
  struct Row {
    std::string type, mode, readiness, name;
  };
  // Types are lowercased with hyphens ("Query_Readback" gives "query-readback"), while modes are
  // lowercased with underscores between words. Readiness is trimmed. A mode of " " or "--" leaves
  // no usable characters and adds no segment, whereas an empty type or readiness is written as
  // "all".
  for (const Row& row : std::vector<Row>{
           {"setup-svc", "Manual or scripted snapshot capture", " incomplete ",
            "setup-svc-manual_or_scripted_snapshot_capture-source-capture-batch-readiness-incomplete.json"},
           {"setup-svc", "vador_plan_apply_snapshot_capture", "complete",
            "setup-svc-vador_plan_apply_snapshot_capture-source-capture-batch-readiness-complete.json"},
           {"Query_Readback", " ", "complete", "query-readback-source-capture-batch-readiness-complete.json"},
           {"", "--", "", "all-source-capture-batch-readiness-all.json"},
           // Values that would lead the name out of the folder become plain name parts.
           {"../../etc/x", "", "../y", "etc-x-source-capture-batch-readiness-y.json"},
       }) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(livereplay::planning::SourceExecutionBatchPathForMode("p", row.type, row.mode, row.readiness),
              std::string(kSourcePathsOut) + "capture-batches/" + row.name);
  }
  // The command normalises the type to "setup-svc" but only trims the mode, keeping its space and
  // quoting it. The file name would instead turn that space into an underscore.
  EXPECT_EQ(livereplay::planning::SourceExecutionSaveBatchCommandForMode(
                "my p", "m.json", "setup_svc", " manual capture ", "incomplete", "b.json"),
            "vellora scan vador 'my p' setup-svc-live-replay-source-execution-packet m.json --artifact-type "
            "setup-svc "
            "--capture-mode 'manual capture' --source-readiness incomplete > b.json");
  // Unquoted, the semicolon in "x;y" would end the shell command early. An empty mode drops its
  // flag altogether.
  EXPECT_EQ(livereplay::planning::SourceExecutionSaveBatchCommandForMode("p", "m.json", "x;y", "", "complete",
                                                                         "b c.json"),
            "vellora scan vador p setup-svc-live-replay-source-execution-packet m.json --artifact-type 'x;y' "
            "--source-readiness complete > 'b c.json'");
}

TEST(LiveReplaySourceChecklistPaths, ScriptPacketAndRunbookPaths) {
  // Both expected names are held without an extension, because the script, packet and runbook
  // paths share one base and differ only in their ending.
  struct Row {
    std::string name;
    GapOptions options;
    std::string script, import;
  };
  // Each row starts from default options and changes only what its lambda sets, so the expected
  // name shows the effect of those fields alone.
  auto with = [](auto set) {
    GapOptions o;
    set(o);
    return o;
  };
  for (const Row& row : std::vector<Row>{
           {"defaults",
            {},
            "source-capture-execution-packet",
            "source-capture-import-batches-readiness-complete"},
           {"type and offset", with([](auto& o) {
              // Only the offset changes from its default here, yet both offset and limit appear in
              // the name. The next row shows the same for a changed limit, while the defaults row
              // has neither.
              o.artifactType = "metadata-service";
              o.offset = 25;
            }),
            "source-capture-execution-packet-metadata-service-offset-25-limit-25",
            "source-capture-import-batches-metadata-service-readiness-complete-offset-25-limit-25"},
           {"limit 10", with([](auto& o) { o.limit = 10; }),
            "source-capture-execution-packet-offset-0-limit-10",
            "source-capture-import-batches-readiness-complete-offset-0-limit-10"},
           {"every segment", with([](auto& o) {
              // Domain and capture mode are set but do not appear in either expected name, so
              // options that differ only in these two share a path.
              o.domain = "objects";
              o.captureMode = "m";
              o.evidenceSection = "Readback Tables";
              o.sectionStatus = "missing";
              o.sourceStatus = "present";
              // The import name says "readiness-complete" even though the options ask for
              // "incomplete"; only the packet names follow this value.
              o.sourceReadiness = "incomplete";
              // A zero limit is written as "limit-0" and is not replaced by the default of 25.
              o.limit = 0;
            }),
            "source-capture-execution-packet-readback-tables-section-missing-source-present-readiness-"
            "incomplete-"
            "offset-0-limit-0",
            "source-capture-import-batches-readback-tables-section-missing-source-present-readiness-complete-"
            "offset-0-limit-0"},
       }) {
    // A failure message will name the row, which the shared assertions could not tell apart by
    // themselves.
    SCOPED_TRACE(row.name);
    const std::string base = kSourcePathsOut + row.script;
    EXPECT_EQ(livereplay::planning::SourceExecutionScriptSuggestedPath("p", row.options), base + ".sh");
    EXPECT_EQ(livereplay::planning::SourceExecutionImportScriptSuggestedPath("p", row.options),
              kSourcePathsOut + row.import + ".sh");
    EXPECT_EQ(livereplay::planning::SourceExecutionPacketSuggestedPath("p", row.options), base + ".json");
    // The runbook adds "-runbook" before its extension, which keeps it distinct from the packet
    // and script with the same base.
    EXPECT_EQ(livereplay::planning::SourceExecutionRunbookMarkdownSuggestedPath("p", row.options),
              base + "-runbook.md");
  }
  // Only a dot after the last slash or backslash starts an extension, so "a.d/b" gains ".json"
  // instead of being cut at the folder's dot. With several dots only the last part is replaced:
  // "b.x.sh" becomes "b.x.json".
  for (const auto& [in, want] : std::vector<std::pair<std::string, std::string>>{{"a/b.sh", "a/b.json"},
                                                                                 {"a.d/b", "a.d/b.json"},
                                                                                 {"a.d\\b", "a.d\\b.json"},
                                                                                 {"b.x.sh", "b.x.json"}}) {
    EXPECT_EQ(livereplay::planning::ReplaceExtension(in, ".json"), want) << in;
  }
}

TEST(LiveReplaySourceChecklistPaths, PacketCommandAndSaveCommands) {
  GapOptions o;
  o.domain = "objects";
  o.sourceSystem = "a b";
  o.sourceStatus = "present";
  o.sourceReadiness = "complete";
  // The batch index does not reach the packet command expected below. The domain does, although
  // the suggested paths leave it out.
  o.batchIndex = 2;
  // The save commands below must start with exactly this text, so that what they store comes from
  // a packet with the same filters.
  const std::string packet =
      "vellora scan vador 'my p' setup-svc-live-replay-source-execution-packet 'm j.json' --domain objects "
      "--source-system 'a b' --source-status present --source-readiness complete";
  EXPECT_EQ(livereplay::planning::SourceExecutionCommand("my p", "m j.json", o), packet);
  EXPECT_EQ(livereplay::planning::SourceExecutionSaveBatchScriptCommand("my p", "m j.json", "s 1.sh", o),
            packet + " | jq -r '.batchSaveScript // empty' > 's 1.sh' && chmod +x 's 1.sh'");
  // The same packet is piped through jq, but another field is read: importBatchSaveScript here,
  // batchSaveScript above.
  EXPECT_EQ(livereplay::planning::SourceExecutionSaveImportBatchScriptCommand("my p", "m j.json", "i.sh", o),
            packet + " | jq -r '.importBatchSaveScript // empty' > i.sh && chmod +x i.sh");
  // The runbook is text to read, not to run, so no chmod follows.
  EXPECT_EQ(livereplay::planning::SourceExecutionSaveRunbookMarkdownCommand("my p", "m j.json", "r.md", o),
            packet + " | jq -r '.runbookMarkdown // empty' > r.md");
  // A blank output path would leave the redirect without a target, so each save command comes back
  // empty. Spaces alone count as blank.
  for (const char* blank : {"", "  "}) {
    EXPECT_EQ(livereplay::planning::SourceExecutionSaveBatchScriptCommand("p", "m", blank, o), "");
    EXPECT_EQ(livereplay::planning::SourceExecutionSaveImportBatchScriptCommand("p", "m", blank, o), "");
    EXPECT_EQ(livereplay::planning::SourceExecutionSaveRunbookMarkdownCommand("p", "m", blank, o), "");
  }
  // Default options add no flags at all, not even the offset and limit that the checklist command
  // prints.
  EXPECT_EQ(livereplay::planning::SourceExecutionCommand("p", "m", {}),
            "vellora scan vador p setup-svc-live-replay-source-execution-packet m");
}

}  // namespace
}  // namespace vellora::test
