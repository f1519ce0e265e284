// The report and report-folder request bodies, and the module road's choice of body by verb and
// object word: what each argument form gives and the usage texts of the forms refused.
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
using shortcuts::ReportArgs;

// A builder under test, with the directory "@file" words are read from.
using ReportBodyFn = json (*)(const ReportArgs& args, const std::string& cwd);

// The body, or {"error": message}.
json ReportBodyOutcome(ReportBodyFn build, const ReportArgs& args, const std::string& cwd) {
  // Only the program's own Error becomes a value. Another exception leaves this function and fails
  // the running test.
  try {
    return build(args, cwd);
  } catch (const Error& e) {
    // The double braces make an object with one key; a single pair would make an array of two
    // strings. The shape must match ReportBodyError, or no refusal would compare equal.
    return {{"error", e.what()}};
  }
}
// The expected side of a refusal, so that one json field in a case can hold either a body or a
// message.
json ReportBodyError(const std::string& message) { return {{"error", message}}; }

// The builder is a plain function pointer, so a case can name any of the wrappers below, whatever
// parameters the real function takes.
struct ReportBodyCase {
  std::string name;
  ReportBodyFn build;
  ReportArgs args;
  json want;
};

json ListBody(const ReportArgs& a, const std::string& cwd) {
  return shortcuts::ReportListShortcutBody(a, cwd);
}
json DetailBody(const ReportArgs& a, const std::string& cwd) {
  return shortcuts::ReportDetailShortcutBody(a, cwd);
}
// Create and update share one builder, and the flag picks the rules for the id: false drops an id
// found in the spec, true demands one.
json CreateBody(const ReportArgs& a, const std::string& cwd) {
  return shortcuts::ReportSaveShortcutBody(a, false, cwd);
}
json UpdateBody(const ReportArgs& a, const std::string& cwd) {
  return shortcuts::ReportSaveShortcutBody(a, true, cwd);
}
// The delete builder takes no directory. The unnamed parameter is there so that the function fits
// ReportBodyFn.
json DeleteBody(const ReportArgs& a, const std::string&) { return shortcuts::ReportDeleteShortcutBody(a); }
json FolderListBody(const ReportArgs& a, const std::string& cwd) {
  return shortcuts::ReportFolderListShortcutBody(a, cwd);
}
json FolderDetailBody(const ReportArgs& a, const std::string& cwd) {
  return shortcuts::ReportFolderDetailShortcutBody(a, cwd);
}
// Folder create and update also share a builder. False reads the first word as a name, true reads
// it as an id.
json FolderCreateBody(const ReportArgs& a, const std::string& cwd) {
  return shortcuts::ReportFolderCreateShortcutBody(a, false, cwd);
}
json FolderUpdateBody(const ReportArgs& a, const std::string& cwd) {
  return shortcuts::ReportFolderCreateShortcutBody(a, true, cwd);
}
json FolderDeleteBody(const ReportArgs& a, const std::string&) {
  return shortcuts::ReportFolderDeleteShortcutBody(a);
}

// Each test gets its own directory with the same four files, and missing.json is deliberately not
// among them.
class ReportBodyTest : public ::testing::Test {
 protected:
  ReportBodyTest() {
    dir_.Write("list.json", R"({"folderId":"f9","pageSize":50})");
    // The id "old" shows which id wins: create must drop it, and an update with an id word must
    // replace it.
    dir_.Write("spec.json", R"({"id":"old","name":"Orders","n":12345678901234567})");
    // This file parses well but holds no object, so it separates the "must be a JSON object"
    // refusal from a file that cannot be read.
    dir_.Write("null.json", "null");
    dir_.Write("tabular.json", R"({"id":"x","objecta":"Account","fields":["Name"]})");
  }
  void Check(const std::vector<ReportBodyCase>& cases) const {
    for (const ReportBodyCase& c : cases) {
      // EXPECT lets the remaining cases run after a failure. The comparison is between JSON
      // values, so the order of keys plays no part.
      EXPECT_EQ(ReportBodyOutcome(c.build, c.args, dir_.path()), c.want) << c.name;
    }
  }
  // The message names the file as it was typed, without the temporary directory, and so stays the
  // same from run to run.
  std::string MissingFileError() const { return "open missing.json: no such file or directory"; }

