// The head every scan over the mirrored capture sources (source checklist, source health, source
// validation, source execution packet, query-readback capture plan) starts its result with: which
// scan ran on which project and manifest, what it was built from, where the sources live and the
// filters it applied. Results derive from SourceScanHead, so the fields keep
// their names, and print it first through AppendSourceScanHead.
#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "livereplay/contract/stages.h"
#include "livereplay/planning/options.h"

namespace vellora::livereplay::planning {

// The source checklist's mode: the other source scans are built from a checklist and say so.
inline constexpr std::string_view kSourceChecklistMode =
    contract::ScanWord(contract::Stage::kSourceChecklist);

struct SourceScanHead {
  SourceScanHead(std::string_view scan_mode, std::string_view built_from)
      : mode(scan_mode), generatedFrom(built_from) {}

  std::string mode;
  std::string project;
  // The identity of the project's evidence tree, "" for a tree laid out before identities: a
  // saved result is a batch the evidence import holds to the tree it was planned for, wherever
  // the project was typed from.
  std::string evidenceTreeId;
  bool readOnly = true;
  std::string status;
  std::string manifestPath;
  std::string generatedFrom;
  std::string sourceRoot;
  std::string captureRoot;
  std::optional<CollectionPlanFilters> filters;
};

// Appends mode, project, evidenceTreeId (left out when blank), readOnly, status, manifestPath, generatedFrom, sourceRoot, captureRoot
// and filters (left out when absent), in that order, to the ordered object `out`.
void AppendSourceScanHead(nlohmann::ordered_json& out, const SourceScanHead& head);

// The same members put through `out`, a record writer (jsonx/record_tree.h).
template <class Out>
void PutMembers(Out& out, const SourceScanHead& head) {
  out.PutText("mode", head.mode);
  out.PutText("project", head.project);
  if (!head.evidenceTreeId.empty()) out.PutText("evidenceTreeId", head.evidenceTreeId);
  out.PutBool("readOnly", head.readOnly);
  out.PutText("status", head.status);
  out.PutText("manifestPath", head.manifestPath);
  out.PutText("generatedFrom", head.generatedFrom);
  out.PutText("sourceRoot", head.sourceRoot);
  out.PutText("captureRoot", head.captureRoot);
  if (head.filters) out.PutValue("filters", ToJSON(*head.filters));
}

}  // namespace vellora::livereplay::planning
