// The evidence workspace stage: lays out the evidence tree of a live replay before any evidence
// exists (the manifest from the packet's template, then one pending placeholder per evidence
// file). The packet is validated first; files are written only with --execute, the exact approval
// phrase, a packet without blocking issues, and no non-pending evidence in the way. Every file
// goes through the live replay safe writer (atomic, confined to the project).
#pragma once

#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <string_view>

#include "livereplay/contract/apply_head.h"
#include "livereplay/contract/apply_options.h"
#include "livereplay/contract/catalog.h"
#include "livereplay/contract/stages.h"
#include "livereplay/packet/packet.h"

namespace vellora::livereplay::workspace {

inline constexpr std::string_view kWorkspaceMode = contract::ApplyWord(contract::Stage::kWorkspace);

struct WorkspaceTotals {
  int64_t domains = 0;
  int64_t operations = 0;
  int64_t artifactFiles = 0;
  int64_t writtenFiles = 0;
};

// JSON: prepareWorkspace, then the three audits.
struct WorkspaceCommands : contract::ManifestAuditCommands {
  std::string prepareWorkspace;
};

// JSON in field order; sampleFiles, blockingIssues and warnings left out when empty.
// status: dry_run_ready, blocked_incomplete_packet, blocked_workspace_write, applied.
struct WorkspaceApplyResult : contract::ApplyHead {
  std::string evidenceDirectory;
  std::string contractVersion;
  std::string contractFingerprint;
  WorkspaceTotals totals;
  contract::StringList sampleFiles;
  contract::StringList blockingIssues;
  contract::StringList warnings;
  WorkspaceCommands nextCommands;
  contract::StringList notes;
};

nlohmann::ordered_json ToJSON(const WorkspaceApplyResult& result);

// The stage for `project` (as the user gave it; files are reached from `cwd` when it is
// relative). Throws "refusing to prepare setup-svc evidence workspace without --approval <phrase>"
// for an execute run without the exact phrase, before anything else; every other problem is
// reported in the result. `packet_file` is the file the packet was read from, as typed after "@"
// ("" when the stage built the packet or it came inline): the printed run names it.
WorkspaceApplyResult BuildWorkspaceApplyResult(std::string_view project, bool execute,
                                               std::string_view approval, const packet::Packet& packet,
                                               const std::string& cwd = "",
                                               std::string_view packet_file = "");

// Writes the manifest, then every placeholder. Throws the overwrite refusal before writing
// anything, or the first write error (files already written stay). A tree whose manifest is gone
// while the evidence of one tree stands gets its manifest back with that tree's identity, and
// placeholders only where nothing stands. Returns the files written.
int64_t WriteWorkspace(std::string_view project, const packet::Packet& packet, const std::string& cwd = "");

// The issue of one existing file ("<path relative to project>: ..."), or "" when it is absent or
// a pending placeholder that may be replaced.
std::string WorkspaceOverwriteIssue(std::string_view project, std::string_view file,
                                    const std::string& cwd = "");

}  // namespace vellora::livereplay::workspace