  // Members are built before the constructor's body runs, so the directory exists when the files
  // are written.
  TempDir dir_{"vellora-report-body-*"};
};

// Six places are read in order: folderId, searchKeyWord, page, pageSize, orderField and orderType.
// A blank word is left out of the body but keeps its place, so "f1", "", "2" gives page 2 and no
// keyword.
TEST_F(ReportBodyTest, ReportList) {
  // Only page and pageSize have defaults, 1 and 20, and these also fill a JSON body where they are
  // absent or null. Numbers must be whole and fit 64 bits, but no range is checked: a pageSize of
  // -1 passes here, unlike in the global select lists. An @file word that fails raises its error
  // and is not taken for a folder id.
  Check({
      {"defaults only", ListBody, {}, {{"page", 1}, {"pageSize", 20}}},
      {"a blank word keeps its place",
       ListBody,
       {"f1", "", "2"},
       {{"folderId", "f1"}, {"page", 2}, {"pageSize", 20}}},
      {"six words trimmed, signs accepted, the seventh ignored",
       ListBody,
       {" f1 ", " sales ", "+3", "-1", "name", "desc", "extra"},
       {{"folderId", "f1"},
        {"searchKeyWord", "sales"},
        {"page", 3},
        {"pageSize", -1},
        {"orderField", "name"},
        {"orderType", "desc"}}},
      {"page that is no number",
       ListBody,
       {"f1", "", "x"},
       ReportBodyError("vellora get report: page must be an integer")},
      {"page size with a fraction",
       ListBody,
       {"f1", "k", "1", "1.5"},
       ReportBodyError("vellora get report: pageSize must be an integer")},
      {"page beyond 64 bits",
       ListBody,
       {"f1", "k", "99999999999999999999"},
       ReportBodyError("vellora get report: page must be an integer")},
      {"a sign alone",
       ListBody,
       {"f1", "k", "+"},
       ReportBodyError("vellora get report: page must be an integer")},
      {"JSON body gains the page size", ListBody, {R"({"page":3})"}, {{"page", 3}, {"pageSize", 20}}},
      {"JSON null page takes the default",
       ListBody,
       {R"({"page":null,"pageSize":5,"n":12345678901234567})"},
       {{"page", 1}, {"pageSize", 5}, {"n", 12345678901234567}}},
      {"JSON file", ListBody, {"@list.json"}, {{"folderId", "f9"}, {"page", 1}, {"pageSize", 50}}},
      {"a missing file is no folder id", ListBody, {"@missing.json"}, ReportBodyError(MissingFileError())},
      {"a file holding null is no folder id",
       ListBody,
       {"@null.json"},
       ReportBodyError("vellora get report: request body must be a JSON object")},
  });
}

