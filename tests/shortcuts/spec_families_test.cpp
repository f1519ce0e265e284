// The family spec builders: page layouts, objects, validation rules, fiscal years, areas,
// currencies and workflows. Each case gives the plan (spec and operation) or the usage text.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "base/error.h"
#include "shortcuts/plan.h"
#include "shortcuts/spec.h"
#include "support/temp_dir.h"

namespace vellora::test {
namespace {

using nlohmann::json;

// Builds the value a successful case expects, in the same shape that Check builds from a real
// plan. It has exactly two keys, and json equality compares whole objects, so an extra, missing or
// differently typed field in the spec fails the case. The spec is taken by value so that a literal
// or a built-up object can be moved in.
json FamilyPlan(json spec, const std::string& operation) {
  return {{"spec", std::move(spec)}, {"operation", operation}};
}
// The refusal counterpart of FamilyPlan. It has an "error" key and no "spec", so a case that wants
// a refusal fails if a plan comes back, and the reverse. The message is matched in full, so a
// change of wording in the builders must be repeated in the tables.
json FamilyError(const std::string& message) { return {{"error", message}}; }

// One table row, filled as an aggregate, so the order of the fields matters to every brace list
// below. The verb and arguments are passed on exactly as written; stray spaces in them are there
// to test trimming.
struct FamilyCase {
  std::string name, verb;
  std::vector<std::string> args;
  // Either a FamilyPlan or a FamilyError value. Holding both in one json field lets a single table
  // mix successes and refusals.
  json want;
};

// Holds the input files and the loop that the family tables share. GoogleTest builds a new fixture
// for each test, so the files are written again every time and a test can't see another's changes.
class ShortcutFamilySpecTest : public ::testing::Test {
 protected:
  // The member initialisers run before this body, so dir_ already exists when the files are
  // written into it.
  ShortcutFamilySpecTest() {
    // Must say the same as doc_ below. The values are picked to show who wins: isActive is false,
    // so a verb that forces true is visible, and layoutCapability is "mine", which differs from
    // the kind names. The number n is odd and above 2^53, so a double can't hold it exactly, and a
    // copy rounded to another integer would not match.
    dir_.Write("doc.json", R"({"isActive":false,"layoutCapability":"mine","n":12345678901234567})");
    // Valid JSON that is not an object. It reaches the "must be a JSON object" refusal, which is a
    // different path from a file that can't be opened.
    dir_.Write("null.json", "null");
  }

  // Runs every case through ShortcutPlanSpec with `word`, so the family rows are tested too.
  void Check(const std::string& word, const std::vector<FamilyCase>& cases) const {
    // A mismatch doesn't stop the loop, so one run reports every broken row of the table.
    for (const FamilyCase& c : cases) {
      json got;
      try {
        // The directory goes in as the base for @file arguments, which is how "@doc.json" finds
        // the fixture's copy. The verb comes before the family word here, though Check takes the
        // word first.
        shortcuts::Plan plan = shortcuts::ShortcutPlanSpec({c.verb, word, c.args, dir_.path()});
        got = FamilyPlan(plan.spec, plan.operation);
      } catch (const Error& e) {
        // Only the project's Error becomes an expected value. An exception of another type leaves
        // the loop and fails the whole test, so it can't pass for a refusal.
        got = FamilyError(e.what());
      }
      // The word is printed as well as the case name because the area table runs twice with
      // different words, and the name alone would not tell the runs apart.
      EXPECT_EQ(got, c.want) << word << ": " << c.name;
    }
  }

  // The text for a file that the constructor never writes. It names the path as the argument gave
  // it, without the temporary directory, so the expected text is the same on every run.
  std::string Missing() const { return "open missing.json: no such file or directory"; }

