// The schema shortcut reads (validation rules, global select lists, record types, page layouts)
// through the whole command line.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include "shortcuts/read_fixture.h"

namespace vellora::test {
namespace {

// Listing verbs take the object first and put it in the query, while detail, editInfo and
// validDelete take the id first and put it in the path. A record type read by id may still name
// its object, which then goes in the query: RT1 with Account gives /RT1?object=Account.
TEST_F(ShortcutReadTest, ValidationRulesAndRecordTypes) {
  // The same text answers both a missing object and a third argument, so the cases share it.
  const std::string rules_usage =
      "vellora get validationRule <projectPath> <object-id-apiName-or-prefix> [filter-or-rule-selector]";
  // The query is sorted by name, so the filter precedes the object although it is typed after it.
  // Blank optional arguments are left out and do not produce an empty parameter. Inside an id a
  // slash becomes %2F and a blank %20, while "prof 1" in the query becomes prof+1.
  RunCases({
      {"rules of an object",
       {"get", "validationRule", "P", "Account"},
       "GET /metadata/v1/validation-rules?object=Account"},
      {"filter before object",
       {"getList", "validationRule", "P", "Account", "active"},
       "GET /metadata/v1/validation-rules?filter=active&object=Account"},
      {"a blank filter is left out",
       {"runtime", "validationRule", "P", "Account", " "},
       "GET /metadata/v1/validation-rules?object=Account"},
      {"one rule", {"validDelete", "validationRule", "P", "R/1"}, "GET /metadata/v1/validation-rules/R%2F1"},
      {"one rule with two arguments",
       {"detail", "validationRule", "P", "R1", "x"},
       "",
       "vellora detail validationRule <projectPath> <rule-id>"},
      {"rules without object", {"get", "validationRule", "P"}, "", rules_usage},
      {"rules with three arguments", {"get", "validationRule", "P", "a", "b", "c"}, "", rules_usage},
      {"record types of an object",
       {"get", "recordType", "P", "Account", " "},
       "GET /metadata/v1/record-types?object=Account"},
      {"record types for a profile",
       {"getList", "recordType", "P", "Account", "prof 1"},
       "GET /metadata/v1/record-types?object=Account&profileId=prof+1"},
      {"one record type of an object",
       {"detail", "recordType", "P", "RT1", "Account"},
       "GET /metadata/v1/record-types/RT1?object=Account"},
      {"one record type", {"editInfo", "recordType", "P", "RT 1"}, "GET /metadata/v1/record-types/RT%201"},
      {"record types without object",
       {"get", "recordType", "P"},
       "",
       "vellora get recordType <projectPath> <object-id-apiName-or-prefix> [profileId]"},
      {"one record type, three arguments",
       {"detail", "recordType", "P", "a", "b", "c"},
       "",
       "vellora detail recordType <projectPath> <record-type-id-apiName-or-name> "
       "[object-id-apiName-or-prefix]"},
  });
}

// The verb get has two meanings here, chosen by the number of arguments. With one it reads a list
// by id, even if the argument is a number, so "get globalSelectList P 2" reads list 2 and not page
// 2. With none or two it lists, like getList.
TEST_F(ShortcutReadTest, GlobalSelectLists) {
  const std::string lists = "GET /metadata/v1/global-select-lists";
  // Zero, a negative number, a word and a number too large for 64 bits share this one message.
  const std::string page_error = "globalSelectList page must be a positive integer";
  const std::string size_error = "globalSelectList pageSize must be between 1 and 500";
  // A listing starts at page 1 with 20 entries when nothing is given, and a blank page takes the
  // default too, so that a size can be typed alone. Numbers are trimmed and may carry a plus sign:
  // "+3" and " 500 " give page=3 and pageSize=500. Sizes 1 and 500 are accepted and 0 and 501
  // refused, which fixes both ends of the range. For get, a single blank argument counts as a
  // missing id and does not fall back to the first page.
  RunCases({
      {"first page", {"getList", "globalSelectList", "P"}, lists + "?page=1&pageSize=20"},
      {"page and size", {"runtime", "globalSelectList", "P", "2", "50"}, lists + "?page=2&pageSize=50"},
      {"get with one argument reads a list by id", {"get", "globalSelectList", "P", "2"}, lists + "/2"},
      {"get without arguments lists", {"get", "globalSelectList", "P"}, lists + "?page=1&pageSize=20"},
      {"get with two arguments lists",
       {"get", "globalSelectList", "P", "+3", " 500 "},
       lists + "?page=3&pageSize=500"},
      {"blank page", {"newInfo", "globalSelectList", "P", " ", "1"}, lists + "?page=1&pageSize=1"},
      {"one list by label", {"detail", "globalSelectList", "P", "Colour list"}, lists + "/Colour%20list"},
      {"page 0", {"getList", "globalSelectList", "P", "0"}, "", page_error},
      {"page abc", {"getList", "globalSelectList", "P", "abc"}, "", page_error},
      {"page -1", {"getList", "globalSelectList", "P", "-1"}, "", page_error},
      {"page beyond 64 bits", {"getList", "globalSelectList", "P", "99999999999999999999"}, "", page_error},
      {"size 501", {"getList", "globalSelectList", "P", "1", "501"}, "", size_error},
      {"size 0", {"getList", "globalSelectList", "P", "1", "0"}, "", size_error},
      {"three arguments",
       {"getList", "globalSelectList", "P", "1", "2", "3"},
       "",
       "vellora getList globalSelectList <projectPath> [page] [pageSize]"},
      {"get with a blank argument",
       {"get", "globalSelectList", "P", " "},
       "",
       "vellora get globalSelectList <projectPath> <id-name-or-label>"},
  });
}

// The first argument is either an object or a kind word, and a kind word moves the object and the
// layout one place to the right. Kind words have several spellings that are brought to one name
// before the request or the message is built: multi-layout and line become row, mini becomes
// hover, desktop becomes pc.
TEST_F(ShortcutReadTest, PageLayouts) {
  const std::string layouts = "GET /metadata/v1/layouts";
  // The two placeholders take the verb and the kind in its normalised form, so the case that types
  // "line" expects "row" in its message.
  const std::string kind_usage =
      "vellora {} pagelayout <projectPath> {} <object-id-apiName-or-prefix> <layout-id-apiName-or-name>";
  auto kind_message = [&](const std::string& verb, const std::string& kind) {
    // The pattern is a std::string, not a constant, so fmt cannot check it while compiling and
    // needs fmt::runtime to accept it.
    return fmt::format(fmt::runtime(kind_usage), verb, kind);
  };
  // Row, hover and dynamic are sent as view=, but mobile is sent as type=. For a dynamic layout
  // the verb decides what is needed: getList with "dynamic", "L1" is complete, while detail with
  // the same words lacks the object. The kinds pc, dynamic-action and dynamic-second-condition are
  // refused for reads, though "pc" as the third argument after an object and a layout is a plain
  // type. Kind words are compared by case, so "Mobile" is an object. Extra words are ignored after
  // a kind but refused in a plain list.
  RunCases({
      {"list", {"get", "pagelayout", "P", "Account"}, layouts + "?object=Account"},
      {"validDelete lists", {"validDelete", "pagelayout", "P", "Account"}, layouts + "?object=Account"},
      {"a kind word in third place is a type",
       {"detail", "pagelayout", "P", "Account", "L1", "pc"},
       layouts + "/L1?object=Account&type=pc"},
      {"one layout",
       {"editInfo", "pagelayout", "P", "Account", "L/1", " "},
       layouts + "/L%2F1?object=Account"},
      {"row kind, normalised",
       {"get", "pagelayout", "P", "multi-layout", "Account", "L1"},
       layouts + "/L1?object=Account&view=row"},
      {"hover kind, extra arguments ignored",
       {"runtime", "pagelayout", "P", "mini", "Account", "L1", "x"},
       layouts + "/L1?object=Account&view=hover"},
      {"dynamic get needs no object",
       {"getList", "pagelayout", "P", "dynamic", "L1"},
       layouts + "/L1?view=dynamic"},
      {"dynamic detail",
       {"detail", "pagelayout", "P", "dynamicLayout", "Account", "L1"},
       layouts + "/L1?object=Account&view=dynamic"},
      {"mobile is a type",
       {"get", "pagelayout", "P", "mobile-layout", "Some Object", "L 1"},
       layouts + "/L%201?object=Some+Object&type=mobile"},
      {"mobile without layout",
       {"get", "pagelayout", "P", "mobile", "Account"},
       "",
       "vellora get pagelayout <projectPath> mobile <object-id-apiName-or-prefix> "
       "<layout-id-apiName-or-name>"},
      {"desktop names pc",
       {"get", "pagelayout", "P", "desktop", "Account", "L1"},
       "",
       "vellora get pagelayout <projectPath> pc does not support read shortcuts"},
      {"dynamic action",
       {" detail ", "pagelayout", "P", "dynamicAction"},
       "",
       "vellora detail pagelayout <projectPath> dynamic-action does not support read shortcuts"},
      {"second condition",
       {"get", "pagelayout", "P", "second-condition"},
       "",
       "vellora get pagelayout <projectPath> dynamic-second-condition does not support read shortcuts"},
      {"dynamic get without layout",
       {"get", "pagelayout", "P", "dynamic", " "},
       "",
       "vellora get pagelayout <projectPath> dynamic <layout-id-apiName-or-name>"},
      {"row without layout",
       {"newInfo", "pagelayout", "P", "line", "Account"},
       "",
       kind_message("newInfo", "row")},
      {"dynamic detail without object",
       {"detail", "pagelayout", "P", "dynamic", "L1"},
       "",
       kind_message("detail", "dynamic")},
      {"one layout without its id",
       {"detail", "pagelayout", "P", "Account"},
       "",
       "vellora detail pagelayout <projectPath> <object-id-apiName-or-prefix> <layout-id-apiName-or-name> "
       "[type]"},
      {"list of two",
       {"get", "pagelayout", "P", "Account", "L1"},
       "",
       "vellora get pagelayout <projectPath> <object-id-apiName-or-prefix>"},
      {"a kind word in other case is an object",
       {"get", "pagelayout", "P", "Mobile"},
       layouts + "?object=Mobile"},
  });
}

}  // namespace
}  // namespace vellora::test
