#include "livereplay/planning/source_scan_head.h"

#include <nlohmann/json.hpp>

namespace vellora::livereplay {

void appendSetupSvcLiveReplaySourceScanHead(nlohmann::ordered_json& out, const SourceScanHead& head) {
  out["mode"] = head.mode;
  out["project"] = head.project;
  out["readOnly"] = head.readOnly;
  out["status"] = head.status;
  out["manifestPath"] = head.manifestPath;
  out["generatedFrom"] = head.generatedFrom;
  out["sourceRoot"] = head.sourceRoot;
  out["captureRoot"] = head.captureRoot;
  if (head.filters) out["filters"] = toJSON(*head.filters);
}

}  // namespace vellora::livereplay
