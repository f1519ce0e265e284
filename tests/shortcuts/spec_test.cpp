// The shortcut spec builders: which spec and operation each write form gives, the usage texts
// of the forms it refuses, and the small value helpers the builders share.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "base/error.h"
#include "metadata/values.h"
#include "shortcuts/plan.h"
#include "support/temp_dir.h"

namespace vellora::test {
namespace {

using nlohmann::json;

// What a builder gave: the plan as {"spec", "operation"}, or {"error": message}.
json ShortcutOutcome(shortcuts::SpecBuilder build, const std::string& verb, const std::string& word,
                     const std::vector<std::string>& args, const std::string& cwd) {
  // The outcome becomes one JSON value whether the builder succeeds or refuses, so a table row can
  // expect either and compare both with the same EXPECT_EQ. Only Error is caught: any other
  // exception leaves the helper and fails the running test instead of passing for a refusal.
  try {
    shortcuts::Plan plan = build({verb, word, args, cwd});
    // The fatal ASSERT forms need a function that returns void, so these two checks only record a
    // failure and the plan is still returned for the caller to compare.
    EXPECT_TRUE(plan.spec.is_object());
    EXPECT_FALSE(plan.operation.empty());
    // Each inner pair starts with a string, which makes nlohmann build an object from the braces
    // and not a list of lists.
    return {{"spec", plan.spec}, {"operation", plan.operation}};
  } catch (const Error& e) {
    return {{"error", e.what()}};
  }
}

// The wanted side of a row must use the same two keys as ShortcutOutcome, since the JSON values
// are compared whole: a key renamed in one of them alone would fail every row that expects a plan.
json ShortcutPlanOf(json spec, const std::string& operation) {
  return {{"spec", std::move(spec)}, {"operation", operation}};
}
// Has the shape that ShortcutOutcome gives for a caught Error. The message is compared in full,
// spaces included, so a wanted text must repeat a padded verb or word wherever the builder echoes
// it.
json ShortcutErrorOf(const std::string& message) { return {{"error", message}}; }

// One table row. Rows are filled by position, so a new member has to go where the existing rows
// still line up. The verb, word and args hold exactly what the builder receives, with any padding,
// because several rows differ from their neighbours by a single space.
struct ShortcutSpecCase {
  std::string name, verb, word;
  std::vector<std::string> args;
  json want;
};

// GoogleTest makes a new fixture object for each TEST_F, so the files are written afresh for every
// test and nothing a test changes in the folder reaches the next one. The members are initialised
// before the constructor body runs, which is why it can already write through dir_.
class ShortcutSpecTest : public ::testing::Test {
 protected:
  ShortcutSpecTest() {
    // The number lies above 2^53 (9007199254740992), where a double can no longer hold every whole
    // number: this one would be rounded to 12345678901234568. It stands for long ids, which have
    // to stay integers on their way through.
    dir_.Write("spec.json", R"({"name":"Order","n":12345678901234567})");
    // This selector competes with the one on the command line. "fromFile" survives in the plan
    // when the file is the sole argument, and gives way when a selector is typed before it.
    dir_.Write("role.json", R"({"selector":"fromFile","name":"R"})");
    // The id is present but null, which tells "the key exists" apart from "the key has a usable
    // value". The generic builder goes by the first, so "f1" does not replace this null.
    dir_.Write("with-id.json", R"({"id":null,"x":1})");
    // Valid JSON that is not an object: reading and parsing succeed, and the refusal comes from
    // the later check on the body's type.
    dir_.Write("null.json", "null");
    // An object that never closes, so the parser itself fails. That gives a different message from
    // null.json, which parses.
    dir_.Write("bad.json", "{");
  }
  // The temporary folder is passed as the working directory, so "@spec.json" in a row means the
  // file written by the constructor. A mismatch does not stop the loop: the remaining rows still
  // run, and the row's name in the message tells which one failed.
  void Check(shortcuts::SpecBuilder build, const std::vector<ShortcutSpecCase>& cases) const {
    for (const ShortcutSpecCase& c : cases) {
      EXPECT_EQ(ShortcutOutcome(build, c.verb, c.word, c.args, dir_.path()), c.want) << c.name;
    }
  }
  TempDir dir_{"vellora-shortcut-spec-*"};
  // Must hold the same content as spec.json above. The literal is stored as a signed integer while
  // the parser stores a non-negative number as unsigned; nlohmann compares the two by value, so
  // they are equal.
  const json file_spec_ = {{"name", "Order"}, {"n", 12345678901234567}};
};

// The operation is settled in two steps. A rule for the verb and object word together wins;
// without one the verb alone decides, and an unknown verb ends as "upsert". So "editSave" gives
// "update" for a role but "upsert" for apiRegister, where a rule steps in first.
TEST(ShortcutOperation, ObjectRulesFirstThenTheVerb) {
  struct Case {
    std::string verb, word, operation;
  };
  // The verb is trimmed (" assign " works) but its case counts, so "Create" falls through to
  // "upsert". Most object rules want the exact word: "purge object" is "physical-purge", while
  // "purge objects" matches no rule. The padded " role" misses its rule the same way and turns
  // "update" into "upsert".
  const std::vector<Case> cases = {
      {"move", "role", "move"},
      {" assign ", "role", "assign"},
      {"editSave", "role", "update"},
      {"update", " role", "upsert"},  // object rules compare the word as typed
      {"purge", "object", "physical-purge"},
      {"purge", "objects", "upsert"},
      {"purge", "view", "upsert"},
      {"modify", "object", "update"},
      {"save", "object", "upsert"},
      {"editSave", "view", "update"},
      {"save", "apiRegister", "update"},
      {"save", " api-registrar ", "update"},  // this rule takes the trimmed word's domain
      {"editSave", "apiRegister", "upsert"},
      {"save", "validationRule", "update"},
      {"save", "customSetting", "update"},
      {"update", "field", "upsert"},
      {"replace", "role", "upsert"},
      {"register", "button", "create"},
      {"create", "role", "create"},
      {"remove", "button", "delete"},
      {"enable", "x", "activate"},
      {"activate", "x", "activate"},
      {"disable", "role", "deactivate"},
      {"deactivate", "x", "deactivate"},
      {"Create", "x", "upsert"},
      {"", "", "upsert"},
  };
  for (const Case& c : cases) {
    // The brackets make padding and empty strings visible in a failure message, where "role" and "
    // role" would otherwise look alike.
    EXPECT_EQ(shortcuts::ShortcutOperation(c.verb, c.word), c.operation)
        << "[" << c.verb << "] [" << c.word << "]";
  }
}

// The generic builder tries its forms in order. JSON in the first argument is the whole spec; JSON
// in the second is the spec, with the first argument as its id. Without JSON, a delete takes up to
// three plain ids, and any other verb gets the legacy message. The rows follow that order.
TEST_F(ShortcutSpecTest, GenericBodySpec) {
  // The plural "buttons" near the end is the domain looked up from the word "button". The look-up
  // does not trim, so the row with " button" finds no domain and expects two spaces in a row
  // before "@spec.json".
  const std::string legacy_buttons =
      "vellora update button legacy setup-svc shortcut is closed; provide a MetadataService spec JSON or use "
      "vellora plan vador <projectPath> buttons @spec.json";
  // Values are kept as typed here: " f1 " stays padded as an id, and blankness only decides
  // whether a key is written. In a delete the position fixes the key, so a blank second argument
  // leaves out objectId without moving "r1" up from replaceId, and a fourth argument is ignored.
  // Inline JSON may be percent-encoded: "%7B%22a%22%3A1%7D" is read as {"a":1}.
  Check(shortcuts::ShortcutBodySpec,
        {
            {"JSON first: later arguments ignored",
             "create",
             "field",
             {"@spec.json", "ignored"},
             ShortcutPlanOf(file_spec_, "create")},
            {"JSON second: id added as typed",
             "update",
             "field",
             {" f1 ", R"({"a":1})", "x"},
             ShortcutPlanOf({{"a", 1}, {"id", " f1 "}}, "upsert")},
            {"JSON second: an id already present stays, even null",
             "update",
             "field",
             {"f1", "@with-id.json"},
             ShortcutPlanOf({{"id", nullptr}, {"x", 1}}, "upsert")},
            {"JSON second: a blank first argument adds no id",
             "update",
             "field",
             {" ", "%7B%22a%22%3A1%7D"},
             ShortcutPlanOf({{"a", 1}}, "upsert")},
            {"no JSON: the legacy message names the domain",
             "update",
             "button",
             {"b1"},
             ShortcutErrorOf(legacy_buttons)},
            {"padded word: the legacy message has no domain",
             "create",
             " button",
             {},
             ShortcutErrorOf(
                 "vellora create  button legacy setup-svc shortcut is closed; provide a MetadataService "
                 "spec JSON or use vellora plan vador <projectPath>  @spec.json")},
            {"delete without an id",
             "delete",
             "button",
             {},
             ShortcutErrorOf(
                 "vellora delete button <projectPath> <id> now creates a MetadataService delete plan")},
            {"delete with a blank id",
             " delete ",
             "button",
             {"  ", "o1"},
             ShortcutErrorOf(
                 "vellora delete button <projectPath> <id> now creates a MetadataService delete plan")},
            {"delete with an id", "delete", "button", {"b1"}, ShortcutPlanOf({{"id", "b1"}}, "delete")},
            {"delete keeps every value as typed",
             "delete",
             "button",
             {" b1", "o1 ", " r1", "extra"},
             ShortcutPlanOf({{"id", " b1"}, {"objectId", "o1 "}, {"replaceId", " r1"}}, "delete")},
            {"delete leaves out blank ids",
             "delete",
             "button",
             {"b1", " ", "r1"},
             ShortcutPlanOf({{"id", "b1"}, {"replaceId", "r1"}}, "delete")},
            {"a file holding null is refused",
             "create",
             "field",
             {"@null.json"},
             ShortcutErrorOf("vellora create field: request body must be a JSON object")},
        });
}

// An argument that names a file which cannot be read must end in an error in either place a spec
// may stand. If it fell through as a plain value, "@missing.json" could end up as an id, or the
// user would see the legacy message instead of the real cause.
TEST_F(ShortcutSpecTest, SpecReadingErrorsAreNeverTakenAsValues) {
  for (const std::vector<std::string>& args :
       std::vector<std::vector<std::string>>{{"@missing.json"}, {"id", "@missing.json"}}) {
    json got = ShortcutOutcome(shortcuts::ShortcutPlanSpec, "update", "field", args, dir_.path());
    // This has to be fatal, because the next line reads the key: on a non-const json object,
    // operator[] would insert a null for a missing "error" and hide the plan that came back.
    // Printing the whole outcome shows that plan.
    ASSERT_TRUE(got.contains("error")) << args.size() << ": " << got;
    // The path appears as the user typed it, without the temporary folder, which keeps the wanted
    // text fixed from run to run. Unlike the parse error below, this message has no "vellora
    // update field" label in front. The argument count tells the two forms apart.
    EXPECT_EQ(got["error"], "open missing.json: no such file or directory") << args.size();
  }
  json bad = ShortcutOutcome(shortcuts::ShortcutPlanSpec, "create", "field", {"@bad.json"}, dir_.path());
  // Only the start is compared, as the rest is the parser's own description. rfind with position 0
  // tests for a prefix without searching further. Were there no error at all, get would throw on
  // the null that operator[] inserts, and the test would still fail.
  EXPECT_EQ(bad["error"].get<std::string>().rfind("vellora create field: JSON file is invalid: ", 0), 0u)
      << bad;
}

// ShortcutPlanSpec picks a builder by verb and word and hands everything else to the generic one.
// The forms made for one object mostly trim their values, where the generic builder keeps them, so
// whether " r1 " comes out as "r1" also shows which path a row took.
TEST_F(ShortcutSpecTest, ObjectSpecificForms) {
  // Shared by the rows with too few, too many or blank selectors. The verb in it is fixed text:
  // the row that types " move" still expects "move" without the space.
  const std::string move_usage = "vellora move role <projectPath> <role-selector> <new-parent-selector>";
  // The text says "update" even for the create and delete rows, because those verbs are refused
  // for search layouts and the message points to the form that is accepted.
  const std::string search_usage = "vellora update searchLayout <projectPath> <@spec.json>";
  // The braces mark where the verb goes. This usage text echoes the verb as typed, so it cannot be
  // one fixed string like the two above.
  const std::string dependency_usage =
      "vellora {} fieldDependency <projectPath> <object> <control-field> <dependent-field> or <@spec.json>";
  // Works on a copy, since replace changes the string in place and the template is needed again
  // for the next verb. With " apply-global" the wanted text has two spaces after "vellora", one
  // from the template and one from the verb.
  auto dependency = [&](const std::string& verb) {
    std::string text = dependency_usage;
    return ShortcutErrorOf(text.replace(text.find("{}"), 2, verb));
  };
  // What the three plain words of a field dependency become, by position and after trimming: "
  // Account", "A " and "B" give exactly these values.
  const json three = {{"object", "Account"}, {"controlField", "A"}, {"dependentField", "B"}};
  json global = three;
  // The plain-word form of apply-global adds this mode to the three names. When a spec file is
  // given instead, the file's content is passed on unchanged and no mode is added.
  global["mode"] = "global";
  // The argument count often picks the form. "assign role" with " Sales " and a file trims the
  // selector and puts it over the file's own; one more argument sends the row to the generic
  // builder, which adds "Sales" as an id. Blanks are treated per form: a lookup filter keeps a
  // blank field as "", while a field deletion leaves out a blank objectId and refuses a blank id.
  // For an object, the name also fills the missing apiName and schemetableName.
  Check(
      shortcuts::ShortcutPlanSpec,
      {
          // Roles.
          {"move role",
           "move",
           "role",
           {" r1 ", "r2"},
           ShortcutPlanOf({{"selector", "r1"}, {"newParentSelector", "r2"}}, "move")},
          {"move role with one", "move", "role", {"r1"}, ShortcutErrorOf(move_usage)},
          {"move role with three", "move", "role", {"r1", "r2", "r3"}, ShortcutErrorOf(move_usage)},
          {"move role with a blank", " move", "role", {"r1", " "}, ShortcutErrorOf(move_usage)},
          {"assign role: the command line's selector wins",
           "assign",
           "role",
           {" Sales ", "@role.json"},
           ShortcutPlanOf({{"selector", "Sales"}, {"name", "R"}}, "assign")},
          {"update role with a selector",
           " update ",
           "role",
           {"Sales", R"({"a":1})"},
           ShortcutPlanOf({{"selector", "Sales"}, {"a", 1}}, "update")},
          {"assign role with only a spec: generic",
           "assign",
           "role",
           {"@role.json"},
           ShortcutPlanOf({{"selector", "fromFile"}, {"name", "R"}}, "assign")},
          {"assign role with three: generic, id added",
           "assign",
           "role",
           {"Sales", "{}", "x"},
           ShortcutPlanOf({{"id", "Sales"}}, "assign")},
          {"padded role takes the generic spec",
           "move",
           " role",
           {"r1", "r2"},
           ShortcutErrorOf(
               "vellora move  role legacy setup-svc shortcut is closed; provide a MetadataService spec "
               "JSON or use vellora plan vador <projectPath>  @spec.json")},
          {"a null document is refused under the role label",
           "assign",
           "role",
           {"Sales", "@null.json"},
           ShortcutErrorOf("vellora assign role: request body must be a JSON object")},
          // Search layouts.
          {"create searchLayout", "create", "searchLayout", {"@spec.json"}, ShortcutErrorOf(search_usage)},
          {"delete search-layouts", "delete", "search-layouts", {"x"}, ShortcutErrorOf(search_usage)},
          {"save searchLayout",
           "save",
           " search-layout ",
           {"@spec.json"},
           ShortcutPlanOf(file_spec_, "update")},
          // Field tracking.
          {"clear fieldTracking",
           "clear",
           "fieldTrack",
           {" Account "},
           ShortcutPlanOf({{"object", "Account"}}, "clear")},
          {"clear fieldTracking with two",
           "clear",
           "fieldTracking",
           {"a", "b"},
           ShortcutErrorOf("vellora clear fieldTracking <projectPath> <object>")},
          {"create fieldTracking",
           "create",
           "fieldTracking",
           {"@spec.json"},
           ShortcutPlanOf(file_spec_, "update")},
          // Detail-page reports.
          {"save detailPageReport",
           "save",
           "detailPageChart",
           {" d1 ", R"({"id":"old","k":1})"},
           ShortcutPlanOf({{"id", "d1"}, {"k", 1}}, "update")},
          {"delete detailPageReport",
           "delete",
           "detailPageReport",
           {" d1 "},
           ShortcutPlanOf({{"id", "d1"}}, "delete")},
          {"delete detailPageReport with a spec file",
           "delete",
           "detailPageReport",
           {"@spec.json"},
           ShortcutPlanOf(file_spec_, "delete")},
          {"create detailPageReport",
           "create",
           "detail-page-report",
           {"@spec.json"},
           ShortcutPlanOf(file_spec_, "create")},
          // Field dependencies.
          {"delete fieldDependency",
           "delete",
           "fieldDependency",
           {" Account", "A ", "B"},
           ShortcutPlanOf(three, "delete")},
          {"apply-global fieldDependency",
           "apply-global",
           "field-dependency",
           {"Account", "A", "B"},
           ShortcutPlanOf(global, "apply-global")},
          {"applyGlobalDependency with a spec",
           "applyGlobalDependency",
           "fieldDependency",
           {"@spec.json"},
           ShortcutPlanOf(file_spec_, "apply-global")},
          {"delete fieldDependency with a plain word",
           "delete",
           "fieldDependency",
           {"Account"},
           dependency("delete")},
          {"apply-global without words", " apply-global", "fieldDependency", {}, dependency(" apply-global")},
          {"save fieldDependency",
           "save",
           "field-dependencies",
           {"@spec.json"},
           ShortcutPlanOf(file_spec_, "upsert")},
          // Lookup filters.
          {"delete lookupFilter",
           "delete",
           "lookupFilter",
           {" Account ", " "},
           ShortcutPlanOf({{"object", "Account"}, {"field", ""}}, "delete")},
          {"delete lookupFilter with one",
           "delete",
           "lookup-filter",
           {"lf1"},
           ShortcutPlanOf({{"id", "lf1"}}, "delete")},
          // Record types.
          {"save-dependency recordType",
           "assignPicklistValues",
           "recordType",
           {"@spec.json"},
           ShortcutPlanOf(file_spec_, "save-dependency")},
          {"update recordType", "update", "recordType", {"@spec.json"}, ShortcutPlanOf(file_spec_, "upsert")},
          // Field deletion.
          {"delete fields",
           "delete",
           "fields",
           {" f1 ", "o1"},
           ShortcutPlanOf({{"fields", json::array({{{"id", " f1 "}, {"objectId", "o1"}}})}}, "delete")},
          {"delete fields with a blank object",
           "delete",
           "fields",
           {"f1", " "},
           ShortcutPlanOf({{"fields", json::array({{{"id", "f1"}}})}}, "delete")},
          {"delete fields without an id",
           "delete",
           "fields",
           {" "},
           ShortcutErrorOf(
               "vellora delete fields <projectPath> <fieldId> [objectId] now creates a MetadataService "
               "delete plan")},
          {"delete field is generic",
           "delete",
           "field",
           {" f1 "},
           ShortcutPlanOf({{"id", " f1 "}}, "delete")},
          // Families with builders of their own: each row reaches its builder.
          {"object family",
           "create",
           "object",
           {"@spec.json"},
           ShortcutPlanOf({{"name", "Order"},
                           {"apiName", "Order"},
                           {"schemetableName", "Order"},
                           {"n", 12345678901234567}},
                          "create")},
          {"validationRule family",
           "update",
           "validationRule",
           {"@spec.json"},
           ShortcutPlanOf(file_spec_, "update")},
          {"workflow family", "create", "workflowRule", {"@spec.json"}, ShortcutPlanOf(file_spec_, "create")},
          {"fiscal year family by its trimmed word",
           "create",
           " fiscal-year ",
           {"@spec.json"},
           ShortcutPlanOf(file_spec_, "create")},
          {"area family",
           "create",
           "region",
           {},
           ShortcutErrorOf("vellora create area <projectPath> <name> [parentAreaId] [areaId] now creates a "
                           "MetadataService plan")},
          {"currency family",
           "updateRate",
           "currencyManage",
           {},
           ShortcutErrorOf(
               "vellora updateRate currency <projectPath> <currencyCode-or-id> <rate> now creates a "
               "MetadataService plan")},
          {"page layout family",
           "assign",
           "pagelayout",
           {},
           ShortcutErrorOf(
               "vellora assign pagelayout <projectPath> <object-id-apiName-or-prefix> "
               "<layout-id-apiName-or-name> --profile <profileId>... [--record-type <recordTypeId>]... "
               "[--include-main-record-type]")},
          // Everything else.
          {"profile is generic",
           "update",
           "profile",
           {"p1", "@spec.json"},
           ShortcutPlanOf({{"name", "Order"}, {"n", 12345678901234567}, {"id", "p1"}}, "upsert")},
          {"padded object is generic",
           "create",
           " object",
           {"@spec.json"},
           ShortcutPlanOf(file_spec_, "create")},
      });
}

// Texts are trimmed before they are compared, blanks are dropped, and the first occurrence sets
// the order. Case counts, so "a" and "A" both stay.
TEST(ShortcutValues, UniqueStrings) {
  // Traced: " a" gives "a"; "a" and "a " repeat it; "" and the tab are blank; "b" and "A" are new.
  // Seven entries leave three.
  const std::vector<std::string> input = {" a", "a", "", "b", "a ", "A", "\t"};
  EXPECT_EQ(shortcuts::UniqueStrings(input), (std::vector<std::string>{"a", "b", "A"}));
  // The caller's list must keep its padding: trimming applies to the result alone.
  EXPECT_EQ(input[0], " a");
  EXPECT_TRUE(shortcuts::UniqueStrings({}).empty());
}

// The order of the keys asked for decides which value wins, not the order inside the spec. Null,
// blank text, objects and lists are passed over as if absent, and an empty string means that
// nothing usable was found.
TEST(ShortcutValues, FirstValue) {
  struct Case {
    std::string name;
    json spec;
    std::vector<std::string> keys;
    std::string want;
  };
  // False is a real value and comes back as "false", unlike null. Integers are written digit by
  // digit, while a large fraction takes exponent form: 1500000.5 becomes "1.5000005e+06". The last
  // row passes a list that contains "a", which must not be mistaken for an object with that key.
  const std::vector<Case> cases = {
      {"null skipped, text trimmed",
       {{"apiName", nullptr}, {"name", " Order "}},
       {"apiName", "name"},
       "Order"},
      {"absent and blank skipped", {{"b", "  "}, {"c", "x"}}, {"a", "b", "c"}, "x"},
      {"the text <nil> counts as absent", {{"a", " <nil> "}, {"b", "y"}}, {"a", "b"}, "y"},
      {"false counts", {{"a", false}, {"b", "y"}}, {"a", "b"}, "false"},
      // An object or a list has no text a request could carry.
      {"an empty list is skipped", {{"a", json::array()}, {"b", "y"}}, {"a", "b"}, "y"},
      {"an object is skipped", {{"a", {{"k", 1}}}}, {"a"}, ""},
      {"whole numbers keep their digits", {{"a", 1000000}}, {"a"}, "1000000"},
      {"long ids keep their digits", {{"a", 12345678901234567}}, {"a"}, "12345678901234567"},
      {"fractions in shortest form", {{"a", 0.5}}, {"a"}, "0.5"},
      {"large fractions in exponent form", {{"a", 1500000.5}}, {"a"}, "1.5000005e+06"},
      {"nothing usable", {{"a", nullptr}}, {"a", "b"}, ""},
      {"no object", json::array({"a"}), {"a"}, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(metadata::FirstShortcutValue(c.spec, c.keys), c.want) << c.name;
}

// True is either the JSON value true or a text that reads as yes after trimming and lower-casing.
// Numbers never count, so the text "1" is true while the number 1 is false, and a list holding
// true is not unwrapped.
TEST(ShortcutValues, Bool) {
  struct Case {
    json value;
    bool want;
  };
  const std::vector<Case> cases = {
      {true, true}, {false, false}, {" YES ", true},  {"y", true},
      {"1", true},  {"True", true}, {"no", false},    {"0", false},
      {1, false},   {1.0, false},   {nullptr, false}, {json::array({true}), false},
  };
  for (const Case& c : cases) {
    // dump keeps the quotes around text, so a failure shows whether the text "1" or the number 1
    // was the wrong one.
    EXPECT_EQ(metadata::ShortcutBool({{"k", c.value}}, {"k"}), c.want) << c.value.dump();
  }
  // The search does not stop at the first key that is present: "x" is absent, "a" says no, and "b"
  // still makes the result true. FirstShortcutValue differs, as it settles on the first usable
  // value.
  EXPECT_TRUE(metadata::ShortcutBool({{"a", "no"}, {"b", "yes"}}, {"x", "a", "b"}));
  // A yes under a key that was not asked for has no effect.
  EXPECT_FALSE(metadata::ShortcutBool({{"a", "yes"}}, {"b"}));
}

}  // namespace
}  // namespace vellora::test
