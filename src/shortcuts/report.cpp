// The report shortcuts' verbs: which body each verb builds and what the MetadataService road does
// with it (one query, or a plan). The module road takes the same bodies.
#include "shortcuts/report.h"

#include <fmt/format.h>

#include <optional>

#include "base/unicode.h"
#include "cli/invocation.h"
#include "metadata/connection.h"
#include "shortcuts/plan.h"
#include "shortcuts/read_support.h"

namespace vellora::shortcuts {
namespace {

using nlohmann::json;

enum class ReportFamily { kReport, kFolder, kTyped };

// What a body builder is given: the object word (trimmed on the module road), the words after
// the project path and the directory that "@file" words are read from.
struct ReportBodyCall {
  std::string_view objectWord;
  const ReportArgs& args;
  const std::string& cwd;
};

struct ReportVerbRow {
  ReportFamily family;
  std::string_view verbs;  // space-separated, compared with the trimmed verb
  json (*build)(const ReportBodyCall& call);
  std::string_view queryPath;  // reads: the endpoint the body is posted to; "" for writes
  std::string_view operation;  // writes: the plan operation
};

// clang-format off
constexpr ReportVerbRow kReportVerbRows[] = {
    {ReportFamily::kReport, "get getList",
     [](const ReportBodyCall& c) { return ReportListShortcutBody(c.args, c.cwd); },
     "/metadata/v1/reports:query", ""},
    {ReportFamily::kReport, "detail editInfo",
     [](const ReportBodyCall& c) { return ReportDetailShortcutBody(c.args, c.cwd); },
     "/metadata/v1/reports:detail", ""},
    {ReportFamily::kReport, "create",
     [](const ReportBodyCall& c) { return ReportSaveShortcutBody(c.args, false, c.cwd); }, "", "create"},
    {ReportFamily::kReport, "save modify update editSave",
     [](const ReportBodyCall& c) { return ReportSaveShortcutBody(c.args, true, c.cwd); }, "", "upsert"},
    {ReportFamily::kReport, "delete remove",
     [](const ReportBodyCall& c) { return ReportDeleteShortcutBody(c.args); }, "", "delete"},
    {ReportFamily::kFolder, "get getList",
     [](const ReportBodyCall& c) { return ReportFolderListShortcutBody(c.args, c.cwd); },
     "/metadata/v1/report-folders:query", ""},
    {ReportFamily::kFolder, "detail editInfo",
     [](const ReportBodyCall& c) { return ReportFolderDetailShortcutBody(c.args, c.cwd); },
     "/metadata/v1/report-folders:detail", ""},
    {ReportFamily::kFolder, "add create",
     [](const ReportBodyCall& c) { return ReportFolderCreateShortcutBody(c.args, false, c.cwd); }, "",
     "folder-create"},
    {ReportFamily::kFolder, "save modify update editSave",
     [](const ReportBodyCall& c) { return ReportFolderCreateShortcutBody(c.args, true, c.cwd); }, "",
     "folder-update"},
    {ReportFamily::kFolder, "delete remove",
     [](const ReportBodyCall& c) { return ReportFolderDeleteShortcutBody(c.args); }, "", "folder-delete"},
    {ReportFamily::kTyped, "create",
     [](const ReportBodyCall& c) { return TypedReportSaveShortcutBody(c.objectWord, c.args, false, c.cwd); }, "",
     "create"},
    {ReportFamily::kTyped, "save modify update editSave",
     [](const ReportBodyCall& c) { return TypedReportSaveShortcutBody(c.objectWord, c.args, true, c.cwd); }, "",
     "upsert"},
};
// clang-format on

// The plans of every report word are filed on this domain.
constexpr std::string_view kReportPlanDomain = "reports";

// The family of an object word, compared exactly.
std::optional<ReportFamily> FamilyOf(std::string_view word) {
  if (cli::InList("report reports", word)) return ReportFamily::kReport;
  if (word == "reportFolder") return ReportFamily::kFolder;
  if (cli::InList("reportTabular reportSummary reportMatrix reportRatio", word)) return ReportFamily::kTyped;
  return std::nullopt;
}

const ReportVerbRow* FindRow(ReportFamily family, std::string_view trimmed_verb) {
  for (const ReportVerbRow& row : kReportVerbRows) {
    if (row.family == family && cli::InList(row.verbs, trimmed_verb)) return &row;
  }
  return nullptr;
}

// Serves `call` on the MetadataService road; `subject` names the family in the refusal of a verb
// it does not serve. A read's body is built before its client, a write's before its plan.
void RunReportShortcut(const Call& call, ReportFamily family, std::string_view subject) {
  const ReportVerbRow* row = FindRow(family, base::TrimSpace(call.verb));
  if (row == nullptr) cli::UnsupportedAction(subject, call.verb);
  json body = row->build({call.objectWord, call.rest, call.cwd});
  if (!row->queryPath.empty()) {
    metadata::Client c = ShortcutReadClient(call);
    return c.WriteJSON(call.out, "POST", std::string(row->queryPath), &body);
  }
  PlanShortcut(call.out, call.err, call.cwd, call.projectPath, std::string(kReportPlanDomain), body,
               std::string(row->operation));
}

}  // namespace

json NormalizeReportShortcut(std::string_view verb, std::string_view object_word, const ReportArgs& args,
                             const std::string& cwd) {
  const std::string trimmed_verb = base::TrimSpace(verb);
  const std::string trimmed_word = base::TrimSpace(object_word);
  std::optional<ReportFamily> family = FamilyOf(trimmed_word);
  const ReportVerbRow* row = family ? FindRow(*family, trimmed_verb) : nullptr;
  if (row == nullptr) cli::UnsupportedAction(trimmed_word + " shortcut", trimmed_verb);
  return row->build({trimmed_word, args, cwd});
}

void HandleReportShortcut(const Call& call) {
  RunReportShortcut(call, ReportFamily::kReport, "report shortcut");
}

void HandleReportFolderShortcut(const Call& call) {
  RunReportShortcut(call, ReportFamily::kFolder, "reportFolder shortcut");
}

void HandleTypedReportShortcut(const Call& call) {
  RunReportShortcut(call, ReportFamily::kTyped, fmt::format("{} shortcut", call.objectWord));
}

}  // namespace vellora::shortcuts
