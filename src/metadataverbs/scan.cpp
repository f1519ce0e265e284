#include "metadataverbs/scan.h"

#include <nlohmann/json.hpp>

#include "base/error.h"
#include "base/files.h"
#include "base/paths.h"
#include "base/unicode.h"
#include "cli/invocation.h"
#include "jsonx/writer.h"
#include "livereplay/contract/stages.h"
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
  jsonx::Print(call.out, scan::ScanHighCodeProject(AbsoluteProject(call.c)), jsonx::kIndented);
}

void Online(const scan::Call& call) {
  jsonx::Print(call.out, scan::ScanOnlineHighCodeProject(AbsoluteProject(call.c)), jsonx::kIndented);
}

using livereplay::contract::Stage;

// A live replay row: the stage's scan words from the stage table.
constexpr ScanRow LiveReplay(Stage stage, void (*handler)(const scan::Call& call)) {
  return {.verbs = livereplay::contract::StageOf(stage).scan,
          .handler = handler,
          .match = cli::Match::kTrimmedLowerCase};
}

// Each scan word with its other spellings; no word is in two rows.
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
    LiveReplay(Stage::kReadiness, livereplay::ScanLiveReplayReadiness),
    LiveReplay(Stage::kEnvironment, livereplay::ScanEnvironment),
    LiveReplay(Stage::kPacket, livereplay::ScanLiveReplayPacket),
    LiveReplay(Stage::kCoverage, livereplay::ScanLiveReplayCoverage),
    LiveReplay(Stage::kPreflight, livereplay::ScanPreflight),
    LiveReplay(Stage::kEvidence, livereplay::ScanLiveReplayEvidence),
    LiveReplay(Stage::kGaps, livereplay::ScanGaps),
    LiveReplay(Stage::kCapturePlan, livereplay::ScanCapturePlan),
    LiveReplay(Stage::kWorklist, livereplay::ScanWorklist),
    LiveReplay(Stage::kSourceChecklist, livereplay::ScanSourceChecklist),
    LiveReplay(Stage::kSourceHealth, livereplay::ScanSourceHealth),
    LiveReplay(Stage::kSourceValidate, livereplay::ScanSourceValidate),
    LiveReplay(Stage::kSourceExecutionPacket, livereplay::ScanSourceExecutionPacket),
    LiveReplay(Stage::kQueryReadbackCapturePlan, livereplay::ScanQueryReadbackCapturePlan),
    LiveReplay(Stage::kEvidenceBundle, livereplay::ScanEvidenceBundle),
    LiveReplay(Stage::kPromotion, livereplay::ScanPromotion),
    LiveReplay(Stage::kCompletionAudit, livereplay::ScanCompletionAudit),
};

// Every stage with scan words has exactly one row here, so a word the table routes always runs.
constexpr bool EveryScanStageHasOneRow() {
  for (const livereplay::contract::StageRow& stage : livereplay::contract::kStages) {
    size_t rows = 0;
    for (const ScanRow& row : kRows) rows += !stage.scan.empty() && row.verbs == stage.scan ? 1 : 0;
    if (rows != (stage.scan.empty() ? 0 : 1)) return false;
  }
  return true;
}
static_assert(EveryScanStageHasOneRow());

bool IsCompareArgument(std::string_view word) {
  return word.starts_with('@') || word.starts_with('{') || word.find("%7B") != std::string_view::npos ||
         word.find("%7b") != std::string_view::npos;
}

void Compare(metadata::Client& c, std::ostream& out, std::string_view arg, std::string_view label) {
  json request = metadata::ParseObject(arg, label, c.cwd);
  c.WriteJSON(out, "POST", "/metadata/v1/scans:compare", &request);
}

}  // namespace

std::string ScanUsage() {
  static constexpr auto kWords = livereplay::contract::ScanUsageWords();
  return "vellora scan vador [summary|standard-catalog|project|field-map|highcode|online-highcode|" +
         std::string(kWords.data(), kWords.size()) + "local|@compareRequest.json]";
}

void Scan(metadata::Client& c, std::ostream& out, const std::vector<std::string>& words,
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
  if (row == nullptr) throw Error(ScanUsage());
  std::vector<std::string> rest(words.begin() + 1, words.end());
  row->handler({c, out, rest, project_arg});
}

std::string_view ScanRowWords(std::string_view word) {
  const ScanRow* row = cli::Find(kRows, word, "");
  return row == nullptr ? std::string_view() : row->verbs;
}

}  // namespace vellora::metadataverbs
