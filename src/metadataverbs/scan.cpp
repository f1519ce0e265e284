#include "metadataverbs/scan.h"

#include <nlohmann/json.hpp>

#include "base/error.h"
#include "base/files.h"
#include "base/paths.h"
#include "base/unicode.h"
#include "cli/invocation.h"
#include "jsonx/writer.h"
#include "livereplay/contract/stages.h"
#include "livereplay/scan_entries.h"
#include "livereplay/stage_call.h"
#include "metadata/values.h"
#include "scan/local.h"
#include "scan/online.h"
#include "scan/plans.h"

namespace vellora::metadataverbs {
namespace {

using nlohmann::json;

// What a scan word runs: a MetadataService or high-code scan, given the connection, or a live
// replay stage, given its stage call. A row sets one of the two (Service or LiveReplay below).
struct ScanHandler {
  void (*service)(metadata::Client& c, std::ostream& out) = nullptr;
  livereplay::StageEntry stage = nullptr;
};

// A scan word's row: its words are compared with the first word trimmed and lower-cased.
using ScanRow = cli::BasicRow<ScanHandler>;

// The high-code scans read the project folder, absolute; the MetadataService requests name the
// project path as typed (the working folder when none was typed).
std::string AbsoluteProject(const metadata::Client& c) {
  return base::AbsPath(c.projectPath, c.cwd.empty() ? base::CurrentDir() : c.cwd);
}

void Catalog(metadata::Client& c, std::ostream& out) {
  c.WriteJSON(out, "GET", "/metadata/v1/scans/standard-catalog");
}

void Project(metadata::Client& c, std::ostream& out) {
  json request = scan::ProjectScanRequest(c.projectPath, c.cwd);
  c.WriteJSON(out, "POST", "/metadata/v1/scans:compare", &request);
}

void FieldMap(metadata::Client& c, std::ostream& out) {
  json request = scan::ProjectFieldMapRequest(c.projectPath, c.cwd);
  c.WriteJSON(out, "POST", "/metadata/v1/scans/field-map", &request);
}

void Local(metadata::Client& c, std::ostream& out) {
  jsonx::Print(out, scan::ScanHighCodeProject(AbsoluteProject(c)), jsonx::kIndented);
}

void Online(metadata::Client& c, std::ostream& out) {
  jsonx::Print(out, scan::ScanOnlineHighCodeProject(AbsoluteProject(c)), jsonx::kIndented);
}

// A row of the scans that are not live replay stages.
constexpr ScanRow Service(std::string_view verbs, void (*handler)(metadata::Client& c, std::ostream& out)) {
  return {.verbs = verbs, .handler = {.service = handler}, .match = cli::Match::kTrimmedLowerCase};
}

using livereplay::contract::Stage;

// A live replay row: the stage's scan words from the stage table.
constexpr ScanRow LiveReplay(Stage stage, livereplay::StageEntry entry) {
  return {.verbs = livereplay::contract::StageOf(stage).scan,
          .handler = {.stage = entry},
          .match = cli::Match::kTrimmedLowerCase};
}

// Each scan word with its other spellings; no word is in two rows.
constexpr ScanRow kRows[] = {
    Service("catalog standard-catalog standard-objects standard-capability-catalog", Catalog),
    Service("project", Project),
    Service("field-map field-api-map", FieldMap),
    Service("local highcode project-local", Local),
    Service("online-highcode remote-highcode deployments", Online),
    LiveReplay(Stage::kReadiness, livereplay::ScanReadiness),
    LiveReplay(Stage::kEnvironment, livereplay::ScanEnvironment),
    LiveReplay(Stage::kPacket, livereplay::ScanPacket),
    LiveReplay(Stage::kCoverage, livereplay::ScanCoverage),
    LiveReplay(Stage::kPreflight, livereplay::ScanPreflight),
    LiveReplay(Stage::kEvidence, livereplay::ScanEvidence),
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
  std::string usage =
      "vellora scan vador [summary|standard-catalog|project|field-map|highcode|online-highcode|";
  for (const livereplay::contract::StageRow& stage : livereplay::contract::kStages) {
    if (!stage.scan.empty()) usage.append(livereplay::contract::FirstWord(stage.scan)).append("|");
  }
  return usage + "local|@compareRequest.json]";
}

void Scan(metadata::Client& c, std::ostream& out, const std::vector<std::string>& words) {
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
  if (row->handler.service != nullptr) return row->handler.service(c, out);
  livereplay::RunStage(row->handler.stage, livereplay::StageCallOf(c, out, {words.begin() + 1, words.end()}));
}

std::string_view ScanRowWords(std::string_view word) {
  const ScanRow* row = cli::Find(kRows, word, "");
  return row == nullptr ? std::string_view() : row->verbs;
}

}  // namespace vellora::metadataverbs