TEST_F(ReportBodyTest, ReportDetailSaveDelete) {
  const std::string detail_usage = "vellora detail report <projectPath> <reportId|encodedBodyJson>";
  // Adjacent literals join into one line of text. It shows two forms because an update may give
  // the id as its own word or inside the spec.
  const std::string update_usage =
      "vellora update report <projectPath> <reportId> <encodedReportJson> OR vellora update report "
      "<projectPath> "
      "<encodedReportJson>";
  // With two words, update takes the first as the id, so r1 replaces "old" from the file. With one
  // word that word is the spec, and its own id is kept with its type, so 7 stays a number; an
  // absent or null id is refused. Create discards the id without complaint. A blank confirmation
  // is left out of the delete body, and surplus words are ignored.
  Check({
      {"detail without an id", DetailBody, {" "}, ReportBodyError(detail_usage)},
      {"detail by id", DetailBody, {" r1 ", "ignored"}, {{"id", "r1"}}},
      {"detail by JSON", DetailBody, {R"({"id":12345678901234567})"}, {{"id", 12345678901234567}}},
      {"detail of a missing file", DetailBody, {"@missing.json"}, ReportBodyError(MissingFileError())},
      {"create without a spec",
       CreateBody,
       {},
       ReportBodyError("vellora create report <projectPath> <encodedReportJson>")},
      {"create drops the id",
       CreateBody,
       {"@spec.json", "ignored"},
       {{"name", "Orders"}, {"n", 12345678901234567}}},
      {"create from a null document",
       CreateBody,
       {"@null.json"},
       ReportBodyError("vellora save report: request body must be a JSON object")},
      {"update without arguments", UpdateBody, {}, ReportBodyError(update_usage)},
      {"update id word wins over the spec's",
       UpdateBody,
       {" r1 ", "@spec.json"},
       {{"id", "r1"}, {"name", "Orders"}, {"n", 12345678901234567}}},
      {"update with the spec alone keeps its id",
       UpdateBody,
       {R"({"id":7,"name":"R"})"},
       {{"id", 7}, {"name", "R"}}},
      {"update spec without an id",
       UpdateBody,
       {R"({"name":"R"})"},
       ReportBodyError("vellora update report: report id is required")},
      {"update spec with a null id",
       UpdateBody,
       {R"({"id":null})"},
       ReportBodyError("vellora update report: report id is required")},
      {"delete with confirmation",
       DeleteBody,
       {" r1 ", " yes ", "x"},
       {{"id", "r1"}, {"confirmdelete", "yes"}}},
      {"delete with a blank confirmation", DeleteBody, {"r1", " "}, {{"id", "r1"}}},
      {"delete without an id",
       DeleteBody,
       {""},
       ReportBodyError("vellora delete report <projectPath> <reportId> [confirmdelete]")},
  });
}

// Precedence differs between the two folder writes. On create the name word beats the name in the
// options, so "Sales" wins over "Other". On update the id in the options beats the id word, so f2
// wins over f1, the reverse of a report update.
TEST_F(ReportBodyTest, Folders) {
  // An empty folder list is written json::object() because a default json value is null and would
  // not equal an empty object. Unlike the report list it gains no paging. A create with a single
  // JSON word takes the name from there, and a blank name counts as none. Update by id alone is
  // accepted, although its usage text shows options.
  Check({
      {"list without a word", FolderListBody, {}, json::object()},
      {"list with a blank word", FolderListBody, {" "}, json::object()},
      {"list by keyword", FolderListBody, {" sales "}, {{"searchKeyWord", "sales"}}},
      {"list by JSON", FolderListBody, {R"({"a":1})"}, {{"a", 1}}},
      {"list of a missing file", FolderListBody, {"@missing.json"}, ReportBodyError(MissingFileError())},
      {"detail without an id",
       FolderDetailBody,
       {},
       ReportBodyError("vellora detail reportFolder <projectPath> <folderId|encodedBodyJson>")},
      {"detail by id", FolderDetailBody, {"f1"}, {{"id", "f1"}}},
      {"create without a name",
       FolderCreateBody,
       {" "},
       ReportBodyError("vellora create reportFolder <projectPath> <name> [encodedOptionsJson]")},
      {"create: the name word wins",
       FolderCreateBody,
       {" Sales ", R"({"name":"Other","parentId":12345678901234567})"},
       {{"name", "Sales"}, {"parentId", 12345678901234567}}},
      {"create from one JSON word", FolderCreateBody, {R"({"name":"S","x":1})"}, {{"name", "S"}, {"x", 1}}},
      {"create from JSON without a name",
       FolderCreateBody,
       {R"({"name":" "})"},
       ReportBodyError("vellora create reportFolder JSON requires name")},
      {"create by name alone", FolderCreateBody, {"Sales"}, {{"name", "Sales"}}},
      {"create with null options",
       FolderCreateBody,
       {"Sales", "@null.json"},
       ReportBodyError("vellora create reportFolder: request body must be a JSON object")},
      {"update by id alone", FolderUpdateBody, {" f1 "}, {{"id", "f1"}}},
      {"update: the options' id wins",
       FolderUpdateBody,
       {"f1", R"({"id":"f2","name":"N"})"},
       {{"id", "f2"}, {"name", "N"}}},
      {"update without an id",
       FolderUpdateBody,
       {},
       ReportBodyError("vellora update reportFolder <projectPath> <folderId> <encodedOptionsJson>")},
      {"update with null options",
       FolderUpdateBody,
       {"f1", "@null.json"},
       ReportBodyError("vellora update reportFolder: request body must be a JSON object")},
      {"delete", FolderDeleteBody, {" f1 ", "x"}, {{"id", "f1"}}},
      {"delete without an id",
       FolderDeleteBody,
       {},
       ReportBodyError("vellora delete reportFolder <projectPath> <folderId>")},
  });
}

