// Typed report saves: the spec each kind files after normalisation, the checks that refuse a
// spec (one case per message, the first failing check winning), and the wrapped usage texts.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "base/error.h"
#include "shortcuts/report.h"
#include "support/temp_dir.h"

namespace vellora::test {
namespace {

using nlohmann::json;

// The filed spec of a create (an update when `update`), or {"error": message}.
json TypedReportOutcome(const std::string& word, const json& spec, bool update = false) {
  // Only an Error becomes a value here. An exception of another type, such as a JSON type error,
  // leaves the helper and fails the running test instead of being compared as a refusal.
  try {
    // The spec is dumped to text because the save body takes its arguments as strings, the way a
    // command line delivers them. The call therefore includes parsing the text back, and a case
    // can show what happens to a number such as 12345678901234567 on that trip.
    return shortcuts::TypedReportSaveShortcutBody(word, {spec.dump()}, update, "");
  } catch (const Error& e) {
    // The double braces build an object with one key, not an array. AcceptedSpecs looks for this
    // "error" key to tell a refusal from a filed spec, so the key must stay the same in both
    // places.
    return {{"error", e.what()}};
  }
}

// What base normalisation adds to every kind.
json TypedReportWithBase(json spec, const std::string& kind) {
  // Both keys are assigned unconditionally, so a type already in the spec is replaced. The caller
  // passes the kind exactly as it is filed: "Summary" and "Matrix" are capitalised, but "ratio" is
  // lower case.
  spec["type"] = kind;
  spec["reporttype"] = kind;
  // These three are defaults, filled in only where the key is missing, and their values are
  // strings, not a boolean or a number.
  for (const auto& [key, value] :
       {std::pair<const char*, const char*>{"issolvane", "true"}, {"totalrecord", "1"}, {"scope", "user"}}) {
    // contains() is also true for a key holding null, so a null scope passed in here would stay
    // null. The save body does replace a null scope with "user", which the first case of
    // NormalisedSpecs shows with its expected spec written out in full.
    if (!spec.contains(key)) spec[key] = value;
  }
  return spec;
}

// A matrix spec that passes every check.
json TypedReportMatrix() {
  // One selected field, one row group and one column group are enough. There is no objecta,
  // because a matrix is accepted without a source object. Adding or removing a key here changes
  // which check the cases built on it reach first.
  return {{"fields", {"f"}}, {"transversegroupone", "t1"}, {"lengthwaysgroupone", "c1"}};
}

// `spec` with the keys of `extra` set.
json TypedReportWith(json spec, const json& extra) {
  // update() works on top-level keys only: a key in both is replaced whole, and nested objects are
  // not merged. `spec` is a copy, so the caller's matrix stays as it was for the next case.
  spec.update(extra);
  return spec;
}

// Each case compares the complete filed spec, so an extra key fails as surely as a missing one.
// Input keys stay under the spelling they came in with, beside the keys derived from them: " End "
// remains in dateLocation while datelocation gets "end".
TEST(TypedReportSpecTest, NormalisedSpecs) {
  struct Case {
    // `word` is the shortcut word, from which the save body works out the kind: reportTabular
    // files "Tabular" and reportRatio files "ratio".
    std::string name, word;
    // In the summary case, five summaryFields give three summaries. The empty string and the null
    // are dropped, "f1" gets the default method sum, the object keeps avg, and the number
    // 12345678901234567 becomes a string fieldId. It is above 2^53 and odd, so a detour through a
    // double would change its last digit.
    json spec;
    // The ratio date case shows how far one value spreads: dateFieldId "d1" fills
    // transversegroupone, datecon and mainobjectcolumnid ("totalrecord,d1"), and the date type
    // defaults to month. Where the spec has fields, no mainobjectcolumnid is derived, and a
    // datecon already set, even to "0", is kept.
    json want;
  };
  const std::vector<Case> cases = {
      {"the kind replaces the spec's and a set total stays",
       "reportTabular",
       {{"objecta", "A"}, {"fields", {"f"}}, {"type", "Matrix"}, {"totalrecord", "0"}, {"scope", nullptr}},
       {{"objecta", "A"},
        {"fields", {"f"}},
        {"type", "Tabular"},
        {"reporttype", "Tabular"},
        {"totalrecord", "0"},
        {"issolvane", "true"},
        {"scope", "user"}}},
      {"summary groups and summaries from the flat lists",
       "reportSummary",
       {{"objecta", "A"},
        {"fields", {"f"}},
        {"groups", "x"},
        {"rows", {{{"field", "r1"}}, "r2"}},
        {"summaryFields", {"f1", "", nullptr, {{"fieldId", "f2"}, {"method", "avg"}}, 12345678901234567}}},
       TypedReportWithBase(
           {{"objecta", "A"},
            {"fields", {"f"}},
            {"groups", {{"rows", {{{"field", "r1"}}, "r2"}}}},
            {"rows", {{{"field", "r1"}}, "r2"}},
            {"summaryFields", {"f1", "", nullptr, {{"fieldId", "f2"}, {"method", "avg"}}, 12345678901234567}},
            {"summaries",
             {{{"fieldId", "f1"}, {"method", "sum"}},
              {{"fieldId", "f2"}, {"method", "avg"}},
              {{"fieldId", "12345678901234567"}, {"method", "sum"}}}}},
           "Summary")},
      {"matrix: a null rows key counts as present, an empty summaries list does not",
       "reportMatrix",
       {{"fields", {"f"}},
        {"transversegroupone", "t1"},
        {"groups", {{"rows", nullptr}}},
        {"rowGroups", {"ignored"}},
        {"columnGroups", {"c1", "c2"}},
        {"summaries", json::array()},
        {"gatherFields", {"g"}}},
       TypedReportWithBase({{"fields", {"f"}},
                            {"transversegroupone", "t1"},
                            {"groups", {{"rows", nullptr}, {"columns", {"c1", "c2"}}}},
                            {"rowGroups", {"ignored"}},
                            {"columnGroups", {"c1", "c2"}},
                            {"summaries", {{{"fieldId", "g"}, {"method", "sum"}}}},
                            {"gatherFields", {"g"}}},
                           "Matrix")},
      {"matrix relation option written back lower-cased",
       "reportMatrix",
       {{"fields", {"f"}},
        {"transversegroupone", "t1"},
        {"lengthwaysgroupone", "c1"},
        {"objectb", "B"},
        {"bfindid", "ref"},
        {"optionb", " Inner "}},
       TypedReportWithBase({{"fields", {"f"}},
                            {"transversegroupone", "t1"},
                            {"lengthwaysgroupone", "c1"},
                            {"objectb", "B"},
                            {"bfindid", "ref"},
                            {"optionb", "inner"},
                            {"groups", json::object()}},
                           "Matrix")},
      {"ratio date group, defaults and derived columns",
       "reportRatio",
       {{"objecta", "A"}, {"dateFieldId", "d1"}, {"dateLocation", " End "}},
       TypedReportWithBase({{"objecta", "A"},
                            {"dateFieldId", "d1"},
                            {"dateLocation", " End "},
                            {"transversegroupone", "d1"},
                            {"datecon", "d1"},
                            {"transversedatetypeone", "month"},
                            {"mainobjectcolumnid", "totalrecord,d1"},
                            {"datelocation", "end"}},
                           "ratio")},
      {"ratio expressions encoded, selected fields kept, a set date condition stays",
       "reportRatio",
       {{"objecta", "A"},
        {"transversegroupone", "g"},
        {"datecon", "0"},
        {"fields", {"f"}},
        {"transversedatetypeone", "FQ"},
        {"ratioExpressions", {{{"a", "<b>"}, {"n", 12345678901234567}}}}},
       TypedReportWithBase({{"objecta", "A"},
                            {"transversegroupone", "g"},
                            {"datecon", "0"},
                            {"fields", {"f"}},
                            {"transversedatetypeone", "FQ"},
                            {"ratioExpressions", {{{"a", "<b>"}, {"n", 12345678901234567}}}},
                            {"tbhbexpression", R"({"data":[{"a":"\u003cb\u003e","n":12345678901234567}]})"}},
                           "ratio")},
      {"ratio keeps a camel-case expression",
       "reportRatio",
       {{"objecta", "A"},
        {"dateField", "d"},
        {"fields", {"f"}},
        {"tbhbExpression", "x"},
        {"tbhbExpressions", {1}}},
       TypedReportWithBase({{"objecta", "A"},
                            {"dateField", "d"},
                            {"fields", {"f"}},
                            {"tbhbExpression", "x"},
                            {"tbhbExpressions", {1}},
                            {"transversegroupone", "d"},
                            {"datecon", "d"},
                            {"transversedatetypeone", "month"}},
                           "ratio")},
  };
  // Objects compare without regard to key order, and signed and unsigned integers compare by
  // value, so a literal here equals the same number after parsing. An unexpected refusal shows up
  // as a mismatch against {"error": ...}, with its message in the output.
  for (const Case& c : cases) EXPECT_EQ(TypedReportOutcome(c.word, c.spec), c.want) << c.name;
}

// Each message of the checks, in the order the checks run; the spec passes every earlier check.
TEST(TypedReportSpecTest, RefusedSpecs) {
  // Cases that start from this matrix already pass the group and field checks, so the keys they
  // add decide the message.
  const json matrix = TypedReportMatrix();
  // This is a plain function pointer whose parameters are declared as json, so the braced lists in
  // the table convert to objects. A generic lambda could not deduce a type from them.
  auto with = TypedReportWith;
  struct Case {
    std::string name, word;
    json spec;
    // The full text is compared. These messages come without the usage prefix that failures of the
    // save body itself get in the last test of this file.
    std::string error;
    // The default lets the create cases leave the member out. Just one case sets it: in an update
    // the top-level id names the report, so "r1" must not satisfy the demand for a source object.
    bool update = false;
  };
  // Some specs break two rules to pin the order. The summary with four rows has no fields either,
  // yet the row count is reported. Three matrix rows come from t1 in the base plus t2 and t3, one
  // above the limit of two. With source.objects A, B, C as strings, entry 1 yields "B" as its own
  // option, which is neither inner nor outer. Entry 1 answers for the b keys and entry 2 for the c
  // keys, hence cfindid and objects[2].
  const std::vector<Case> cases = {
      {"tabular source",
       "reportTabular",
       {{"fields", {"f"}}},
       "vellora reportTabular requires source object: provide objecta/mainObjectId/source.objects[0] or "
       "reporttypecustomid"},
      {"an update's own id names no source object",
       "reportTabular",
       {{"id", "r1"}, {"fields", {"f"}}},
       "vellora reportTabular requires source object: provide objecta/mainObjectId/source.objects[0] or "
       "reporttypecustomid",
       true},
      {"tabular fields",
       "reportTabular",
       {{"source", {{"objects", {{{"apiName", "A"}}}}}}},
       "vellora reportTabular requires selected fields: provide fields[] or mainobjectcolumnid"},
      {"summary source", "reportSummary", json::object(),
       "vellora reportSummary requires source object: provide objecta/mainObjectId/source.objects[0] or "
       "reporttypecustomid"},
      {"summary rows",
       "reportSummary",
       {{"objecta", "A"}},
       "vellora reportSummary requires row groups: provide groups.rows, rows, or "
       "transversegroupone/two/three"},
      {"summary four rows",
       "reportSummary",
       {{"objecta", "A"}, {"rows", {1, 2, 3, 4}}},
       "vellora reportSummary supports up to 3 row groups, matching main-svc transversegroupone/two/three"},
      {"summary fields",
       "reportSummary",
       {{"objecta", "A"}, {"transversegroupthree", "g"}},
       "vellora reportSummary requires selected fields: provide fields[] or mainobjectcolumnid"},
      {"summary relation option",
       "reportSummary",
       {{"objecta", "A"}, {"transversegroupone", "g"}, {"fields", {"f"}}, {"relatedObjectId", "B"}},
       "vellora reportSummary source object B requires optionb or source.objects[1].option (expected inner "
       "or "
       "outer)"},
      {"matrix without columns",
       "reportMatrix",
       {{"fields", {"f"}}, {"transversegroupone", "a"}, {"transversegrouptwo", "b"}},
       "vellora reportMatrix requires both row groups and column groups: provide groups.rows/groups.columns "
       "or "
       "rows/columns"},
      {"matrix three flat rows", "reportMatrix",
       with(matrix, {{"transversegrouptwo", "t2"}, {"transversegroupthree", "t3"}}),
       "vellora reportMatrix supports up to 2 row groups; a third row group is not persisted by main-svc"},
      {"matrix three columns", "reportMatrix", with(matrix, {{"columnGroups", {1, 2, 3}}}),
       "vellora reportMatrix supports up to 2 column groups, matching main-svc lengthwaysgroupone/two"},
      {"matrix fields",
       "reportMatrix",
       {{"transversegroupone", "t1"}, {"lengthwaysgroupone", "c1"}},
       "vellora reportMatrix requires selected fields: provide fields[] or mainobjectcolumnid"},
      {"matrix option not inner or outer", "reportMatrix",
       with(matrix, {{"objectb", "B"}, {"optionb", "left"}, {"bfindid", "x"}}),
       "vellora reportMatrix optionb/source.objects[1].option must be inner or outer"},
      {"string entries yield themselves as options", "reportMatrix",
       with(matrix, {{"source", {{"objects", {"A", "B", "C"}}}}}),
       "vellora reportMatrix optionb/source.objects[1].option must be inner or outer"},
      {"matrix relation field of C", "reportMatrix",
       with(matrix, {{"source",
                      {{"objects",
                        {"A",
                         {{"objId", "B"}, {"relationType", "inner"}, {"referenceFieldId", "r"}},
                         {{"objectId", "C"}, {"option", "OUTER"}}}}}}}),
       "vellora reportMatrix source object C requires cfindid or source.objects[2].findId"},
      {"chart type", "reportMatrix", with(matrix, {{"isshowchart", "yes"}}),
       "vellora reportMatrix with isshowchart=true requires dashboardtype or chart.type"},
      {"chart shown by its options", "reportMatrix", with(matrix, {{"options", {{"showChart", true}}}}),
       "vellora reportMatrix with isshowchart=true requires dashboardtype or chart.type"},
      {"chart x", "reportMatrix", with(matrix, {{"showChart", "1"}, {"chart", {{"type", "bar"}}}}),
       "vellora reportMatrix with isshowchart=true requires xcon or chart.x"},
      {"chart y", "reportMatrix",
       with(matrix, {{"isshowchart", "yes"}, {"chart", {{"type", "bar"}, {"x", "a"}}}}),
       "vellora reportMatrix with isshowchart=true requires ycon or chart.y"},
      {"date range", "reportMatrix", with(matrix, {{"startDate", "2024-01-01"}}),
       "vellora reportMatrix with datarange/startdate/enddate requires datecon, dateCondition, or "
       "timeFrame.dateFieldId"},
      {"ratio source",
       "reportRatio",
       {{"dateFieldId", "d"}},
       "vellora reportRatio requires source object: provide objecta/mainObjectId/source.objects[0] or "
       "reporttypecustomid"},
      {"ratio date group",
       "reportRatio",
       {{"mainObjectId", "A"}},
       "vellora reportRatio requires date group field: provide dateFieldId/dateField/groupFieldId or "
       "transversegroupone"},
      {"ratio relation field",
       "reportRatio",
       {{"objecta", "A"}, {"dateFieldId", "d"}, {"objectb", "B"}, {"optionb", "inner"}},
       "vellora reportRatio source object B requires bfindid or source.objects[1].findId"},
      {"ratio date location",
       "reportRatio",
       {{"objecta", "A"}, {"dateFieldId", "d"}, {"datelocation", "middle"}},
       "vellora reportRatio datelocation must be first or end"},
      {"ratio date type",
       "reportRatio",
       {{"objecta", "A"}, {"dateFieldId", "d"}, {"transversedatetypeone", "fortnight"}},
       "vellora reportRatio transversedatetypeone must be day, week, month, quarter, year, FY, FQ, CY, or "
       "CQ"},
  };
  for (const Case& c : cases) {
    // The parentheses of json(...) keep the macro from splitting its arguments at the comma inside
    // the braces. Comparing the whole object also fails a spec that was filed when it should have
    // been refused.
    EXPECT_EQ(TypedReportOutcome(c.word, c.spec, c.update), json({{"error", c.error}})) << c.name;
  }
}

// Specs at the edges of the checks that must be filed.
TEST(TypedReportSpecTest, AcceptedSpecs) {
  // Used unchanged in the first case, this also proves that the starting point of the refused
  // matrix cases is itself accepted.
  const json matrix = TypedReportMatrix();
  auto with = TypedReportWith;
  struct Case {
    std::string name, word;
    json spec;
  };
  // Many entries sit one step from a refused case. Three summary rows pass where four fail. Matrix
  // rows one and three count as two, because filled slots are counted and not the highest slot.
  // "yes", "1" and "TRUE" switch the chart on and so demand a type, x and y, but "y" does not. An
  // objectb without an option passes once a report type is given.
  const std::vector<Case> cases = {
      {"matrix needs no source object", "reportMatrix", matrix},
      {"rows one and three count two",
       "reportMatrix",
       {{"fields", {"f"}},
        {"transversegroupone", "a"},
        {"transversegroupthree", "c"},
        {"lengthwaysgrouptwo", "x"}}},
      {"three summary rows",
       "reportSummary",
       {{"objecta", "A"}, {"fields", {"f"}}, {"transverseGroups", {1, 2, 3}}}},
      {"a report type skips the relation check",
       "reportSummary",
       {{"reportTypeCustomId", "rt"}, {"fields", {"f"}}, {"transversegroupone", "g"}, {"objectb", "B"}}},
      {"a report type inside the source",
       "reportTabular",
       {{"source", {{"reporttypecustomid", "rt"}}}, {"mainObjectColumnId", "m"}}},
      {"chart off as a boolean", "reportMatrix", with(matrix, {{"isshowchart", false}})},
      {"y is no truth", "reportMatrix", with(matrix, {{"isshowchart", "y"}})},
      {"full chart", "reportMatrix",
       with(matrix,
            {{"isshowchart", "TRUE"}, {"dashboardType", "bar"}, {"xCon", "x"}, {"chart", {{"y", "y"}}}})},
      {"date range with a time frame field", "reportMatrix",
       with(matrix, {{"endDateStr", "2024"}, {"timeFrame", {{"fieldId", "d"}}}})},
      {"date range with a date-range field", "reportMatrix",
       with(matrix, {{"datarange", "m"}, {"dateRange", {{"dateFieldId", "d"}}}})},
      {"ratio date type upper case",
       "reportRatio",
       {{"objecta", "A"}, {"dateFieldId", "d"}, {"transversedatetypeone", "Cq"}}},
      {"ratio location first",
       "reportRatio",
       {{"objecta", "A"}, {"groupFieldId", "d"}, {"datelocation", "FIRST"}}},
      {"outer relation from an entry",
       "reportRatio",
       {{"objecta", "A"},
        {"dateFieldId", "d"},
        {"source", {{"objects", {"A", {{"id", "B"}, {"option", " Outer "}, {"findid", "f"}}}}}}}},
  };
  for (const Case& c : cases) {
    json got = TypedReportOutcome(c.word, c.spec);
    // Only the absence of a refusal is checked here, not the content of the filed spec. The dump
    // puts the refusal message into the test output.
    EXPECT_FALSE(got.contains("error")) << c.name << ": " << got.dump();
  }
}

// A failure inside the save body is reported as the word's own usage, a colon, and then the inner
// message, which may itself be a usage text.
TEST(TypedReportSpecTest, SaveBodyFailuresAreWrappedInTheWordsUsage) {
  struct Case {
    std::string word;
    std::vector<std::string> args;
    bool update;
    std::string error;
  };
  // The update spec has neither a report id nor a source object. The expected message is the one
  // about the id, so a missing id is reported ahead of the spec checks from RefusedSpecs.
  const std::vector<Case> cases = {
      {"reportRatio",
       {},
       false,
       "vellora create reportRatio <projectPath> <encodedReportJson|@file>: vellora create report "
       "<projectPath> "
       "<encodedReportJson>"},
      {"reportSummary",
       {R"({"name":"x"})"},
       true,
       "vellora update reportSummary <projectPath> <reportId> <encodedReportJson|@file> OR vellora update "
       "reportSummary <projectPath> <encodedReportJson|@file>: vellora update report: report id is required"},
  };
  for (const Case& c : cases) {
    try {
      // The call is made directly and not through TypedReportOutcome, because that helper keeps
      // only the message and the test also needs the cause of the Error.
      shortcuts::TypedReportSaveShortcutBody(c.word, c.args, c.update, "");
      // Without this line a call that returns normally would pass unnoticed, since the
      // expectations are all in the catch block.
      ADD_FAILURE() << c.word << ": no error";
    } catch (const Error& e) {
      EXPECT_EQ(std::string(e.what()), c.error);
      EXPECT_TRUE(e.cause()) << c.word << ": the save body's error stays attached";
    }
  }
}

}  // namespace
}  // namespace vellora::test
