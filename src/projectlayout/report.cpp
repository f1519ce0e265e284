/*
 * Turns a finished layout check into one line of JSON on a stream, then into success or failure.
 * WriteDoctor prints the report and checks the stream before it looks at the errors, so a failing
 * project still gets its full report. Errors make the call throw, while warnings are only printed.
 */
#include <fmt/format.h>

#include <nlohmann/json.hpp>
#include <ostream>

#include "base/error.h"
#include "console/guarded.h"
#include "jsonx/writer.h"
#include "projectlayout/doctor.h"

namespace vellora::projectlayout {
namespace {

nlohmann::ordered_json IssuesJson(const std::vector<Issue>& issues) {
  nlohmann::ordered_json list = nlohmann::ordered_json::array();
  for (const Issue& i : issues) list.push_back({{"code", i.code}, {"path", i.path}, {"message", i.message}});
  return list;
}

}  // namespace

nlohmann::ordered_json EntryJson(const Entry& e) {
  nlohmann::ordered_json j = {{"name", e.name}, {"kind", e.kind}, {"role", e.role}, {"tracking", e.tracking}};
  // Written only when true, so a reader must take an absent "required" as false.
  if (e.required) j["required"] = true;
  return j;
}

nlohmann::ordered_json ReportJson(const Report& r) {
  nlohmann::ordered_json j = {{"status", r.status}, {"readOnly", true}, {"registered", r.registered}};
  if (r.scriptRoot) j["clientScripts"] = *r.scriptRoot;
  nlohmann::ordered_json entries = nlohmann::ordered_json::array();
  for (const Entry& e : r.entries) entries.push_back(EntryJson(e));
  j["entries"] = std::move(entries);
  j["errors"] = IssuesJson(r.errors);
  j["warnings"] = IssuesJson(r.warnings);
  j["summary"] = {{"errorCount", r.errors.size()},
                  {"rootEntryCount", r.entries.size()},
                  {"warningCount", r.warnings.size()}};
  return j;
}

std::optional<std::string> DoctorError(const Report& report) {
  // Warnings do not count: two errors and five warnings give "project layout check found 2
  // error(s)".
  if (report.errors.empty()) return std::nullopt;
  return fmt::format("project layout check found {} error(s)", report.errors.size());
}

void WriteDoctor(const std::string& project, std::ostream& out, const DoctorOptions& options) {
  Report report = Doctor(project, options);
  jsonx::Print(out, ReportJson(report), jsonx::kLine);
  // Comes before the error test, so output that did not arrive is reported ahead of a layout
  // failure.
  console::CheckWritten(out);
  if (auto error = DoctorError(report)) throw Error(*error);
}

}  // namespace vellora::projectlayout