  TempDir dir_{"vellora-family-spec-*"};
  // The parsed form of doc.json. Tests that expect an edited document copy it first, as it is
  // const. The literal n is signed while the parser gives an unsigned number; json equality
  // compares the two by value.
  const json doc_ = {{"isActive", false}, {"layoutCapability", "mine"}, {"n", 12345678901234567}};
};

// Expected both when a positional is missing and when one is blank: a layout of " " counts as not
// given.
const char* const kLayoutAssignUsage =
    "vellora assign pagelayout <projectPath> <object-id-apiName-or-prefix> <layout-id-apiName-or-name> "
    "--profile <profileId>... [--record-type <recordTypeId>]... [--include-main-record-type]";
const char* const kLayoutCreateUsage =
    "vellora create pagelayout <projectPath> <object-id-apiName-or-prefix> <layoutName> [sourceLayoutId] "
    "[isCloneDynamic] [--assign] [--profile <profileId>]... [--record-type <recordTypeId>]... "
    "[--include-main-record-type]";

// Builds one expected assignment for the fixed object "Account" and layout "L1". With no record
// type the recordTypeId key is left out altogether; an empty string under that key would not equal
// the expected entry. That shorter form is also how the main record type's entry looks.
json LayoutEntry(const std::string& profile, const std::string& record_type = "") {
  json entry = {{"profileId", profile}, {"objectId", "Account"}, {"layoutId", "L1"}};
  if (!record_type.empty()) entry["recordTypeId"] = record_type;
  return entry;
}
// The object and layout ids stand at the top of the spec and again in each entry. Pass a single
// entry as json::array({...}), because a brace list around one json value may be taken as a copy
// of that object and not as a list of one.
json LayoutAssigned(json entries) {
  return FamilyPlan({{"objectId", "Account"}, {"layoutId", "L1"}, {"assignments", std::move(entries)}},
                    "assign");
}

// Entries are profiles combined with record types. With p1, r1, r2 and --include-main-record-type
// there are three: p1 alone, p1 with r1, p1 with r2. The main entry leads although its option and
// r1 may be typed in any place. Without that option, record types r1 and r2 give two entries and
// no main one. With no record types, each profile gets one plain entry. Profiles are trimmed and
// repeats dropped, so p1, p1 and " p2" give two entries.
TEST_F(ShortcutFamilySpecTest, PageLayoutAssign) {
  // Options may stand between positionals, and a third positional such as "extra" is ignored.
  // Errors in an option come before the check for a profile: a blank --recordTypeId is reported
  // even though no profile was given. When both = forms are empty, the first one typed is
  // reported. A missing or blank separate value says "requires a", an empty = form "requires a
  // non-empty". Option names are case-sensitive, so --Assign fills the object position.
  Check("pagelayout",
        {
            {"repeated and padded profiles",
             "assign",
             {" Account ", "L1", "--profile", "p1", "--profile-id", "p1", "--profileId", " p2"},
             LayoutAssigned({LayoutEntry("p1"), LayoutEntry("p2")})},
            {"record types only",
             "assign",
             {"Account", "L1", "--profile=p1", "--record-type", "r1", "--recordTypeId=r2"},
             LayoutAssigned({LayoutEntry("p1", "r1"), LayoutEntry("p1", "r2")})},
            {"main entry first",
             " assign ",
             {"--include-main-record-type", "Account", "--recordtype", "r1", "L1", "--profile", "p1",
              "--record-type", "r2", "extra"},
             LayoutAssigned({LayoutEntry("p1"), LayoutEntry("p1", "r1"), LayoutEntry("p1", "r2")})},
            {"--assign plays no part",
             "assign",
             {"Account", "L1", "--assign", "--profile", "p1"},
             LayoutAssigned(json::array({LayoutEntry("p1")}))},
            {"one positional", "assign", {"Account", "--profile", "p1"}, FamilyError(kLayoutAssignUsage)},
            {"blank layout", "assign", {"Account", " ", "--profile", "p1"}, FamilyError(kLayoutAssignUsage)},
            {"no profile",
             "assign",
             {"Account", "L1"},
             FamilyError("vellora assign pagelayout requires at least one --profile <profileId>")},
            {"option without value",
             "assign",
             {"Account", "L1", " --profile "},
             FamilyError("--profile requires a profile id")},
            {"option with a blank value",
             "assign",
             {"Account", "L1", "--recordTypeId", " "},
             FamilyError("--recordTypeId requires a record type id")},
            {"empty = form",
             "assign",
             {"Account", "L1", "--profile=", "--record-type="},
             FamilyError("--profile requires a non-empty profile id")},
            {"empty record type = form after a good profile",
             "assign",
             {"Account", "L1", "--profile=p1", "--record-type= "},
             FamilyError("--record-type requires a non-empty record type id")},
            {"--Assign is positional, so the object id is taken from it",
             "assign",
             {"--Assign", "L1", "--profile", "p1"},
             FamilyPlan(
                 {{"objectId", "--Assign"},
                  {"layoutId", "L1"},
                  {"assignments", {{{"profileId", "p1"}, {"objectId", "--Assign"}, {"layoutId", "L1"}}}}},
                 "assign")},
        });
}

// Up to four positionals are taken: object, layout name, source layout and clone flag. They are
// trimmed, a blank source is left out, and the clone flag stays the string "true" and doesn't
// become a boolean. With --assign the spec gains an assignment object that holds just the
// selectors given, so --assign alone yields only enabled. Here profiles and record types stay as
// separate lists, not combined into entries as the assign verb does, and a repeated p1 is still
// listed once.
TEST_F(ShortcutFamilySpecTest, PageLayoutCreate) {
  // The order of the checks shows in the refusals. Five positionals are reported before selectors
  // that lack --assign, and a first word that names a layout kind is taken as that kind before
  // create reads it as an object id. So "line" is refused as a row layout and "desktop" as pc; the
  // messages carry the kind's own name, not the word typed.
  Check(
      "pagelayout",
      {
          {"plain",
           "create",
           {" Account ", " Main "},
           FamilyPlan({{"objectId", "Account"}, {"layoutName", "Main"}}, "create")},
          {"source and clone flag",
           " create ",
           {"Account", "Main", " L0 ", " true "},
           FamilyPlan({{"objectId", "Account"},
                       {"layoutName", "Main"},
                       {"sourceLayoutId", "L0"},
                       {"isCloneDynamic", "true"}},
                      "create")},
          {"--assign alone",
           "create",
           {"Account", "Main", " ", "--assign"},
           FamilyPlan({{"objectId", "Account"}, {"layoutName", "Main"}, {"assignment", {{"enabled", true}}}},
                      "create")},
          {"--assign with selectors",
           "create",
           {"--assign", "Account", "--profile", "p1", "--profile", "p1", "Main", "--record-type", "r1",
            "--include-main-record-type"},
           FamilyPlan({{"objectId", "Account"},
                       {"layoutName", "Main"},
                       {"assignment",
                        {{"enabled", true},
                         {"profileIds", {"p1"}},
                         {"recordTypeIds", {"r1"}},
                         {"includeMainRecordType", true}}}},
                      "create")},
          {"selectors without --assign",
           "create",
           {"Account", "Main", "--profile", "p1"},
           FamilyError("page-layout create assignment selectors require --assign")},
          {"include main without --assign",
           "create",
           {"Account", "Main", "--include-main-record-type"},
           FamilyError("page-layout create assignment selectors require --assign")},
          {"five positionals",
           "create",
           {"Account", "Main", "a", "b", "c", "--assign"},
           FamilyError("vellora create pagelayout received too many positional arguments; use JSON for "
                       "advanced layout specs")},
          {"too many comes before the selectors",
           "create",
           {"Account", "Main", "a", "b", "c", "--profile", "p"},
           FamilyError("vellora create pagelayout received too many positional arguments; use JSON for "
                       "advanced layout specs")},
          {"one positional", "create", {"Account", "--assign"}, FamilyError(kLayoutCreateUsage)},
          {"kind word wins over create",
           "create",
           {"line", "Main"},
           FamilyError("vellora create pagelayout row only supports update/save in MetadataService plan "
                       "shortcuts")},
          {"desktop is the pc kind",
           "create",
           {"desktop", "Main"},
           FamilyError("unsupported pagelayout kind: pc")},
      });
}

// Covers JSON bodies in place of positionals, and verbs without a form of their own. A document in
// first place becomes the spec and later words such as "x" are ignored. Behind an id, the document
// takes that id as objectId unless it has one already: {"objectId":"A"} keeps A. Note that update
// without a kind word becomes the operation "upsert".
TEST_F(ShortcutFamilySpecTest, PageLayoutDocumentsAndOtherVerbs) {
  json with_object = doc_;
  // The spaces are deliberate: in this form the id is copied as typed, while most positional forms
  // of this family trim it.
  with_object["objectId"] = " L1 ";
  // Delete takes its words as they stand, so "--assign" becomes the objectId. The options are
  // still parsed beforehand, which is why --profile without a value is refused even for delete, a
  // verb that has no use for it. A blank id before a document adds no objectId at all. Update with
  // an id and no document has no form, and gets the message that points to a JSON spec.
  Check("pagelayout",
        {
            {"document first", "create", {"@doc.json", "x"}, FamilyPlan(doc_, "create")},
            {"id and document: objectId as typed",
             "update",
             {" L1 ", "@doc.json"},
             FamilyPlan(with_object, "upsert")},
            {"id and document keep their objectId",
             "assign",
             {"L1", R"({"objectId":"A"})"},
             FamilyPlan({{"objectId", "A"}}, "assign")},
            {"blank id adds nothing", "update", {" ", R"({"a":1})"}, FamilyPlan({{"a", 1}}, "upsert")},
            {"unreadable document", "update", {"L1", "@missing.json"}, FamilyError(Missing())},
            {"null document",
             "create",
             {"@null.json"},
             FamilyError("vellora create pagelayout: request body must be a JSON object")},
            {"delete keeps option words",
             "delete",
             {"L1", "--assign"},
             FamilyPlan({{"id", "L1"}, {"objectId", "--assign"}}, "delete")},
            {"option errors come first for every verb",
             "delete",
             {"L1", "--profile"},
             FamilyError("--profile requires a profile id")},
            {"update without a document",
             "update",
             {"L1"},
             FamilyError(
                 "vellora update pagelayout legacy setup-svc shortcut is closed; provide a MetadataService "
                 "spec JSON or use vellora plan vador <projectPath> layouts @spec.json")},
        });
}

// A kind word in first place changes how the remaining arguments are read, and several spellings
// lead to one kind: multi is row, mini is hover, mobileLayout is mobile. For these three, update
// and save both give the operation "update". The dynamic kinds map as the plain verbs do: update
// to "upsert", enable to "activate", disable to "deactivate".
TEST_F(ShortcutFamilySpecTest, PageLayoutKinds) {
  json dynamic_doc = doc_;
  // The file says false, so this expects enable to override the document. Its layoutCapability
  // stays "mine": for the dynamic kinds a document's own value beats the kind word.
  dynamic_doc["isActive"] = true;
  json dynamic_with_id = dynamic_doc;
  // The id before the document lands in layoutId, trimmed from " L1 ", and not in objectId as it
  // does without a kind word.
  dynamic_with_id["layoutId"] = "L1";
  // An unchanged copy of the document: dynamic-action takes no layoutId from the id before it, and
  // update doesn't touch isActive.
  json action_doc = doc_;
  // Row and hover repeat their field lists under the "selected" keys, as the same comma-separated
  // string and not as arrays. Hover leaves out a blank relation list, and otherwise keeps it as
  // trimmed text, unparsed. Mobile works the other way round from dynamic: its layoutId, type and
  // layoutCapability replace those in the body, so type "x" becomes "mobile". Deleting a
  // dynamic-action with "L1" and {} is refused because the id is dropped and the empty body names
  // no record.
  Check("pagelayout",
        {
            {"row",
             " save ",
             {"row", " L1 ", "a,b", " c "},
             FamilyPlan({{"layoutCapability", "row"},
                         {"layoutId", "L1"},
                         {"requiredFieldIds", "a,b"},
                         {"optionalFieldIds", "c"},
                         {"selectedFieldIds", "c"},
                         {"selectedrequiredFields", "a,b"}},
                        "update")},
            {"row too few",
             " update ",
             {"multi", "L1", "a"},
             FamilyError("vellora update pagelayout <projectPath> row <layoutId> <requiredFieldIds> "
                         "<optionalFieldIds>")},
            {"hover",
             "update",
             {"mini", "L1", "f1,f2", " "},
             FamilyPlan({{"layoutCapability", "hover"},
                         {"layoutId", "L1"},
                         {"fieldIds", "f1,f2"},
                         {"selectedFieldIds", "f1,f2"}},
                        "update")},
            {"hover with a relation list",
             "update",
             {"hover", "L1", "f1", R"( [{"a":1}] )"},
             FamilyPlan({{"layoutCapability", "hover"},
                         {"layoutId", "L1"},
                         {"fieldIds", "f1"},
                         {"selectedFieldIds", "f1"},
                         {"miniRelationlistjson", R"([{"a":1}])"}},
                        "update")},
            {"hover verb",
             "delete",
             {"hover", "L1", "f1"},
             FamilyError("vellora delete pagelayout hover only supports update/save in MetadataService plan "
                         "shortcuts")},
            {"hover too few",
             "save",
             {"hover", "L1"},
             FamilyError(
                 "vellora save pagelayout <projectPath> hover <layoutId> <fieldIds> [miniRelationlistJSON]")},
            {"mobile forces its keys",
             "update",
             {"mobile", " L1 ", R"({"type":"x","layoutId":"y","k":1})"},
             FamilyPlan({{"layoutCapability", "mobile"}, {"layoutId", "L1"}, {"type", "mobile"}, {"k", 1}},
                        "update")},
            {"mobile reads any form",
             "update",
             {"mobileLayout", "L1", "%7B%22k%22%3A2%7D"},
             FamilyPlan({{"layoutCapability", "mobile"}, {"layoutId", "L1"}, {"type", "mobile"}, {"k", 2}},
                        "update")},
            {"mobile with a plain word",
             " update ",
             {"mobile", "L1", "plain"},
             FamilyError("vellora update pagelayout mobile: encodedBodyJson is not valid JSON: invalid "
                         "character 'p' looking for "
                         "beginning of value")},
            {"mobile too few",
             "save",
             {"mobile", "L1"},
             FamilyError("vellora save pagelayout <projectPath> mobile <layoutId> <encodedLayoutJSON>")},
            {"dynamic: document wins, enable forces isActive",
             "enable",
             {"dynamicLayout", "@doc.json"},
             FamilyPlan(dynamic_doc, "activate")},
            {"dynamic: id and document set layoutId",
             "enable",
             {"dynamic", " L1 ", "@doc.json"},
             FamilyPlan(dynamic_with_id, "activate")},
            {"dynamic-action drops the id",
             "update",
             {"dynamicAction", "L1", "@doc.json"},
             FamilyPlan(action_doc, "upsert")},
            {"plain id",
             " disable ",
             {"second-condition", " c1 "},
             FamilyPlan({{"layoutCapability", "dynamic-second-condition"}, {"id", "c1"}, {"isActive", false}},
                        "deactivate")},
            {"dynamic without arguments",
             " delete ",
             {"main-condition"},
             FamilyError(
                 "vellora delete pagelayout dynamic-main-condition requires an id or encoded JSON body")},
            // A delete plan never goes out without the record it deletes.
            {"delete with a blank id",
             "delete",
             {"main-condition", " "},
             FamilyError(
                 "vellora delete pagelayout dynamic-main-condition requires an id or encoded JSON body")},
            {"delete with a document that names nothing",
             "delete",
             {"dynamicAction", "L1", "{}"},
             FamilyError("vellora delete pagelayout dynamic-action requires an id or encoded JSON body")},
            {"dynamic document label",
             "update",
             {"dynamic", "@null.json"},
             FamilyError("vellora update pagelayout dynamic: request body must be a JSON object")},
            {"pc", "update", {"pc"}, FamilyError("unsupported pagelayout kind: pc")},
        });
}

// Shared by a value out of range, "3", and an empty = form. An option at the very end with nothing
// after it gets a different message.
const char* const kObjectAccessableValues =
    "vellora create object --accessable only supports 0 (private), 1 (public read), or 2 (public read/write)";

// Expects the default description that is generated from the label, written to both description
// and remark. It overwrites values already in the spec, which suits the cases where an English
// text is replaced. The label is passed separately because it may come from displayName, with no
// label key in the spec.
json ObjectDescribed(json spec, const std::string& label) {
  std::string text = "用于管理" + label + "业务数据。";
  spec["description"] = text;
  spec["remark"] = text;
  return spec;
}
// An object's API name is expected under three keys with the same value, whichever of them the
// input used. The name passed here is the final one, after trimming and removal of a prefix.
json ObjectNamed(json spec, const std::string& name) {
  spec["apiName"] = name;
  spec["name"] = name;
  spec["schemetableName"] = name;
  return spec;
}

// The positionals are label, API name and description, and a fourth is ignored. With two arguments
// the second is taken by its content: one with Chinese characters is the description and is kept
// with its spaces, another is the API name. A description without Chinese characters, such as
// "Orders we sell", gives way to the generated one. The bytes e3 90 80 are U+3400, the start of
// CJK Extension A, so a test of the main block from U+4E00 alone would fail that case.
TEST_F(ShortcutFamilySpecTest, ObjectPositionalForms) {
  // The prefix is matched without regard to case, but the rest keeps its own: " QOZ_Sales_Order "
  // becomes "Sales_Order". With no arguments the label is an empty string and no description is
  // generated. The last --accessable wins, so 0 followed by =1 gives "1", kept as a string. It is
  // read as an option for create and register; for delete the same word is simply the id.
  Check(
      "object",
      {
          {"label only",
           "create",
           {" Order "},
           FamilyPlan(ObjectDescribed({{"label", "Order"}}, "Order"), "create")},
          {"no arguments", "create", {}, FamilyPlan({{"label", ""}}, "create")},
          {"Chinese label, prefix and description",
           "create",
           {"订单", "qoz_order", "管理订单"},
           FamilyPlan(
               ObjectNamed({{"label", "订单"}, {"description", "管理订单"}, {"remark", "管理订单"}}, "order"),
               "create")},
          {"rest keeps its case; English description replaced",
           "create",
           {"Order", " QOZ_Sales_Order ", "Orders we sell", "ignored"},
           FamilyPlan(ObjectNamed(ObjectDescribed({{"label", "Order"}}, "Order"), "Sales_Order"), "create")},
          {"two arguments: description as typed, no API name",
           "create",
           {"Order", " 订单 "},
           FamilyPlan({{"label", "Order"}, {"description", " 订单 "}, {"remark", " 订单 "}}, "create")},
          {"rarer CJK block counts",
           "create",
           {"Order", "x", "\xe3\x90\x80"},
           FamilyPlan(
               ObjectNamed({{"label", "Order"}, {"description", "\xe3\x90\x80"}, {"remark", "\xe3\x90\x80"}},
                           "x"),
               "create")},
          {"qoz_ alone stays",
           "create",
           {"Order", "qoz_"},
           FamilyPlan(ObjectDescribed({{"label", "Order"}}, "Order"), "create")},
          {"accessable last wins",
           "create",
           {"Order", "--accessable", "0", " --accessable=1 "},
           FamilyPlan(ObjectDescribed({{"label", "Order"}, {"accessable", "1"}}, "Order"), "create")},
          {"accessable on register",
           "register",
           {"o1", "--accessable=2"},
           FamilyPlan({{"id", "o1"}, {"accessable", "2"}}, "create")},
          {"accessable 3", "create", {"Order", "--accessable", "3"}, FamilyError(kObjectAccessableValues)},
          {"accessable =", "create", {"Order", "--accessable="}, FamilyError(kObjectAccessableValues)},
          {"accessable last",
           "create",
           {"Order", "--accessable"},
           FamilyError("vellora create object --accessable requires one of 0, 1, or 2")},
          {"accessable is a plain word for other verbs",
           "delete",
           {"--accessable"},
           FamilyPlan({{"id", "--accessable"}}, "delete")},
          {"purge", "purge", {" o1 "}, FamilyPlan({{"id", "o1"}}, "physical-purge")},
          {"update without arguments", "update", {}, FamilyPlan({{"id", ""}}, "update")},
      });
}

// Documents for create and update go through the same naming and description steps as positionals.
// The qoz_ prefix is removed unless keepApiPrefix, preserveApiPrefix or namespacePrefix speaks for
// keeping it; the value "yes" counts as true. These keys stay in the spec. A description is
// generated only when there is a label, or a displayName in its place, so the cases without either
// expect none.
TEST_F(ShortcutFamilySpecTest, ObjectDocumentsAreNormalised) {
  // A customer prefix is compared without its outer underscores and without case, so "_ACME_"
  // removes "acme_" from "acme_order". At most one prefix is removed: "qoz_acme_x" with
  // tenantPrefix "acme" ends as "acme_x", not "x". The numeric name must come out as a string with
  // all 17 digits, so it can't pass through a double on the way. An --accessable option beats the
  // document's own value.
  Check("object",
        {
            {"keepApiPrefix yes",
             "create",
             {R"({"apiName":"qoz_order","keepApiPrefix":"yes","label":"订单"})"},
             FamilyPlan(ObjectDescribed(
                            ObjectNamed({{"keepApiPrefix", "yes"}, {"label", "订单"}}, "qoz_order"), "订单"),
                        "create")},
            {"preserveApiPrefix true",
             "create",
             {R"({"apiName":"qoz_order","preserveApiPrefix":true})"},
             FamilyPlan(ObjectNamed({{"preserveApiPrefix", true}}, "qoz_order"), "create")},
            {"namespacePrefix",
             "create",
             {R"({"apiName":" qoz_order ","namespacePrefix":"ns"})"},
             FamilyPlan(ObjectNamed({{"namespacePrefix", "ns"}}, "qoz_order"), "create")},
            {"customer prefix",
             "create",
             {R"({"apiName":"acme_order","customerPrefix":"_ACME_"})"},
             FamilyPlan(ObjectNamed({{"customerPrefix", "_ACME_"}}, "order"), "create")},
            {"only the first prefix",
             "create",
             {R"({"name":"qoz_acme_x","tenantPrefix":"acme"})"},
             FamilyPlan(ObjectNamed({{"tenantPrefix", "acme"}}, "acme_x"), "create")},
            {"a numeric name keeps its digits",
             "create",
             {R"({"name":12345678901234567})"},
             FamilyPlan(ObjectNamed(json::object(), "12345678901234567"), "create")},
            {"displayName serves as label",
             "create",
             {R"({"displayName":"Order","remark":"plain"})"},
             FamilyPlan(ObjectDescribed({{"displayName", "Order"}}, "Order"), "create")},
            {"accessable replaces the document's",
             "create",
             {"--accessable", "2", R"({"accessable":"0"})"},
             FamilyPlan({{"accessable", "2"}}, "create")},
            {"update document",
             "update",
             {R"({"label":"Order","apiName":"qoz_order"})"},
             FamilyPlan(ObjectNamed(ObjectDescribed({{"label", "Order"}}, "Order"), "order"), "update")},
            {"unreadable document", "create", {"@missing.json"}, FamilyError(Missing())},
        });
}

// Create needs four arguments, and the count decides, not their content: an empty error message is
// accepted, three arguments are not. Values are kept as typed, spaces included. Delete also keeps
// the spaces of " v1 " but refuses an id that is blank altogether, so no delete plan lacks its
// rule. Create and delete wrap their result in a validationRules list, while save and documents
// give a flat spec.
TEST_F(ShortcutFamilySpecTest, ValidationRules) {
  // The first argument fills both objectId and objectPrefix, and the second both name and apiName.
  // A new rule is expected to start inactive.
  json rule = {{"objectId", " acc"},        {"objectPrefix", " acc"}, {"name", "R1"},   {"apiName", "R1"},
               {"formula", " Amount < 0 "}, {"errorMessage", ""},     {"active", false}};
  Check(
      "validationRule",
      {
          {"create",
           " create ",
           {" acc", "R1", " Amount < 0 ", ""},
           FamilyPlan({{"validationRules", {rule}}}, "create")},
          {"create with three",
           "create",
           {"acc", "R1", "x"},
           FamilyError("vellora create validationRule <projectPath> <objectPrefix> <ruleName> <ruleContent> "
                       "<errorMessage> now creates a MetadataService plan")},
          {"delete as typed",
           "delete",
           {" v1 "},
           FamilyPlan({{"validationRules", {{{"id", " v1 "}}}}}, "delete")},
          {"delete blank",
           "delete",
           {" "},
           FamilyError("vellora delete validationRule <projectPath> <ruleId> now creates a MetadataService "
                       "delete plan")},
          {"save takes the generic spec",
           "save",
           {"v1", R"({"a":1})"},
           FamilyPlan({{"a", 1}, {"id", "v1"}}, "update")},
          {"document", "editSave", {"@doc.json"}, FamilyPlan(doc_, "update")},
      });
}

// Years and quarters share one family word and are told apart by the verb. Several spellings of a
// quarter verb lead to one operation, for example updateQuarter to "updateFiscalQuarter" and
// delFiscalQuarter to "delete-quarter". That operation also holds when a document is given,
// whereas a plain update with a document becomes "upsert".
TEST_F(ShortcutFamilySpecTest, FiscalYears) {
  // The part of the usage text after the verb. The message repeats the verb as typed, so for "
  // createQuarter" the expected text has two spaces after "vellora".
  const std::string quarter_usage =
      " fiscalYear <projectPath> <fiscal-year-id> <quarter-name> <startDate> <endDate> [description] "
      "[quarter-id] now creates a MetadataService quarter plan";
  // Dates and a year's description are kept as typed, while ids are trimmed. The quarter id is the
  // sixth argument, so a caller without a description must pass "" in fifth place to reach it; a
  // blank description is then left out of the spec. The padded family word shows that it is
  // trimmed before it is looked up.
  Check(" fiscal-years ",
        {
            {"create",
             "create",
             {"FY2027", " 2027-01-01", "2027-12-31"},
             FamilyPlan({{"name", "FY2027"}, {"startDate", " 2027-01-01"}, {"endDate", "2027-12-31"}},
                        "create")},
            {"create with description",
             "create",
             {"FY", "a", "b", " d "},
             FamilyPlan({{"name", "FY"}, {"startDate", "a"}, {"endDate", "b"}, {"description", " d "}},
                        "create")},
            {"create with two",
             "create",
             {"FY", "a"},
             FamilyError(
                 "vellora create fiscalYear <projectPath> <year-name> <startDate> <endDate> [description] "
                 "now creates a MetadataService plan")},
            {"delete", "delete", {" y1 "}, FamilyPlan({{"id", "y1"}}, "delete")},
            {"delete blank",
             "delete",
             {""},
             FamilyError(
                 "vellora delete fiscalYear <projectPath> <fiscal-year-id> now creates a MetadataService "
                 "delete plan")},
            {"quarter save, blank description",
             "save-fiscal-quarter",
             {"y1", "Q1", "a", "b", " "},
             FamilyPlan({{"fiscalYearId", "y1"}, {"name", "Q1"}, {"startDate", "a"}, {"endDate", "b"}},
                        "saveFiscalQuarter")},
            {"quarter update with id",
             "updateQuarter",
             {"y1", "Q1", "a", "b", "", " q1 "},
             FamilyPlan(
                 {{"fiscalYearId", "y1"}, {"name", "Q1"}, {"startDate", "a"}, {"endDate", "b"}, {"id", "q1"}},
                 "updateFiscalQuarter")},
            {"quarter too few",
             " createQuarter",
             {"y1", "Q1", "a"},
             FamilyError("vellora  createQuarter" + quarter_usage)},
            {"quarter delete",
             "delFiscalQuarter",
             {" q1 "},
             FamilyPlan({{"quarterId", "q1"}}, "delete-quarter")},
            {"quarter delete without id",
             "delFiscalQuarter",
             {},
             FamilyError("vellora delFiscalQuarter fiscalYear <projectPath> <quarter-id> now creates a "
                         "MetadataService quarter delete plan")},
            {"quarter verb keeps its operation for a document",
             "updateFiscalQuarter",
             {"@doc.json"},
             FamilyPlan(doc_, "updateFiscalQuarter")},
            {"update with id and document",
             "update",
             {"y1", R"({"a":1})"},
             FamilyPlan({{"a", 1}, {"id", "y1"}}, "upsert")},
            {"update with only an id",
             "update",
             {"y1"},
             FamilyError(
                 "vellora update fiscalYear legacy setup-svc shortcut is closed; provide a MetadataService "
                 "spec JSON or use vellora plan vador <projectPath> fiscal-years @spec.json")},
        });
}

// Create checks that a name argument is present, not that it has content, so " " is accepted and
// kept. Parent and area ids are trimmed. Delete is stricter and refuses a blank id.
TEST_F(ShortcutFamilySpecTest, Areas) {
  // Both words must give identical results, including messages that say "area" even when "region"
  // was typed. The list holds C strings, so each pass builds its own std::string.
  for (const std::string word : {"area", "region"}) {
    Check(word,
          {
              {"blank name accepted", "create", {" "}, FamilyPlan({{"name", " "}}, "create")},
              {"parent and id",
               "create",
               {"East", " a0 ", " a1 "},
               FamilyPlan({{"name", "East"}, {"parentId", "a0"}, {"areaId", "a1"}}, "create")},
              {"create without name",
               "create",
               {},
               FamilyError("vellora create area <projectPath> <name> [parentAreaId] [areaId] now creates a "
                           "MetadataService plan")},
              {"delete", "delete", {" a1 "}, FamilyPlan({{"areaId", "a1"}}, "delete")},
              {"delete blank",
               "delete",
               {" "},
               FamilyError(
                   "vellora delete area <projectPath> <area-id> now creates a MetadataService delete plan")},
              {"document with any verb", "create", {"@doc.json"}, FamilyPlan(doc_, "create")},
          });
  }
}

// Rates and digit counts stay strings, so "7.1" is never turned into a number. Blank values are
// treated by position: a blank digit count in update is kept as an empty decimalDigits, while a
// blank fallback code is left out. Usage errors repeat the spelling typed, such as updateRates,
// although the aliases share one operation.
TEST_F(ShortcutFamilySpecTest, Currencies) {
  // The two advanced-currency verbs need no arguments, ignore any given, and differ in the flag
  // "1" or "0". A dated rate puts its currency and rate in a one-element rates list, the date
  // staying outside, while updating one needs just the record id and the new rate. Changing the
  // corporate currency can be planned from a code alone, but rates for other currencies can be
  // given only through a document.
  Check(
      "currencyManage",
      {
          {"create",
           "create",
           {" USD ", "7.1", "2"},
           FamilyPlan({{"currencyCode", "USD"}, {"rate", "7.1"}, {"decimalDigits", "2"}}, "create")},
          {"create with two",
           "create",
           {"USD", "7.1"},
           FamilyError(
               "vellora create currency <projectPath> <currencyCode> <rate> <decimalDigits> now creates "
               "a MetadataService plan")},
          {"update: blanks are accepted",
           "update",
           {"USD", " "},
           FamilyPlan({{"currencyCode", "USD"}, {"decimalDigits", ""}}, "upsert")},
          {"editSave too few",
           "editSave",
           {"USD"},
           FamilyError(
               "vellora editSave currency <projectPath> <currencyCode-or-id> <decimalDigits> now creates "
               "a MetadataService plan")},
          {"enable with fallback",
           "enable",
           {"EUR", " USD "},
           FamilyPlan({{"currencyCode", "EUR"}, {"fallbackCurrencyCode", "USD"}}, "activate")},
          {"deactivate", "deactivate", {"EUR", " "}, FamilyPlan({{"currencyCode", "EUR"}}, "deactivate")},
          {"disable without code",
           "disable",
           {" "},
           FamilyError("vellora disable currency <projectPath> <currencyCode-or-id> "
                       "[fallbackCorporateCurrencyCode] now creates a MetadataService plan")},
          {"update rates",
           "update-rate",
           {"EUR", "7.8"},
           FamilyPlan({{"currencyCode", "EUR"}, {"rate", "7.8"}}, "update-rates")},
          {"update rates too few",
           "updateRates",
           {"EUR"},
           FamilyError("vellora updateRates currency <projectPath> <currencyCode-or-id> <rate> now creates a "
                       "MetadataService plan")},
          {"enable advanced",
           "enable-advanced",
           {},
           FamilyPlan({{"enableAdvanceCurrency", "1"}}, "enable-advanced")},
          {"disable advanced",
           "disableAdvanced",
           {"x"},
           FamilyPlan({{"enableAdvanceCurrency", "0"}}, "disable-advanced")},
          {"change corporate",
           "changeCorporate",
           {" CNY "},
           FamilyPlan({{"currencyCode", "CNY"}}, "change-corporate")},
          {"change corporate without code",
           "change-corporate",
           {},
           FamilyError(
               "vellora change-corporate currency <projectPath> <newCurrencyCode> requires rebased rates "
               "in JSON for apply-safe plans")},
          {"dated rate",
           "createDatedRate",
           {"2024-01-01", "USD", " 7.1 "},
           FamilyPlan({{"beginDate", "2024-01-01"}, {"rates", {{{"currencyCode", "USD"}, {"rate", "7.1"}}}}},
                      "create-dated-rate")},
          {"dated rate too few",
           "create-dated-rate",
           {"2024-01-01", "USD"},
           FamilyError(
               "vellora create-dated-rate currency <projectPath> <beginDate> <currencyCode> <rate> now "
               "creates a MetadataService dated-rate plan")},
          {"update dated rate",
           "updateDatedRate",
           {"d1", "7"},
           FamilyPlan({{"id", "d1"}, {"rate", "7"}}, "update-dated-rate")},
          {"update dated rate too few",
           "update-dated-rate",
           {"d1"},
           FamilyError(
               "vellora update-dated-rate currency <projectPath> <dated-rate-id> <rate> now creates a "
               "MetadataService dated-rate plan")},
          {"delete dated rate", "deleteDatedRate", {" d1 "}, FamilyPlan({{"id", "d1"}}, "delete-dated-rate")},
          {"delete dated rate without id",
           "delete-dated-rate",
           {" "},
           FamilyError("vellora delete-dated-rate currency <projectPath> <dated-rate-id> now creates a "
                       "MetadataService dated-rate delete plan")},
          {"delete is generic", "delete", {"c1"}, FamilyPlan({{"id", "c1"}}, "delete")},
          // A verb's own operation holds for a document: rebased rates come as JSON.
          {"document with a rate verb", "updateRate", {"@doc.json"}, FamilyPlan(doc_, "update-rates")},
          {"document with change corporate",
           "changeCorporate",
           {R"({"currencyCode":"CNY","rates":[]})"},
           FamilyPlan({{"currencyCode", "CNY"}, {"rates", json::array()}}, "change-corporate")},
          {"document with update", "update", {"@doc.json"}, FamilyPlan(doc_, "upsert")},
      });
}

// The verbs fall into three groups: create needs object, name and options; update, modify and save
// take an id or a document; enable, disable and remove take an id. Another verb, such as replace,
// ends in the general message that asks for a JSON spec.
TEST_F(ShortcutFamilySpecTest, Workflows) {
  // What create must give for " Account ", " W " and doc.json: the document's own fields survive,
  // and the trimmed positionals are laid over them.
  json created = doc_;
  created["targetobjectid"] = "Account";
  // The object id is expected under both spellings, which json treats as separate keys. A document
  // that sets just one of them, say "y", still ends with "Account" in both.
  created["targetObjectId"] = "Account";
  created["name"] = "W";
  // Joined to the verb as typed, so " save" again leads to two spaces after "vellora" in the
  // expected message.
  const std::string update_usage =
      " workflow <projectPath> <workflowId|encodedWorkflowJson> [encodedOptionsJson] now creates a "
      "MetadataService plan";
  // In create the positionals replace the document's values, but in update the document's own id
  // wins: with workflowId "w0" the argument "w1" is not added. A null id counts as absent and is
  // filled with the trimmed argument, while the empty objid beside it neither blocks this nor is
  // removed. When a document stands first in create, the words after it are ignored.
  Check("workflowRule",
        {
            {"create", "create", {" Account ", " W ", "@doc.json"}, FamilyPlan(created, "create")},
            {"create replaces document values",
             "create",
             {"Account", "W", R"({"name":"x","targetObjectId":"y"})"},
             FamilyPlan({{"targetobjectid", "Account"}, {"targetObjectId", "Account"}, {"name", "W"}},
                        "create")},
            {"create with two",
             "create",
             {"Account", "W"},
             FamilyError(
                 "vellora create workflow <projectPath> <targetObjectId> <name> <encodedOptionsJson> now "
                 "creates a MetadataService plan")},
            {"create with a plain third",
             "create",
             {"Account", "W", "plain"},
             FamilyError("vellora create workflow: encodedBodyJson is not valid JSON: invalid character 'p' "
                         "looking for "
                         "beginning of value")},
            {"document first, create", "create", {"@doc.json", "x", "y"}, FamilyPlan(doc_, "create")},
            {"update with an id", "update", {" w1 "}, FamilyPlan({{"id", "w1"}}, "upsert")},
            {"update document with workflowId",
             "update",
             {"w1", R"({"workflowId":"w0"})"},
             FamilyPlan({{"workflowId", "w0"}}, "upsert")},
            {"update document with a null id",
             "modify",
             {" w1 ", R"({"id":null,"objid":""})"},
             FamilyPlan({{"id", "w1"}, {"objid", ""}}, "upsert")},
            {"update without id", " save", {" "}, FamilyError("vellora  save" + update_usage)},
            {"enable", "enable", {"w1"}, FamilyPlan({{"id", "w1"}}, "activate")},
            {"disable", "disable", {"w1"}, FamilyPlan({{"id", "w1"}}, "deactivate")},
            {"remove", "remove", {" w1"}, FamilyPlan({{"id", "w1"}}, "delete")},
            {"remove without id",
             "remove",
             {},
             FamilyError(
                 "vellora remove workflow <projectPath> <workflowId> now creates a MetadataService plan")},
            {"other verbs are generic",
             "replace",
             {"w1"},
             FamilyError(
                 "vellora replace workflow legacy setup-svc shortcut is closed; provide a MetadataService "
                 "spec JSON or use vellora plan vador <projectPath> workflows @spec.json")},
        });
}

}  // namespace
}  // namespace vellora::test
