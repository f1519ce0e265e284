// The evidence-import stage (`vellora apply vador [project] setup-svc-live-replay-evidence-import
// <@packet.json|packetJson> [--dry-run|--execute --approval <phrase>]`): checks every artifact an
// import packet names (inline, or in a source file inside the project) against the contract and
// the strict verifier and, when executing with the phrase and nothing blocks, writes the accepted
// artifacts into the project's evidence tree. It never rewrites the manifest, calls a service or
// runs anything. Worklists, source checklists and source execution packets are packets as they are.
#pragma once

#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "livereplay/contract/apply_head.h"
#include "livereplay/contract/safe_writer.h"
#include "livereplay/import/items.h"
#include "livereplay/import/repair_summary.h"

namespace vellora::livereplay::import {

struct EvidenceImportTotals {
  int64_t artifacts = 0;
  int64_t passed = 0;
  int64_t failed = 0;
  int64_t skippedDuplicateRecords = 0;
  int64_t writtenFiles = 0;
};

// The five fixed commands, then the packet's four hints (each left out when empty).
struct EvidenceImportCommands {
  std::string importEvidence;
  std::string syncManifest;
  std::string verifyEvidence;
  std::string worklist;
  std::string completionAudit;
  std::string suggestedWorklistPath;
  std::string saveCurrentWorklist;
  std::string dryRunCurrentImport;
  std::string executeCurrentImport;
};

// status: "dry_run_ready", "blocked", "applied" or "blocked_artifact_write".
struct EvidenceImportApplyResult : contract::ApplyHead {
  EvidenceImportTotals totals;
  int64_t artifactCount = 0;
  int64_t passedArtifacts = 0;
  int64_t failedArtifacts = 0;
  int64_t skippedDuplicateRecords = 0;
  int64_t writtenFiles = 0;
  std::vector<EvidenceImportResult> artifacts;  // left out when empty
  EvidenceImportRepair repairSummary;           // always printed
  contract::StringList blockingIssues;          // left out when empty
  contract::StringList warnings;                // left out when empty
  EvidenceImportCommands nextCommands;
  contract::StringList notes;
};

nlohmann::ordered_json ToJSON(const EvidenceImportApplyResult& result);

// Writes the artifact to the row's contract path under the project, through the tree's writer
// (keys ascending, two-space indent, line feed). Throws the writer's error.
void WriteImportedEvidenceArtifact(const contract::TreeWriter& writer, std::string_view project,
                                   std::string_view path, const nlohmann::json& artifact);

// The stage. Throws only "refusing to import setup-svc live replay evidence without --approval
// <phrase>" (executing without the exact phrase, before anything is read), the refusal of a batch
// saved for another tree (naming `batchFile`, the @file it was read from, "" when inline; what it
// belongs to; and this tree's identity and manifest) and the manifest's read error (a missing
// file, invalid JSON, a value that is no object); every other problem is a blocking issue of the
// result. Artifacts are judged as they lie: one without this tree's identity, in a tree that has
// one, is refused ("evidenceFileMissingEvidenceTreeId", its blocking issue naming the source and
// the way to a template that carries the identity). Each artifact written from a source file
// records what was read (verify/source_record.h). Relative paths are taken from `cwd` (the process's
// folder when empty).
EvidenceImportApplyResult BuildEvidenceImportApplyResult(std::string_view project,
                                                         const nlohmann::json& packet, bool execute,
                                                         std::string_view approval,
                                                         const std::string& cwd = "",
                                                         std::string_view batch_file = "");

}  // namespace vellora::livereplay::import
