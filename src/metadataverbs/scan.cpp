#include "metadataverbs/scan.h"

#include <nlohmann/json.hpp>

#include "base/error.h"
#include "base/files.h"
#include "base/paths.h"
#include "base/unicode.h"
#include "cli/invocation.h"
#include "livereplay/scan_stages.h"
#include "metadata/values.h"
#include "scan/call.h"
#include "scan/local.h"
#include "scan/online.h"
#include "scan/plans.h"

namespace vellora::metadataverbs {
namespace {

using nlohmann::json;

// A scan word's row: its words are compared with the first word trimmed and lower-cased.
using ScanRow = cli::BasicRow<void (*)(const scan::Call& call)>;

std::string AbsoluteProject(const metadata::Client& c) {
  return base::AbsPath(c.projectPath, c.cwd.empty() ? base::CurrentDir() : c.cwd);
}

void Catalog(const scan::Call& call) {
  call.c.WriteJSON(call.out, "GET", "/metadata/v1/scans/standard-catalog");
}

void Project(const scan::Call& call) {
  json request = scan::ProjectScanRequest(call.projectArg, call.c.cwd);
  call.c.WriteJSON(call.out, "POST", "/metadata/v1/scans:compare", &request);
}

void FieldMap(const scan::Call& call) {
  json request = scan::ProjectFieldMapRequest(call.projectArg, call.c.cwd);
  call.c.WriteJSON(call.out, "POST", "/metadata/v1/scans/field-map", &request);
}

void Local(const scan::Call& call) {
  metadata::WritePrettyJSON(call.out, scan::ScanHighCodeProject(AbsoluteProject(call.c)));
}

void Online(const scan::Call& call) {
  metadata::WritePrettyJSON(call.out, scan::ScanOnlineHighCodeProject(AbsoluteProject(call.c)));
}

// Each scan word with its other spellings; a live replay row lists the main form
// "setup-svc-live-replay-<stage>" first.
constexpr ScanRow kRows[] = {
    {.verbs = "catalog standard-catalog standard-objects standard-capability-catalog",
     .handler = Catalog,
     .match = cli::Match::kTrimmedLowerCase},
    {.verbs = "project", .handler = Project, .match = cli::Match::kTrimmedLowerCase},
    {.verbs = "field-map field-api-map", .handler = FieldMap, .match = cli::Match::kTrimmedLowerCase},
    {.verbs = "local highcode project-local", .handler = Local, .match = cli::Match::kTrimmedLowerCase},
    {.verbs = "online-highcode remote-highcode deployments",
     .handler = Online,
     .match = cli::Match::kTrimmedLowerCase},
    {.verbs = "setup-svc-live-replay-readiness live-setup-svc-replay-readiness parity-live-replay-readiness "
              "setup-svc-parity-replay-readiness",
     .handler = livereplay::ScanLiveReplayReadiness,
     .match = cli::Match::kTrimmedLowerCase},
    {.verbs = "setup-svc-live-replay-environment setup-svc-live-replay-env parity-live-replay-environment "
              "setup-svc-parity-replay-environment",
     .handler = livereplay::ScanEnvironment,
     .match = cli::Match::kTrimmedLowerCase},
    {.verbs = "setup-svc-live-replay-packet live-setup-svc-replay-packet parity-live-replay-packet "
              "setup-svc-parity-replay-packet",
     .handler = livereplay::ScanLiveReplayPacket,
     .match = cli::Match::kTrimmedLowerCase},
    {.verbs =
         "setup-svc-live-replay-coverage setup-svc-live-replay-coverage-audit parity-live-replay-coverage "
         "setup-svc-parity-replay-coverage",
     .handler = livereplay::ScanLiveReplayCoverage,
     .match = cli::Match::kTrimmedLowerCase},
    {.verbs =
         "setup-svc-live-replay-preflight setup-svc-live-replay-preflight-audit parity-live-replay-preflight "
         "setup-svc-parity-replay-preflight",
     .handler = livereplay::ScanPreflight,
     .match = cli::Match::kTrimmedLowerCase},
    {.verbs = "setup-svc-live-replay-evidence setup-svc-live-replay-verify parity-live-replay-evidence "
              "setup-svc-parity-replay-evidence",
     .handler = livereplay::ScanLiveReplayEvidence,
     .match = cli::Match::kTrimmedLowerCase},
    {.verbs = "setup-svc-live-replay-gaps setup-svc-live-replay-gap setup-svc-live-replay-status "
              "parity-live-replay-gaps "
              "setup-svc-parity-replay-gaps",
     .handler = livereplay::ScanGaps,
     .match = cli::Match::kTrimmedLowerCase},
    {.verbs =
         "setup-svc-live-replay-capture-plan setup-svc-live-replay-captures parity-live-replay-capture-plan "
         "setup-svc-parity-replay-capture-plan",
     .handler = livereplay::ScanCapturePlan,
     .match = cli::Match::kTrimmedLowerCase},
    {.verbs =
         "setup-svc-live-replay-worklist setup-svc-live-replay-evidence-worklist parity-live-replay-worklist "
         "setup-svc-parity-replay-worklist",
     .handler = livereplay::ScanWorklist,
     .match = cli::Match::kTrimmedLowerCase},
    {.verbs = "setup-svc-live-replay-source-checklist setup-svc-live-replay-source-captures "
              "setup-svc-live-replay-capture-checklist parity-live-replay-source-checklist "
              "setup-svc-parity-replay-source-checklist",
     .handler = livereplay::ScanSourceChecklist,
     .match = cli::Match::kTrimmedLowerCase},
    {.verbs = "setup-svc-live-replay-source-health setup-svc-live-replay-capture-health "
              "parity-live-replay-source-health "
              "setup-svc-parity-replay-source-health",
     .handler = livereplay::ScanSourceHealth,
     .match = cli::Match::kTrimmedLowerCase},
    {.verbs = "setup-svc-live-replay-source-validate setup-svc-live-replay-capture-validate "
              "parity-live-replay-source-validate setup-svc-parity-replay-source-validate",
     .handler = livereplay::ScanSourceValidate,
     .match = cli::Match::kTrimmedLowerCase},
    {.verbs =
         "setup-svc-live-replay-source-execution-packet setup-svc-live-replay-execution-packet "
         "setup-svc-live-replay-source-capture-execution-packet parity-live-replay-source-execution-packet "
         "setup-svc-parity-replay-source-execution-packet",
     .handler = livereplay::ScanSourceExecutionPacket,
     .match = cli::Match::kTrimmedLowerCase},
    {.verbs =
         "setup-svc-live-replay-query-readback-capture-plan setup-svc-live-replay-query-capture-plan "
         "parity-live-replay-query-readback-capture-plan setup-svc-parity-replay-query-readback-capture-plan",
     .handler = livereplay::ScanQueryReadbackCapturePlan,
     .match = cli::Match::kTrimmedLowerCase},
    {.verbs =
         "setup-svc-live-replay-evidence-bundle setup-svc-live-replay-bundle setup-svc-live-replay-checksum "
         "parity-live-replay-evidence-bundle setup-svc-parity-replay-evidence-bundle",
     .handler = livereplay::ScanEvidenceBundle,
     .match = cli::Match::kTrimmedLowerCase},
    {.verbs = "setup-svc-live-replay-promotion setup-svc-live-replay-audit setup-svc-live-replay-matrix "
              "parity-live-replay-promotion setup-svc-parity-replay-promotion",
     .handler = livereplay::ScanPromotion,
     .match = cli::Match::kTrimmedLowerCase},
    {.verbs = "setup-svc-live-replay-completion-audit setup-svc-live-replay-completion "
              "setup-svc-live-replay-final-audit "
              "parity-live-replay-completion-audit setup-svc-parity-replay-completion-audit",
     .handler = livereplay::ScanCompletionAudit,
     .match = cli::Match::kTrimmedLowerCase},
};

bool IsCompareArgument(std::string_view word) {
  return word.starts_with('@') || word.starts_with('{') || word.find("%7B") != std::string_view::npos ||
         word.find("%7b") != std::string_view::npos;
}

void Compare(metadata::Client& c, std::ostream& out, std::string_view arg, std::string_view label) {
  json request = metadata::ParseObject(arg, label, c.cwd);
  c.WriteJSON(out, "POST", "/metadata/v1/scans:compare", &request);
}

}  // namespace

void scan(metadata::Client& c, std::ostream& out, const std::vector<std::string>& words,
          const std::string& project_arg) {
  std::string first = words.empty() ? "" : base::TrimSpace(words[0]);
  if (words.empty() || base::EqualFold(first, "summary")) {
    c.WriteJSON(out, "GET", "/metadata/v1/scans/summary");
    return;
  }
  if (IsCompareArgument(first)) return Compare(c, out, words[0], "vellora scan vador");
  if (words.size() >= 2 && base::EqualFold(first, "compare")) {
    return Compare(c, out, words[1], "vellora scan vador compare");
  }
  const ScanRow* row = cli::Find(kRows, words[0], "");
  if (row == nullptr) throw Error(scan::kScanUsage);
  std::vector<std::string> rest(words.begin() + 1, words.end());
  row->handler({c, out, rest, project_arg});
}

}  // namespace vellora::metadataverbs
