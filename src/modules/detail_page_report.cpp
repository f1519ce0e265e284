/*
 * Runs the detail-page report verbs: it finds the verb's endpoint, builds a request body from the
 * words, posts it and prints the answer. RequestBody settles the shape of the command line, and
 * for the saving verbs it hands the parsed definition to DetailPageReportSaveBody. That function
 * checks the assignment, then has ChartRow check and reshape the charts one by one, sharing a set
 * of report ids between them. A failed check throws before the post, so a definition is sent
 * complete or not at all.
 */
#include "modules/detail_page_report.h"

#include <fmt/format.h>

#include <nlohmann/json.hpp>
#include <set>
#include <string_view>

#include "base/error.h"
#include "base/gotext.h"
#include "base/unicode.h"
#include "cli/invocation.h"
#include "config/config.h"
#include "console/guarded.h"
#include "jsonx/jsonx.h"
#include "jsonx/member.h"
#include "jsonx/request.h"
#include "jsonx/writer.h"
#include "modules/endpoints.h"
#include "modules/generic.h"
#include "modules/request.h"

namespace vellora::modules {
namespace {

using cli::InList;
using jsonx::Member;
using nlohmann::json;

constexpr std::string_view kModule = "detailPageReport";
constexpr size_t kMaxCharts = 10;
constexpr size_t kMaxTitle = 50;
constexpr const char* kNoScreening = "\u65e0";

// Accepts a plain value or an object holding it. The words main, master and default, in any letter
// case, become the empty string: {"recordType": {"mode": "Master"}} gives "".
std::string RecordType(const json& spec) {
  json value = FirstWholeMember(spec, {"recordTypeId", "recordType", "recordtype"});
  if (value.is_object()) value = FirstWholeMember(value, {"id", "recordTypeId", "mode"});
  const std::string type = AnyString(value);
  return InList("main master default", base::ToLower(type)) ? "" : type;
}

json ChartRow(const json& chart, size_t index, const std::string& object, std::set<std::string>& reports) {
  if (!chart.is_object()) throw Error(fmt::format("detailPageReport charts[{}] must be an object", index));
  const std::string report =
      FirstAnyString({Member(chart, "reportId"), Member(chart, "reportid"), Member(chart, "report")});
  if (report.empty()) throw Error(fmt::format("detailPageReport charts[{}] requires reportId", index));
  // `reports` is shared by the rows of one definition; insert reports false for an id that an
  // earlier row has already added.
  if (!reports.insert(report).second) {
    throw Error(
        fmt::format("a report can only appear once in the same detailPageReport assignment: {}", report));
  }
  const std::string mode = base::ToLower(AnyString(Member(chart, "filterMode")));
  // An absent or empty mode is accepted and means the same as none.
  if (!mode.empty() && !InList("none currentrecord current-record", mode)) {
    throw Error(fmt::format("detailPageReport charts[{}] filterMode must be none or currentRecord", index));
  }
  const std::string title = FirstAnyString({Member(chart, "title")});
  // Counts characters, not bytes, so a title of 50 three-byte characters is accepted although it
  // takes 150 bytes.
  if (base::RuneCount(title) > kMaxTitle) {
    throw Error(fmt::format("detailPageReport charts[{}] title supports at most 50 characters", index));
  }
  const bool current = mode == "currentrecord" || mode == "current-record";
  // The chart id, the report name and the show-refresh flag go to the platform as they were given.
  const json shown = FirstWholeMember(chart, {"showRefresh", "isshow"});
  // The two screening members must agree: a chart filtered to the current record carries the
  // object and false, an unfiltered one carries kNoScreening and true. `sort` is the zero-based
  // place in the charts array, so the order of the definition is the order sent.
  return {{"detailid", FirstWholeMember(chart, {"id", "detailid"})},
          {"reportid", report},
          {"reportname", FirstWholeMember(chart, {"reportName", "reportname"})},
          {"title", title},
          {"screening", current ? object : kNoScreening},
          {"whetherDisableScreening", !current},
          {"isshow", shown.is_null() ? json(false) : shown},
          {"sort", index}};
}

// args[0] is the project path, so a verb that needs nothing more expects a size of one.
json RequestBody(const std::string& verb, const std::vector<std::string>& args, const std::string& cwd) {
  if (InList("get getList", verb)) {
    if (args.size() != 1) throw Error(fmt::format("vellora {} detailPageReport <projectPath>", verb));
    return json::object();
  }
  if (InList("detail delete", verb)) {
    if (args.size() != 2 || base::TrimSpace(args[1]).empty()) {
      throw Error(fmt::format("vellora {} detailPageReport <projectPath> <assignment-id>", verb));
    }
    return {{"id", base::TrimSpace(args[1])}};
  }
  // Verbs not handled above are treated as saves here. HandleDetailPageReport has already refused
  // verbs without an endpoint row, which leaves create, update and save.
  const std::string usage =
      fmt::format("vellora {} detailPageReport <projectPath> [assignment-id] <@spec.json>", verb);
  std::string id;
  std::string spec_word;
  if (args.size() == 2) {
    spec_word = args[1];
  } else if (verb == "update" && args.size() == 3 && !base::TrimSpace(args[1]).empty()) {
    id = base::TrimSpace(args[1]);
    spec_word = args[2];
  } else {
    throw Error(usage);
  }
  json spec = jsonx::ParseEncodedObject(spec_word, verb + " detailPageReport", cwd);
  // The id word replaces an id in the definition, and it also wins over placementId, which is
  // looked at after id.
  if (!id.empty()) spec["id"] = id;
  return DetailPageReportSaveBody(spec);
}

}  // namespace

json DetailPageReportSaveBody(const json& spec) {
  const std::string object =
      FirstAnyString({Member(spec, "object"), Member(spec, "objectId"), Member(spec, "objid")});
  if (object.empty()) throw Error("detailPageReport requires object");
  const json data = {{"id", FirstAnyString({Member(spec, "id"), Member(spec, "placementId")})},
                     {"objid", object},
                     {"recordtype", RecordType(spec)}};
  auto charts = spec.find("charts");
  // An empty array is refused as well as a missing one, so a save cannot be used to clear the
  // charts.
  if (charts == spec.end() || !charts->is_array() || charts->empty() || charts->size() > kMaxCharts) {
    throw Error("detailPageReport requires an explicit charts array containing 1 to 10 items");
  }
  json rows = json::array();
  std::set<std::string> reports;
  for (size_t i = 0; i < charts->size(); ++i) rows.push_back(ChartRow((*charts)[i], i, object, reports));
  // Both members hold JSON as text, not nested objects.
  return {{"data", jsonx::MarshalRequest(data)}, {"chartData", jsonx::MarshalRequest(rows)}};
}

void HandleDetailPageReport(const cli::Invocation& inv) {
  const std::string project = ProjectPath(inv.rest, inv.cwd);
  const config::Config cfg = config::Load(TypedProjectPath(inv.rest, inv.cwd));
  const Endpoint* row = FindEndpoint(kModule, inv.verb);
  // This must come before RequestBody, which would read an unknown verb as a save, and before
  // `row` is dereferenced.
  if (row == nullptr) cli::UnsupportedAction("detailPageReport", inv.verb);
  const json body = RequestBody(inv.verb, inv.rest, inv.cwd);
  json answer;
  PostClassResponse(project, cfg, row->base, row->path, body, answer);
  jsonx::Print(inv.out, answer, jsonx::kLine);
  console::CheckWritten(inv.out);
}

}  // namespace vellora::modules
