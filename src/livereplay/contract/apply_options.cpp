#include "livereplay/contract/apply_options.h"

#include <algorithm>
#include <initializer_list>

#include "base/unicode.h"

namespace vellora::livereplay::contract {
namespace {

bool OneOf(std::string_view word, std::initializer_list<std::string_view> words) {
  std::string key = base::ToLower(base::TrimSpace(word));
  return std::find(words.begin(), words.end(), key) != words.end();
}

}  // namespace

bool IsPacketMode(std::string_view word) {
  return OneOf(word, {"parity-live-replay-packet", "live-setup-svc-replay-packet",
                      "setup-svc-live-replay-packet", "setup-svc-parity-replay-packet"});
}

bool IsWorkspaceMode(std::string_view word) {
  return OneOf(word, {"parity-live-replay-workspace", "setup-svc-live-replay-workspace",
                      "setup-svc-parity-replay-workspace", "setup-svc-live-replay-evidence-workspace"});
}

bool IsCaptureSourceWorkspaceMode(std::string_view word) {
  return OneOf(
      word, {"setup-svc-live-replay-source-workspace", "setup-svc-live-replay-capture-workspace",
             "parity-live-replay-capture-source-workspace", "setup-svc-live-replay-capture-source-workspace",
             "setup-svc-parity-replay-capture-source-workspace"});
}

bool IsNormalizedDiffMode(std::string_view word) {
  return OneOf(word, {"parity-live-replay-diff", "setup-svc-live-replay-diff",
                      "setup-svc-live-replay-normalized-diff", "setup-svc-parity-replay-normalized-diff"});
}

bool IsManifestSyncMode(std::string_view word) {
  return OneOf(word, {"setup-svc-live-replay-sync", "parity-live-replay-manifest-sync",
                      "setup-svc-live-replay-evidence-sync", "setup-svc-live-replay-manifest-sync",
                      "setup-svc-parity-replay-manifest-sync"});
}

bool IsEvidenceBundleMode(std::string_view word) {
  return OneOf(word, {"setup-svc-live-replay-bundle", "setup-svc-live-replay-checksum",
                      "parity-live-replay-evidence-bundle", "setup-svc-live-replay-evidence-bundle",
                      "setup-svc-parity-replay-evidence-bundle"});
}

bool IsEvidenceImportMode(std::string_view word) {
  return OneOf(word, {"setup-svc-live-replay-import", "parity-live-replay-evidence-import",
                      "setup-svc-live-replay-evidence-import", "setup-svc-parity-replay-evidence-import"});
}

bool IsQueryReadbackCaptureMode(std::string_view word) {
  return OneOf(word, {"setup-svc-live-replay-query-capture", "parity-live-replay-query-readback-capture",
                      "setup-svc-live-replay-query-readback-capture",
                      "setup-svc-parity-replay-query-readback-capture"});
}

bool IsMetadataServiceQueryScanCaptureMode(std::string_view word) {
  return OneOf(word,
               {"setup-svc-live-replay-query-scan-capture", "setup-svc-live-replay-vador-query-scan-capture",
                "setup-svc-live-replay-metadata-service-scan-capture",
                "parity-live-replay-metadata-service-query-scan-capture",
                "setup-svc-live-replay-metadata-service-query-scan-capture",
                "setup-svc-parity-replay-metadata-service-query-scan-capture"});
}

bool IsMetadataServiceApplyCaptureMode(std::string_view word) {
  return OneOf(word, {"setup-svc-live-replay-apply-capture", "setup-svc-live-replay-vador-apply-capture",
                      "parity-live-replay-metadata-service-apply-capture",
                      "setup-svc-live-replay-metadata-service-apply-capture",
                      "setup-svc-parity-replay-metadata-service-apply-capture"});
}

bool IsSnapshotFromChangesMode(std::string_view word) {
  return OneOf(word,
               {"setup-svc-live-replay-changes-snapshot", "setup-svc-live-replay-snapshot-capture",
                "parity-live-replay-snapshot-from-changes", "setup-svc-live-replay-snapshot-from-changes",
                "setup-svc-parity-replay-snapshot-from-changes"});
}

bool IsMatrixPromotionMode(std::string_view word) {
  return OneOf(word, {"parity-live-replay-promotion", "setup-svc-live-replay-promotion",
                      "setup-svc-parity-replay-promotion", "setup-svc-live-replay-promote-matrix",
                      "setup-svc-live-replay-matrix-promotion"});
}

ApplyOptions ValidationRuleApplyOptions(const std::vector<std::string>& args) {
  constexpr std::string_view kApprovalEquals = "--approval=";
  ApplyOptions out;
  for (size_t i = 0; i < args.size(); ++i) {
    std::string arg = base::TrimSpace(args[i]);
    if (arg == "--execute") {
      out.execute = true;
    } else if (arg == "--dry-run") {
      out.execute = false;
    } else if (arg == "--approval") {
      if (i + 1 < args.size()) out.approval = base::TrimSpace(args[++i]);
    } else if (arg.starts_with(kApprovalEquals)) {
      out.approval = base::TrimSpace(std::string_view(arg).substr(kApprovalEquals.size()));
    }
  }
  return out;
}

}  // namespace vellora::livereplay::contract
