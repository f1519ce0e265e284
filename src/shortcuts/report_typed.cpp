// Typed report specs: the tabular, summary, matrix and ratio saves complete the spec with the
// defaults and canonical keys the report store expects, then refuse what it would not persist.
#include <fmt/format.h>

#include <initializer_list>
#include <span>

#include "base/error.h"
#include "base/unicode.h"
#include "cli/invocation.h"
#include "jsonx/text.h"
#include "jsonx/writer.h"
#include "metadata/values.h"
#include "shortcuts/plan.h"
#include "shortcuts/report.h"

namespace vellora::shortcuts {
namespace {

using nlohmann::json;
using Keys = std::span<const std::string_view>;

// The keys inside an entry of "source"."objects" that name its object.
constexpr std::string_view kEntryObjectKeys[] = {"objectId", "objId", "id", "object", "apiName"};
// MatrixGroupCount counts each of these keys as one group, so this list must hold distinct groups
// and not two spellings of the same one.
constexpr std::string_view kRowGroupKeys[] = {"transversegroupone", "transversegrouptwo",
                                              "transversegroupthree"};
constexpr std::string_view kColumnGroupKeys[] = {"lengthwaysgroupone", "lengthwaysgrouptwo"};
constexpr std::string_view kSelectedFieldKeys[] = {"mainobjectcolumnid", "mainObjectColumnId"};
constexpr std::string_view kDateFieldKeys[] = {"dateFieldId", "dateField", "groupFieldId"};
// The group key itself comes before the date field names that EnsureRatioDateGroup copies into it.
constexpr std::string_view kRatioDateGroupKeys[] = {"transversegroupone", "dateFieldId", "dateField",
                                                    "groupFieldId"};
constexpr std::string_view kRelationOptionKeys[] = {"option", "relationType"};
constexpr std::string_view kRelationFieldKeys[] = {"findId", "findid", "referenceFieldId"};
constexpr std::string_view kReportTypeKeys[] = {"reportTypeCustomId", "reporttypecustomid"};

// The flat keys that name the source object (index 0) and the related objects B, C and D.
constexpr std::string_view kSourceObjectKeys[] = {"objecta", "mainObjectId", "objectId"};
constexpr std::string_view kObjectBKeys[] = {"objectb", "relatedObjectId"};
constexpr std::string_view kObjectCKeys[] = {"objectc", "cObjectId", "cobjectid"};
constexpr std::string_view kObjectDKeys[] = {"objectd", "dObjectId", "dobjectid"};
// The index is shared with the positions in "source"."objects" and with the letters in
// ValidateReportRelation: 0 is the source object, 1 to 3 are B, C and D. MatrixRelationValue does
// not check the index, so callers must stay within 0 to 3.
constexpr Keys kObjectKeys[] = {kSourceObjectKeys, kObjectBKeys, kObjectCKeys, kObjectDKeys};

// FirstShortcutValue of `keys`.
std::string First(const json& spec, Keys keys) {
  return metadata::FirstShortcutValue(spec, std::vector<std::string>(keys.begin(), keys.end()));
}
// The span only points at the list's elements, which live until the end of the caller's full
// expression, so it must not be stored.
std::string First(const json& spec, std::initializer_list<std::string_view> keys) {
  return First(spec, Keys(keys.begin(), keys.size()));
}

bool HasValue(const json& spec, Keys keys) { return !First(spec, keys).empty(); }
bool HasValue(const json& spec, std::initializer_list<std::string_view> keys) {
  return !First(spec, keys).empty();
}

// `spec[key]` when it is a JSON object; an empty object otherwise.
const json& ObjectAt(const json& spec, const char* key) {
  // Static, because a reference to it is returned. With it, callers can look up keys in a missing
  // or mistyped section without testing for it first.
  static const json kNone = json::object();
  auto it = spec.find(key);
  return it != spec.end() && it->is_object() ? *it : kNone;
}

bool IsNonEmptyList(const json& spec, const char* key) {
  auto it = spec.find(key);
  return it != spec.end() && it->is_array() && !it->empty();
}

// The first of `keys` that holds a non-empty list; nullptr when none does.
const json* FirstNonEmptyList(const json& spec, std::initializer_list<const char*> keys) {
  for (const char* key : keys) {
    // The pointer leads into the spec itself, so callers copy the list when they store it under
    // another key.
    if (IsNonEmptyList(spec, key)) return &spec.at(key);
  }
  return nullptr;
}

// Trims as well as lowers, so " Inner " compares equal to "inner".
std::string Lower(std::string_view text) { return base::ToLower(base::TrimSpace(text)); }

void SetShortcutDefault(json& spec, const std::string& key, std::string_view value) {
  // A key that is present but reads as empty counts as unset and is overwritten.
  if (!HasValue(spec, {key})) spec[key] = std::string(value);
}

// --- Look-ups --------------------------------------------------------------------------------

std::string MatrixReportTypeCustomID(const json& spec) {
  // The top level wins over "source"; an empty result means the spec uses no custom report type.
  std::string id = First(spec, kReportTypeKeys);
  return id.empty() ? First(ObjectAt(spec, "source"), kReportTypeKeys) : id;
}

// Entry `index` of "source"."objects": a text entry yields itself for every key, an object entry
// the first value of `keys`; a missing entry or one of another type yields "".
std::string SourceObjectValue(const json& spec, size_t index, Keys keys) {
  const json& source = ObjectAt(spec, "source");
  auto objects = source.find("objects");
  // Checks the type and the length before indexing, so a short list gives "" like a missing one.
  if (objects == source.end() || !objects->is_array() || index >= objects->size()) return "";
  const json& entry = (*objects)[index];
  if (entry.is_string()) return base::TrimSpace(entry.get<std::string>());
  return entry.is_object() ? First(entry, keys) : "";
}

// The value naming the source object (index 0) or a related object: its flat keys, then its
// entry. The entry keys are not read at the top level, where an update's "id" is the report's.
std::string MatrixRelationValue(const json& spec, size_t index) {
  // With "source"."objects" set to ["Account", {"objectId": "Contact"}] and no flat keys, index 0
  // gives "Account", index 1 gives "Contact" and index 2 gives "".
  std::string value = First(spec, kObjectKeys[index]);
  return value.empty() ? SourceObjectValue(spec, index, kEntryObjectKeys) : value;
}

bool HasReportSource(const json& spec) {
  // Either a custom report type or a source object is enough.
  return !MatrixReportTypeCustomID(spec).empty() || !MatrixRelationValue(spec, 0).empty();
}

bool HasReportObjectAt(const json& spec, size_t index) { return !MatrixRelationValue(spec, index).empty(); }

bool HasSelectedReportFields(const json& spec) {
  return HasValue(spec, kSelectedFieldKeys) || IsNonEmptyList(spec, "fields");
}

bool HasAnyMatrixSummary(const json& spec) {
  return IsNonEmptyList(spec, "summaries") || IsNonEmptyList(spec, "gathers") ||
         HasValue(spec, {"gatherfieldname", "gatherFieldName", "totalrecord"});
}

// The "groups" list under `key` when it is a non-empty list, else the values of the flat keys.
size_t MatrixGroupCount(const json& spec, const char* key, Keys flat) {
  const json& groups = ObjectAt(spec, "groups");
  // A non-empty list decides the count alone and the flat keys are then ignored. With three
  // entries in groups.rows the count is 3; without that list, transversegroupone and
  // transversegrouptwo together give 2.
  if (IsNonEmptyList(groups, key)) return groups.at(key).size();
  size_t count = 0;
  for (std::string_view k : flat) count += HasValue(spec, {k}) ? 1 : 0;
  return count;
}

std::string ReportRelationFieldValue(const json& spec, size_t index, std::string_view flat_key) {
  std::string value = First(spec, {flat_key});
  return value.empty() ? SourceObjectValue(spec, index, kRelationFieldKeys) : value;
}

bool IsShortcutTruthy(std::string_view text) { return cli::InList("true 1 yes", Lower(text)); }

bool IsSupportedReportDateType(std::string_view text) {
  return cli::InList("day week month quarter year fy fq cy cq", Lower(text));
}

// --- Normalisers -----------------------------------------------------------------------------

void NormalizeReportBaseSpec(json& spec, std::string_view kind) {
  // The kind is forced over whatever the spec says, while the three settings below are only filled
  // in when they have no value.
  spec["type"] = std::string(kind);
  spec["reporttype"] = std::string(kind);
  SetShortcutDefault(spec, "issolvane", "true");
  // This default also counts as a statistic in HasAnyMatrixSummary, so changing it affects what
  // RequireStatistic accepts.
  SetShortcutDefault(spec, "totalrecord", "1");
  SetShortcutDefault(spec, "scope", "user");
}

// Copies row and column lists given at the top level into "groups", where MatrixGroupCount looks
// for them. With "rows" set to ["Region"], groups.rows becomes ["Region"] and the top-level list
// stays in place.
void EnsureMatrixGroups(json& spec) {
  // A "groups" value that is not an object is replaced, since the lines below need to add keys to
  // it.
  if (!spec.contains("groups") || !spec["groups"].is_object()) spec["groups"] = json::object();
  json& groups = spec["groups"];
  // Only a missing key is filled. An empty groups.rows is left as it is, and the count then comes
  // from the flat keys.
  if (!groups.contains("rows")) {
    if (const json* rows = FirstNonEmptyList(spec, {"rows", "rowGroups", "transverseGroups"}))
      groups["rows"] = *rows;
  }
  if (!groups.contains("columns")) {
    if (const json* columns = FirstNonEmptyList(spec, {"columns", "columnGroups", "lengthwaysGroups"})) {
      groups["columns"] = *columns;
    }
  }
}

void EnsureMatrixSummaries(json& spec) {
  // Statistics already given as summaries or gathers win, and the shorthand field lists are then
  // not read.
  if (IsNonEmptyList(spec, "summaries") || IsNonEmptyList(spec, "gathers")) return;
  const json* fields = FirstNonEmptyList(spec, {"summaryFields", "gatherFields"});
  if (fields == nullptr) return;
  json summaries = json::array();
  for (const json& field : *fields) {
    // An object entry is taken as a complete summary. A plain entry becomes a sum: "Amount" turns
    // into {"fieldId": "Amount", "method": "sum"}.
    if (field.is_object()) {
      summaries.push_back(field);
      continue;
    }
    std::string id = jsonx::TextOf(field);
    // Entries without text are skipped, and if nothing remains the key "summaries" is not written
    // at all.
    if (!id.empty()) summaries.push_back({{"fieldId", id}, {"method", "sum"}});
  }
  if (!summaries.empty()) spec["summaries"] = std::move(summaries);
}

void EnsureRatioDateGroup(json& spec) {
  // An explicit group is kept; otherwise the date field also becomes the first row group.
  if (HasValue(spec, {"transversegroupone"})) return;
  if (std::string field = First(spec, kDateFieldKeys); !field.empty()) {
    spec["transversegroupone"] = field;
  }
}

void EnsureRatioExpressions(json& spec) {
  // An expression given under either spelling is kept as it is.
  if (HasValue(spec, {"tbhbexpression", "tbhbExpression"})) return;
  const json* list =
      FirstNonEmptyList(spec, {"ratioExpressions", "comparisonExpressions", "tbhbExpressions"});
  if (list == nullptr) return;
  try {
    // The value stored is text, not nested JSON: the list is wrapped as {"data": [...]} and
    // encoded. The right side is evaluated before the key is created, so a failed encoding does
    // not leave a null behind.
    spec["tbhbexpression"] = jsonx::Marshal(json{{"data", *list}});
  } catch (const Error&) {
    // A list that cannot be encoded (text that is not UTF-8) leaves the key unset.
  }
}

void NormalizeSummaryReportSpec(json& spec) {
  NormalizeReportBaseSpec(spec, "Summary");
  // This fills groups.columns too when a column list is given, although the summary validator
  // counts only rows.
  EnsureMatrixGroups(spec);
  EnsureMatrixSummaries(spec);
}

void NormalizeMatrixReportSpec(json& spec) {
  NormalizeReportBaseSpec(spec, "Matrix");
  EnsureMatrixGroups(spec);
  EnsureMatrixSummaries(spec);
}

// Runs in a fixed order: the date group is settled first, because the date condition and the
// default columns below are derived from it.
void NormalizeRatioReportSpec(json& spec) {
  NormalizeReportBaseSpec(spec, "ratio");
  EnsureRatioDateGroup(spec);
  EnsureRatioExpressions(spec);
  SetShortcutDefault(spec, "transversedatetypeone", "month");
  // With only dateFieldId "CloseDate" given, the group and datecon become "CloseDate" and the
  // selected columns become "totalrecord,CloseDate". Columns or fields chosen in the spec are not
  // replaced.
  if (std::string group = First(spec, kRatioDateGroupKeys); !group.empty()) {
    SetShortcutDefault(spec, "datecon", group);
    if (!HasSelectedReportFields(spec)) spec["mainobjectcolumnid"] = "totalrecord," + group;
  }
  if (std::string location = First(spec, {"datelocation", "dateLocation"}); !location.empty()) {
    // The value is stored under the lowercase key whichever spelling was given, so " End " in
    // dateLocation is saved as "end" in datelocation.
    spec["datelocation"] = Lower(location);
  }
}

// --- Validators ------------------------------------------------------------------------------

[[noreturn]] void Refuse(const std::string& message) { throw Error(message); }

void RequireSource(const json& spec, std::string_view word) {
  if (!HasReportSource(spec)) {
    Refuse(
        fmt::format("vellora {} requires source object: provide objecta/mainObjectId/source.objects[0] or "
                    "reporttypecustomid",
                    word));
  }
}

void RequireSelectedFields(const json& spec, std::string_view word) {
  if (!HasSelectedReportFields(spec)) {
    Refuse(fmt::format("vellora {} requires selected fields: provide fields[] or mainobjectcolumnid", word));
  }
}

void RequireStatistic(const json& spec, std::string_view word) {
  if (!HasAnyMatrixSummary(spec)) {
    Refuse(fmt::format(
        "vellora {} requires a statistic: provide summaries[], gathers[], gatherfieldname, or totalrecord",
        word));
  }
}

// Checks that each related object states how it is joined and through which field. It also writes
// the cleaned join option back into the spec, which is why the validators take a spec they can
// change.
void ValidateReportRelation(json& spec, std::string_view word) {
  // A spec built on a custom report type needs no join details, so its related objects are not
  // checked.
  if (!MatrixReportTypeCustomID(spec).empty()) return;
  // The leading space only shifts the letters so that index 1 is b. For index 2 the keys become
  // optionc and cfindid, and messages name object C.
  constexpr std::string_view kLetters = " bcd";
  for (size_t index = 1; index <= 3; ++index) {
    // An absent object is skipped and does not end the loop, so object C is still checked when B
    // is missing.
    if (!HasReportObjectAt(spec, index)) continue;
    const char letter = kLetters[index];
    const std::string option_key = std::string("option") + letter;
    const std::string find_key = std::string(1, letter) + "findid";
    const char upper = static_cast<char>(letter - 'a' + 'A');
    std::string option = First(spec, {option_key});
    if (option.empty()) option = SourceObjectValue(spec, index, kRelationOptionKeys);
    option = Lower(option);
    // Stored before it is checked, so an accepted option is always saved trimmed and in lower case
    // under its flat key, even when it came from the source entry.
    if (!option.empty()) spec[option_key] = option;
    if (option.empty()) {
      Refuse(fmt::format(
          "vellora {} source object {} requires {} or source.objects[{}].option (expected inner or "
          "outer)",
          word, upper, option_key, index));
    }
    if (option != "inner" && option != "outer") {
      Refuse(fmt::format("vellora {} {}/source.objects[{}].option must be inner or outer", word, option_key,
                         index));
    }
    // The join field is only required to be present; unlike the option, it is not copied to the
    // flat key.
    if (ReportRelationFieldValue(spec, index, find_key).empty()) {
      Refuse(fmt::format("vellora {} source object {} requires {} or source.objects[{}].findId", word, upper,
                         find_key, index));
    }
  }
}

// Takes a changeable spec only to fit the pointer type in ReportKind; nothing is written here.
void ValidateTabularReportSpec(json& spec) {
  RequireSource(spec, "reportTabular");
  RequireSelectedFields(spec, "reportTabular");
}

// The order of the checks decides which message a spec with several gaps gets: the source first,
// then groups, fields, relations and the statistic.
void ValidateSummaryReportSpec(json& spec) {
  RequireSource(spec, "reportSummary");
  size_t rows = MatrixGroupCount(spec, "rows", kRowGroupKeys);
  if (rows == 0) {
    Refuse(
        "vellora reportSummary requires row groups: provide groups.rows, rows, or "
        "transversegroupone/two/three");
  }
  if (rows > 3) {
    Refuse(
        "vellora reportSummary supports up to 3 row groups, matching main-svc transversegroupone/two/three");
  }
  RequireSelectedFields(spec, "reportSummary");
  ValidateReportRelation(spec, "reportSummary");
  RequireStatistic(spec, "reportSummary");
}

void ValidateMatrixChart(const json& spec) {
  const json& chart = ObjectAt(spec, "chart");
  // Only a flag turns the chart checks on; a "chart" object without one is not checked. With
  // showChart "true" and a chart holding type and x but no y, the last test refuses the spec.
  bool shown = IsShortcutTruthy(First(spec, {"isshowchart", "showChart"})) ||
               IsShortcutTruthy(First(ObjectAt(spec, "options"), {"showChart"}));
  if (!shown) return;
  if (!HasValue(spec, {"dashboardtype", "dashboardType"}) && !HasValue(chart, {"type"})) {
    Refuse("vellora reportMatrix with isshowchart=true requires dashboardtype or chart.type");
  }
  if (!HasValue(spec, {"xcon", "xCon"}) && !HasValue(chart, {"x"})) {
    Refuse("vellora reportMatrix with isshowchart=true requires xcon or chart.x");
  }
  if (!HasValue(spec, {"ycon", "yCon"}) && !HasValue(chart, {"y"})) {
    Refuse("vellora reportMatrix with isshowchart=true requires ycon or chart.y");
  }
}

void ValidateMatrixDateRange(const json& spec) {
  constexpr std::string_view kRangeKeys[] = {"datarange", "dataRange",    "reportTimeType", "startdate",
                                             "startDate", "startdatestr", "startDateStr",   "enddate",
                                             "endDate",   "enddatestr",   "endDateStr"};
  // Without any range key there is nothing to tie to a date field, so the spec passes.
  if (!HasValue(spec, kRangeKeys)) return;
  // One date field is enough, whether given as a date condition, as a flat field name, or inside
  // timeFrame or dateRange.
  if (HasValue(spec, {"datecon", "dateCon", "dateCondition"}) || HasValue(spec, kDateFieldKeys) ||
      HasValue(ObjectAt(spec, "timeFrame"), {"dateFieldId", "fieldId"}) ||
      HasValue(ObjectAt(spec, "dateRange"), {"dateFieldId"})) {
    return;
  }
  Refuse(
      "vellora reportMatrix with datarange/startdate/enddate requires datecon, dateCondition, or "
      "timeFrame.dateFieldId");
}

void ValidateMatrixReportSpec(json& spec) {
  // All three flat row keys are counted, although only two rows are allowed, so that a third one
  // is refused below and not silently lost.
  size_t rows = MatrixGroupCount(spec, "rows", kRowGroupKeys);
  size_t columns = MatrixGroupCount(spec, "columns", kColumnGroupKeys);
  if (rows == 0 || columns == 0) {
    Refuse(
        "vellora reportMatrix requires both row groups and column groups: provide groups.rows/groups.columns "
        "or rows/columns");
  }
  if (rows >= 3)
    Refuse(
        "vellora reportMatrix supports up to 2 row groups; a third row group is not persisted by main-svc");
  // There are only two flat column keys, so this limit can be passed only by a groups.columns
  // list.
  if (columns >= 3)
    Refuse("vellora reportMatrix supports up to 2 column groups, matching main-svc lengthwaysgroupone/two");
  RequireSelectedFields(spec, "reportMatrix");
  ValidateReportRelation(spec, "reportMatrix");
  RequireStatistic(spec, "reportMatrix");
  ValidateMatrixChart(spec);
  ValidateMatrixDateRange(spec);
}

void ValidateRatioReportSpec(json& spec) {
  RequireSource(spec, "reportRatio");
  // Any of the names will do, because the normaliser has already copied a date field into
  // transversegroupone when that was empty.
  if (!HasValue(spec, kRatioDateGroupKeys)) {
    Refuse(
        "vellora reportRatio requires date group field: provide dateFieldId/dateField/groupFieldId or "
        "transversegroupone");
  }
  RequireSelectedFields(spec, "reportRatio");
  ValidateReportRelation(spec, "reportRatio");
  std::string location = Lower(First(spec, {"datelocation", "dateLocation"}));
  // An absent location is allowed and stays absent; only a value other than first or end is
  // refused.
  if (!location.empty() && location != "first" && location != "end") {
    Refuse("vellora reportRatio datelocation must be first or end");
  }
  std::string date_type = First(spec, {"transversedatetypeone", "transverseDateTypeOne"});
  // The comparison ignores case, but the value is not rewritten: "FY" passes and is saved as "FY".
  if (!date_type.empty() && !IsSupportedReportDateType(date_type)) {
    Refuse(
        "vellora reportRatio transversedatetypeone must be day, week, month, quarter, year, FY, FQ, CY, or "
        "CQ");
  }
}

// A report kind: its normaliser and its validator.
struct ReportKind {
  std::string_view word;  // "" for the matrix kind, which takes every other word
  // Completes the spec in place and must run before validate, which reads the keys and defaults it
  // fills in.
  void (*normalize)(json& spec);
  void (*validate)(json& spec);
};

void NormalizeTabularReportSpec(json& spec) { NormalizeReportBaseSpec(spec, "Tabular"); }

// The first matching row is used and the empty word matches everything, so the matrix row must
// stay last; a new kind placed after it would never be reached.
constexpr ReportKind kReportKinds[] = {
    {"reportRatio", NormalizeRatioReportSpec, ValidateRatioReportSpec},
    {"reportSummary", NormalizeSummaryReportSpec, ValidateSummaryReportSpec},
    {"reportTabular", NormalizeTabularReportSpec, ValidateTabularReportSpec},
    {"", NormalizeMatrixReportSpec, ValidateMatrixReportSpec},
};

}  // namespace

// Builds the ordinary report save body, then completes and checks it for the kind the word names.
// The same object is changed in both steps and returned, so callers receive the completed spec.
json TypedReportSaveShortcutBody(std::string_view object_word, const ReportArgs& args, bool update,
                                 const std::string& cwd) {
  json spec;
  try {
    spec = ReportSaveShortcutBody(args, update, cwd);
  } catch (const Error&) {
    // Called inside the handler so that the error being handled is still current. Checks further
    // down stay outside the try because their messages already name the word.
    RethrowWrapped(
        update ? fmt::format("vellora update {0} <projectPath> <reportId> <encodedReportJson|@file> OR "
                             "vellora update {0} <projectPath> <encodedReportJson|@file>: ",
                             object_word)
               : fmt::format("vellora create {} <projectPath> <encodedReportJson|@file>: ", object_word));
  }
  for (const ReportKind& kind : kReportKinds) {
    // The word is compared exactly, so a caller must trim it first; reportMatrix matches no named
    // row and ends at the last one.
    if (!kind.word.empty() && kind.word != object_word) continue;
    kind.normalize(spec);
    kind.validate(spec);
    break;
  }
  return spec;
}

}  // namespace vellora::shortcuts
