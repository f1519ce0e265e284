// The report shortcuts' verbs: which body each verb builds and what the MetadataService road does
// with it (one query, or a plan). The module road takes the same bodies.
#include "shortcuts/report.h"

#include <fmt/format.h>

#include "base/unicode.h"
#include "cli/invocation.h"
#include "metadata/connection.h"
#include "shortcuts/plan.h"
#include "shortcuts/read_support.h"

namespace vellora::shortcuts {
namespace {

using nlohmann::json;

// What a body builder is given: the object word (trimmed on the module road), the words after
// the project path and the directory that "@file" words are read from.
struct ReportBodyCall {
  std::string_view objectWord;
  const ReportArgs& args;
  const std::string& cwd;
};

// What a verb does with an object word: the body it builds, and where that body goes.
struct ReportVerb {
  json (*build)(const ReportBodyCall& call);
  std::string_view queryPath;  // reads: the endpoint the body is posted to; "" for writes
  std::string_view operation;  // writes: the plan operation
};

// Rows of verbs and the object words they serve. Both roads read the verb trimmed; the object
// word is exact on the MetadataService road (the dispatch row chose the handler by it as typed)
// and trimmed on the module road, so reading it trimmed serves both.
using ReportVerbRow = cli::BasicRow<ReportVerb>;

constexpr std::string_view kReportWords = "report reports";
constexpr std::string_view kFolderWords = "reportFolder";
constexpr std::string_view kTypedReportWords = "reportTabular reportSummary reportMatrix reportRatio";
constexpr cli::Match kTrimmed = cli::Match::kTrimmed;

// Columns: verbs, object words, {body builder, query path, plan operation}, usage, match.
// clang-format off
constexpr ReportVerbRow kReportVerbRows[] = {
    {"get getList", kReportWords,
     {[](const ReportBodyCall& c) { return ReportListShortcutBody(c.args, c.cwd); },
      "/metadata/v1/reports:query", ""}, "", kTrimmed},
    {"detail editInfo", kReportWords,
     {[](const ReportBodyCall& c) { return ReportDetailShortcutBody(c.args, c.cwd); },
      "/metadata/v1/reports:detail", ""}, "", kTrimmed},
    {"create", kReportWords,
     {[](const ReportBodyCall& c) { return ReportSaveShortcutBody(c.args, false, c.cwd); },
      "", "create"}, "", kTrimmed},
    {"save modify update editSave", kReportWords,
     {[](const ReportBodyCall& c) { return ReportSaveShortcutBody(c.args, true, c.cwd); },
      "", "upsert"}, "", kTrimmed},
    {"delete remove", kReportWords,
     {[](const ReportBodyCall& c) { return ReportDeleteShortcutBody(c.args); },
      "", "delete"}, "", kTrimmed},
    {"get getList", kFolderWords,
     {[](const ReportBodyCall& c) { return ReportFolderListShortcutBody(c.args, c.cwd); },
      "/metadata/v1/report-folders:query", ""}, "", kTrimmed},
    {"detail editInfo", kFolderWords,
     {[](const ReportBodyCall& c) { return ReportFolderDetailShortcutBody(c.args, c.cwd); },
      "/metadata/v1/report-folders:detail", ""}, "", kTrimmed},
    {"add create", kFolderWords,
     {[](const ReportBodyCall& c) { return ReportFolderCreateShortcutBody(c.args, false, c.cwd); },
      "", "folder-create"}, "", kTrimmed},
    {"save modify update editSave", kFolderWords,
     {[](const ReportBodyCall& c) { return ReportFolderCreateShortcutBody(c.args, true, c.cwd); },
      "", "folder-update"}, "", kTrimmed},
    {"delete remove", kFolderWords,
     {[](const ReportBodyCall& c) { return ReportFolderDeleteShortcutBody(c.args); },
      "", "folder-delete"}, "", kTrimmed},
    {"create", kTypedReportWords,
     {[](const ReportBodyCall& c) { return TypedReportSaveShortcutBody(c.objectWord, c.args, false, c.cwd); },
      "", "create"}, "", kTrimmed},
    {"save modify update editSave", kTypedReportWords,
     {[](const ReportBodyCall& c) { return TypedReportSaveShortcutBody(c.objectWord, c.args, true, c.cwd); },
      "", "upsert"}, "", kTrimmed},
};
// clang-format on

// The plans of every report word are filed on this domain.
constexpr std::string_view kReportPlanDomain = "reports";

// Serves `call` on the MetadataService road; `subject` names the object word's family in the
// refusal of a verb it does not serve. A read's body is built before its client, a write's before
// its plan.
void RunReportShortcut(const ShortcutCall& call, std::string_view subject) {
  const ReportVerbRow* row = cli::Find(kReportVerbRows, call.verb, call.objectWord);
  if (row == nullptr) cli::UnsupportedAction(subject, call.verb);
  const ReportVerb& verb = row->handler;
  json body = verb.build({call.objectWord, call.rest, call.cwd});
  if (!verb.queryPath.empty()) {
    metadata::Client c = ShortcutReadClient(call);
    return c.WriteJSON(call.out, "POST", std::string(verb.queryPath), &body);
  }
  PlanShortcut(call.out, call.err, call.cwd, call.projectPath, std::string(kReportPlanDomain), body,
               std::string(verb.operation));
}

}  // namespace

json NormalizeReportShortcut(std::string_view verb, std::string_view object_word, const ReportArgs& args,
                             const std::string& cwd) {
  const std::string trimmed_word = base::TrimSpace(object_word);
  const ReportVerbRow* row = cli::Find(kReportVerbRows, verb, trimmed_word);
  if (row == nullptr) cli::UnsupportedAction(trimmed_word + " shortcut", base::TrimSpace(verb));
  return row->handler.build({trimmed_word, args, cwd});
}

void HandleReportShortcut(const ShortcutCall& call) { RunReportShortcut(call, "report shortcut"); }

void HandleReportFolderShortcut(const ShortcutCall& call) {
  RunReportShortcut(call, "reportFolder shortcut");
}

void HandleTypedReportShortcut(const ShortcutCall& call) {
  RunReportShortcut(call, fmt::format("{} shortcut", call.objectWord));
}

}  // namespace vellora::shortcuts