// The module road: both words trimmed, object words compared exactly, the body the verb names.
TEST_F(ReportBodyTest, NormalizeReportShortcutChoosesTheBody) {
  // These cases need a struct of their own, since the function takes a verb and an object word
  // before the arguments and does not fit ReportBodyFn.
  struct Case {
    std::string name, verb, word;
    ReportArgs args;
    json want;
  };
  // For a folder, save means update, so "f1" becomes an id, while add means create and "S" becomes
  // a name. "reportfolder" differs by case and gets the same refusal as a word that is no report
  // at all. The typed save drops the id "x" like a plain create, then adds the type under two keys
  // and the fixed defaults, where "true" and "1" are strings, not a boolean and a number.
  const std::vector<Case> cases = {
      {"padded folder save is the folder update", " save ", " reportFolder ", {"f1"}, {{"id", "f1"}}},
      {"folder word of another case",
       "save",
       "reportfolder",
       {"f1"},
       ReportBodyError("unsupported reportfolder shortcut action: save")},
      {"typed words have no reads",
       "get",
       "reportMatrix",
       {},
       ReportBodyError("unsupported reportMatrix shortcut action: get")},
      {"padded verb named trimmed",
       " frob ",
       "report",
       {},
       ReportBodyError("unsupported report shortcut action: frob")},
      {"not a report word",
       "get",
       "dashboard",
       {},
       ReportBodyError("unsupported dashboard shortcut action: get")},
      {"reports list", "getList", "reports", {}, {{"page", 1}, {"pageSize", 20}}},
      {"report editInfo is the detail", "editInfo", "report", {"r1"}, {{"id", "r1"}}},
      {"report remove is the delete", "remove", "report", {"r1"}, {{"id", "r1"}}},
      {"report modify is the update", "modify", "report", {"r1", R"({"a":1})"}, {{"id", "r1"}, {"a", 1}}},
      {"folder add is the create", "add", "reportFolder", {"S"}, {{"name", "S"}}},
      {"typed save reads files from the directory",
       "create",
       "reportTabular",
       {"@tabular.json"},
       {{"objecta", "Account"},
        {"fields", {"Name"}},
        {"type", "Tabular"},
        {"reporttype", "Tabular"},
        {"issolvane", "true"},
        {"totalrecord", "1"},
        {"scope", "user"}}},
  };
  for (const Case& c : cases) {
    json got;
    // The refusal is turned into the same error object as in ReportBodyOutcome, so bodies and
    // messages go through one comparison.
    try {
      got = shortcuts::NormalizeReportShortcut(c.verb, c.word, c.args, dir_.path());
    } catch (const Error& e) {
      got = ReportBodyError(e.what());
    }
    EXPECT_EQ(got, c.want) << c.name;
  }
}

}  // namespace
}  // namespace vellora::test
