// The report and report-folder request bodies shared by the MetadataService and module roads.
#include <fmt/format.h>

#include <array>
#include <cstdint>
#include <optional>

#include "base/error.h"
#include "base/strconv.h"
#include "base/unicode.h"
#include "metadata/values.h"
#include "shortcuts/plan.h"
#include "shortcuts/report.h"
#include "shortcuts/vocabulary.h"

namespace vellora::shortcuts {
namespace {

using nlohmann::json;

constexpr std::array<std::string_view, 6> kReportListKeys = {"folderId", "searchKeyWord", "page",
                                                             "pageSize", "orderField",    "orderType"};

bool FirstBlank(const ReportArgs& args) { return args.empty() || IsBlankShortcutArg(args[0]); }

// The trimmed word at `index`; "" when it is missing.
std::string Word(const ReportArgs& args, size_t index) {
  return index < args.size() ? base::TrimSpace(args[index]) : std::string();
}

// `arg` as a JSON object, or nothing when it is a plain value. A word that names a file ("@...")
// is never a plain value: a missing or broken file is an error, not an id or a filter.
std::optional<json> ObjectOrPlainValue(const std::string& arg, std::string_view label,
                                       const std::string& cwd) {
  if (base::TrimSpace(arg).starts_with('@')) return ReadShortcutSpec(arg, label, cwd);
  try {
    json body = metadata::ParseObject(arg, label, cwd);
    if (body.is_object()) return body;
  } catch (const Error&) {
    // Not a JSON object: the word is the value itself.
  }
  return std::nullopt;
}

// A JSON object given as the first word, or {key: trimmed first word}; `usage` without one.
json ObjectOrKey(const ReportArgs& args, std::string_view key, std::string_view label,
                 const std::string& usage, const std::string& cwd) {
  if (FirstBlank(args)) throw Error(usage);
  if (std::optional<json> body = ObjectOrPlainValue(args[0], label, cwd)) return *std::move(body);
  return json{{std::string(key), Word(args, 0)}};
}

// A base-10 integer with an optional sign and nothing else, within 64 bits.
std::optional<int64_t> ParseListInteger(std::string_view text) {
  try {
    return base::ParseInt(text);
  } catch (const base::NumError&) {
    return std::nullopt;
  }
}

void DefaultPaging(json& body) {
  for (const auto& [key, value] : {std::pair<const char*, int>{"page", 1}, {"pageSize", 20}}) {
    auto it = body.find(key);
    if (it == body.end() || it->is_null()) body[key] = value;
  }
}

}  // namespace

json ReportListShortcutBody(const ReportArgs& args, const std::string& cwd) {
  json body = json::object();
  std::optional<json> whole;
  if (!FirstBlank(args)) whole = ObjectOrPlainValue(args[0], "vellora get report", cwd);
  if (whole) {
    body = *std::move(whole);
  } else {
    for (size_t i = 0; i < args.size() && i < kReportListKeys.size(); ++i) {
      std::string word = Word(args, i);
      if (word.empty()) continue;
      const std::string key(kReportListKeys[i]);
      if (key != "page" && key != "pageSize") {
        body[key] = std::move(word);
        continue;
      }
      std::optional<int64_t> number = ParseListInteger(word);
      if (!number) throw Error(fmt::format("vellora get report: {} must be an integer", key));
      body[key] = *number;
    }
  }
  DefaultPaging(body);
  return body;
}

json ReportDetailShortcutBody(const ReportArgs& args, const std::string& cwd) {
  return ObjectOrKey(args, "id", "vellora detail report",
                     "vellora detail report <projectPath> <reportId|encodedBodyJson>", cwd);
}

json ReportSaveShortcutBody(const ReportArgs& args, bool update, const std::string& cwd) {
  constexpr std::string_view kLabel = "vellora save report";
  if (!update) {
    if (FirstBlank(args)) throw Error("vellora create report <projectPath> <encodedReportJson>");
    json spec = ReadShortcutSpec(args[0], kLabel, cwd);
    spec.erase("id");
    return spec;
  }
  if (FirstBlank(args)) {
    throw Error(
        "vellora update report <projectPath> <reportId> <encodedReportJson> OR vellora update report "
        "<projectPath> <encodedReportJson>");
  }
  json spec;
  if (args.size() >= 2) {
    spec = ReadShortcutSpec(args[1], kLabel, cwd);
    spec["id"] = Word(args, 0);
  } else {
    spec = ReadShortcutSpec(args[0], kLabel, cwd);
  }
  if (metadata::FirstShortcutValue(spec, {"id"}).empty())
    throw Error("vellora update report: report id is required");
  return spec;
}

json ReportDeleteShortcutBody(const ReportArgs& args) {
  if (FirstBlank(args)) throw Error("vellora delete report <projectPath> <reportId> [confirmdelete]");
  json body = {{"id", Word(args, 0)}};
  if (std::string confirm = Word(args, 1); !confirm.empty()) body["confirmdelete"] = std::move(confirm);
  return body;
}

json ReportFolderListShortcutBody(const ReportArgs& args, const std::string& cwd) {
  if (FirstBlank(args)) return json::object();
  return ObjectOrKey(args, "searchKeyWord", "vellora get reportFolder", "", cwd);
}

json ReportFolderDetailShortcutBody(const ReportArgs& args, const std::string& cwd) {
  return ObjectOrKey(args, "id", "vellora detail reportFolder",
                     "vellora detail reportFolder <projectPath> <folderId|encodedBodyJson>", cwd);
}

json ReportFolderCreateShortcutBody(const ReportArgs& args, bool update, const std::string& cwd) {
  const std::string label = update ? "vellora update reportFolder" : "vellora create reportFolder";
  if (FirstBlank(args)) {
    throw Error(update ? "vellora update reportFolder <projectPath> <folderId> <encodedOptionsJson>"
                       : "vellora create reportFolder <projectPath> <name> [encodedOptionsJson]");
  }
  if (!update && args.size() == 1 && LooksLikeShortcutJSONArg(args[0])) {
    json folder = ReadShortcutSpec(args[0], label, cwd);
    if (metadata::FirstShortcutValue(folder, {"name"}).empty())
      throw Error("vellora create reportFolder JSON requires name");
    return folder;
  }
  json body = json::object();
  if (update) body["id"] = Word(args, 0);
  if (args.size() >= 2 && !IsBlankShortcutArg(args[1])) {
    // The options come after the id of an update (an options "id" wins) but before the name of
    // a create (the name word wins).
    json options = ReadShortcutSpec(args[1], label, cwd);
    for (auto& [key, value] : options.items()) body[key] = std::move(value);
  }
  if (!update) body["name"] = Word(args, 0);
  return body;
}

json ReportFolderDeleteShortcutBody(const ReportArgs& args) {
  if (FirstBlank(args)) throw Error("vellora delete reportFolder <projectPath> <folderId>");
  return json{{"id", Word(args, 0)}};
}

}  // namespace vellora::shortcuts
