// The report and report-folder shortcuts. One set of body builders serves two roads: on the
// MetadataService road reads are posted to a query endpoint and writes are filed as plans of the
// domain "reports"; on the module road NormalizeReportShortcut hands the same body to the module
// command, which posts it to the API service. Builders read "@file" arguments relative to `cwd`,
// send nothing and throw vellora::Error with their usage or reading message.
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "shortcuts/dispatch.h"

namespace vellora::shortcuts {

using ReportArgs = std::vector<std::string>;  // the words after the project path, as typed

// A JSON object given whole, or up to six positional words ("folderId", "searchKeyWord", "page",
// "pageSize", "orderField", "orderType"; blank words leave their key unset, later words are
// ignored). "page" and "pageSize" default to 1 and 20 when absent or null; positional ones must
// be base-10 integers ("vellora get report: <key> must be an integer") and are stored as numbers.
nlohmann::json ReportListShortcutBody(const ReportArgs& args, const std::string& cwd);

// A JSON object given whole, or {"id": trimmed first word}; the usage text without a first word.
nlohmann::json ReportDetailShortcutBody(const ReportArgs& args, const std::string& cwd);

// The report spec: a create drops "id"; an update takes "<id> <spec>" or "<spec>", the id word
// replacing the spec's, and needs an id ("vellora update report: report id is required"). Specs
// are read under the label "vellora save report".
nlohmann::json ReportSaveShortcutBody(const ReportArgs& args, bool update, const std::string& cwd);

// {"id"} and, when the second word is not blank, "confirmdelete" as trimmed text.
nlohmann::json ReportDeleteShortcutBody(const ReportArgs& args);

// {} without a first word; a JSON object given whole; else {"searchKeyWord": trimmed word}.
nlohmann::json ReportFolderListShortcutBody(const ReportArgs& args, const std::string& cwd);

// As ReportDetailShortcutBody, with the folder's usage text.
nlohmann::json ReportFolderDetailShortcutBody(const ReportArgs& args, const std::string& cwd);

// Create: a lone JSON word is the folder (it must name it), else "<name> [options]" with the name
// word winning. Update: {"id"} and the options' keys, an options "id" winning.
nlohmann::json ReportFolderCreateShortcutBody(const ReportArgs& args, bool update, const std::string& cwd);

// {"id": trimmed first word}; the usage text without one.
nlohmann::json ReportFolderDeleteShortcutBody(const ReportArgs& args);

// The report save body of a typed report word, completed for its kind and checked. Save-body
// failures are wrapped in the word's usage text; a failed check is thrown as it is.
nlohmann::json TypedReportSaveShortcutBody(std::string_view object_word, const ReportArgs& args, bool update,
                                           const std::string& cwd);

// The module road's body: both words trimmed, the pair must be one the shortcuts serve (object
// words compared exactly), else "unsupported <word> shortcut action: <verb>". Sends nothing.
nlohmann::json NormalizeReportShortcut(std::string_view verb, std::string_view object_word,
                                       const ReportArgs& args, const std::string& cwd);

// The MetadataService road of "report"/"reports", "reportFolder" and the typed report words.
// A read builds its body before the client, so a body error wins over a configuration error.
void HandleReportShortcut(const ShortcutCall& call);
void HandleReportFolderShortcut(const ShortcutCall& call);
void HandleTypedReportShortcut(const ShortcutCall& call);

}  // namespace vellora::shortcuts
