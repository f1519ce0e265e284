// The project scan and field-map requests built from a project's plan files.
#include "scan/plans.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "base/error.h"
#include "base/files.h"
#include "support/temp_dir.h"

namespace vellora::test {
namespace {

using nlohmann::json;

// The set name " common " is trimmed and the set is expanded a second time, while "absent" is
// skipped. The second object has no key and a label to trim, and k2 takes its label from name. The
// text entry is ignored, as is the last object, which has a phase but no key or name. k3 has only
// a key and is still kept.
constexpr const char* kPlanMetadata = R"({
  "objects": [
    {"key": "k1", "label": "Order", "apiName": "ord__c", "fieldSets": ["common", "absent", " common "],
     "fields": [{"label": "Amount", "type": "N", "description": "sum"}, {"fieldname": "<nil>"}]},
    {"label": "  Loose  ", "generatedApiName": "loose__c", "keyPrefix": "LP"},
    {"key": "k2", "name": "Order", "existingApiName": "ord2__c", "phase": "new", "action": "create"},
    "not an object",
    {"key": "k3"},
    {"phase": "nameless"}
  ],
  "fieldSets": {"common": [{"name": "Code", "fieldType": "T"}, {"schemefieldType": "B"}]}
})";

// All four named record types are checked, even for the unknown kX and the unlabelled k3, but a
// layout name needs the object's label, so only k1 yields "Order-Retail布局" and
// "Order-Wholesale布局". Among the rules, "<nil>" counts as no name, and R2 shows that name goes
// before label.
constexpr const char* kPlanBusiness = R"({
  "recordTypes": [
    {"objectKey": "k1", "items": [{"name": "Retail"}, {"label": "Wholesale"}, {}]},
    {"objectKey": "kX", "items": [{"name": "Orphan"}]},
    {"objectKey": "k3", "items": [{"name": "NoLabel"}]}
  ],
  "validationRules": [{"label": "R1"}, {"name": "<nil>"}, {"name": "R2", "label": "ignored"}]
})";

// kX matches no object and the second group holds a text where a list belongs, so only k1 and k2
// become menu entries.
constexpr const char* kPlanNavigation = R"({
  "application": {"name": "Sales", "appName": "sales_app"},
  "groups": [{"objects": ["k1", "kX", "k2"]}, {"objects": "k1"}]
})";

// Either id or objectId names the object, and apiName goes before api_name, so Alpha gives
// alpha__c and not x. A blank name, a text entry, an empty object id and a list in place of the
// map each yield no record. Zeta is written first, but the records come out sorted by label.
constexpr const char* kPlanFieldAPIMap = R"({
  "objects": [
    {"id": "o1", "plannedApiByLabel": {"Zeta": {"api_name": "zeta__c"}, "Alpha": {"apiName": "alpha__c", "api_name": "x"},
                                        "Skip": {"apiName": " "}, "Bad": "text"}},
    {"objectId": "", "plannedApiByLabel": {"A": {"apiName": "a"}}},
    {"objectId": "o2", "plannedApiByLabel": [1]}
  ]
})";

// Every check the fixture yields, in the fixed order; the object-scoped one is the fourth.
const char* k_plan_all_checks = R"([
  {"label": "project object labels", "domain": "objects", "table": "tp_sys_object",
   "matchColumns": ["LABEL", "OBJLABEL", "NAME", "OBJNAME"], "values": ["Order", "Loose", "Order"],
   "missingStatus": "informational_gap"},
  {"label": "project object API names", "domain": "objects", "table": "tp_sys_object",
   "matchColumns": ["SCHEMETABLE_NAME", "OBJNAME", "APINAME", "NAME"], "values": ["ord__c", "loose__c", "ord2__c"]},
  {"label": "project planned field labels", "domain": "fields", "table": "tp_sys_schemetable",
   "matchColumns": ["SCHEMEFIELD_NAME", "FIELDNAME", "LABEL", "NAME"], "values": ["Code", "Code", "Amount"]},
  {"label": "project object-scoped field API names", "domain": "fields", "table": "tp_sys_schemetable",
   "recordColumns": [{"key": "objectId", "matchColumns": ["SCHEMETABLE_ID", "OBJ_ID", "OBJECT_ID"]},
                     {"key": "fieldApiName", "matchColumns": ["APINAME", "api_name"]}],
   "records": [{"objectId": "o1", "fieldApiName": "alpha__c", "fieldLabel": "Alpha"},
               {"objectId": "o1", "fieldApiName": "zeta__c", "fieldLabel": "Zeta"}]},
  {"label": "project record type names", "domain": "record-types", "table": "tp_sys_recordtype",
   "matchColumns": ["NAME", "LABEL", "RECORDTYPE_NAME", "RECORDTYPENAME", "APICODE", "APINAME"],
   "values": ["Retail", "Wholesale", "Orphan", "NoLabel"]},
  {"label": "project page layout names", "domain": "layouts", "table": "tp_sys_layout",
   "matchColumns": ["NAME", "LABEL", "LAYOUTNAME"], "values": ["Order-Retail布局", "Order-Wholesale布局"]},
  {"label": "project validation rule names", "domain": "validation-rules", "table": "tp_sys_validaterule",
   "matchColumns": ["NAME", "LABEL", "RULE_NAME", "VALIDATE_NAME"], "values": ["R1", "R2"]},
  {"label": "project application labels", "domain": "applications", "table": "tp_sys_app",
   "matchColumns": ["APP_LABEL", "APPLABEL", "LABEL", "NAME"], "values": ["Sales"]},
  {"label": "project application API names", "domain": "applications", "table": "tp_sys_app",
   "matchColumns": ["APP_NAME", "APPNAME", "APINAME", "NAME"], "values": ["sales_app"]},
  {"label": "project menu labels", "domain": "applications", "table": "tp_sys_tab",
   "matchColumns": ["TAB_LABEL", "TABLABEL", "LABEL", "NAME"], "values": ["Order", "Order"],
   "missingStatus": "informational_gap"},
  {"label": "project menu object API names", "domain": "applications", "table": "tp_sys_tab",
   "matchColumns": ["TAB_NAME", "api_name", "NAME", "OBJ_ID"], "values": ["ord__c", "ord2__c"]}
])";

// Every test works on its own "shop" folder. The source fields in the requests, such as
// "project:shop", take their name from it.
class ScanPlansTest : public ::testing::Test {
 protected:
  ScanPlansTest() : project_(work_.MakeDir("shop")) {}

  // Writes a complete set of plans, so a test can start from here and then break or remove a
  // single file.
  void WriteAll() const {
    Write(scan::kMetadataPlanFile, kPlanMetadata);
    Write(scan::kBusinessConfigPlanFile, kPlanBusiness);
    Write(scan::kNavigationPlanFile, kPlanNavigation);
    Write(scan::kFieldAPIMapFile, kPlanFieldAPIMap);
  }
  // The content is written as given, so a test can also store broken JSON.
  void Write(const std::string& name, const std::string& content) const {
    work_.Write("shop/config/" + name, content);
  }
  std::string PlanPath(const std::string& name) const { return project_ + "/config/" + name; }

  // Returns the message of the error thrown, or "" when there is none, which then fails the
  // caller's comparison. Exceptions that are not an Error pass through and fail the test on their
  // own.
  template <class Build>
  static std::string ErrorOf(Build build) {
    try {
      build();
    } catch (const Error& e) {
      return e.what();
    }
    return "";
  }

  TempDir work_;
  std::string project_;
};

TEST_F(ScanPlansTest, ProjectScanChecksEveryPlannedName) {
  WriteAll();
  // The order of the checks and of their values counts, and repeats are kept: "Order" stands twice
  // because k1 and k2 share the label, and "Code" twice because its set is listed twice.
  json want = {
      {"source", "project:shop"}, {"maxMissingValues", 200}, {"checks", json::parse(k_plan_all_checks)}};
  EXPECT_EQ(scan::ProjectScanRequest(project_), want);
}

TEST_F(ScanPlansTest, FieldAPIMapIsOptional) {
  WriteAll();
  json checks = json::parse(k_plan_all_checks);
  // Index 3 is the object-scoped field check, the only one that draws on the field map.
  checks.erase(3);
  // The empty text stands for a removed file. Whether the map is absent, unreadable or has no
  // planned names, the scan drops that one check and raises no error.
  for (const char* map : {"", "{bad", R"({"objects": [{"id": "o1"}]})"}) {
    SCOPED_TRACE(map);
    if (*map == '\0') {
      base::Remove(PlanPath(scan::kFieldAPIMapFile));
    } else {
      Write(scan::kFieldAPIMapFile, map);
    }
    EXPECT_EQ(scan::ProjectScanRequest(project_)["checks"], checks);
  }
}

TEST_F(ScanPlansTest, EmptyPlansGiveNoChecks) {
  // Parts of the wrong type, such as a list for fieldSets, null for a whole plan or a text for the
  // application, count as empty and are not errors.
  Write(scan::kMetadataPlanFile, R"({"objects": [], "fieldSets": []})");
  Write(scan::kBusinessConfigPlanFile, "null");
  Write(scan::kNavigationPlanFile, R"({"application": "Sales", "groups": [{"objects": []}]})");
  // Comparing the text also pins down that checks is an empty list and not null.
  EXPECT_EQ(scan::ProjectScanRequest(project_).dump(),
            R"({"checks":[],"maxMissingValues":200,"source":"project:shop"})");
}

TEST_F(ScanPlansTest, ProjectScanNeedsThreePlans) {
  WriteAll();
  base::Remove(PlanPath(scan::kNavigationPlanFile));
  EXPECT_EQ(ErrorOf([&] { scan::ProjectScanRequest(project_); }),
            "open " + PlanPath(scan::kNavigationPlanFile) + ": no such file or directory");
  // The navigation plan has to be valid again, so that the next error can only come from the
  // business plan.
  Write(scan::kNavigationPlanFile, "{}");
  Write(scan::kBusinessConfigPlanFile, "{\"a\":");
  EXPECT_EQ(ErrorOf([&] { scan::ProjectScanRequest(project_); }),
            PlanPath(scan::kBusinessConfigPlanFile) + ": JSON file is invalid: unexpected end of JSON input");
}

TEST_F(ScanPlansTest, FieldMapExpandsFieldSetsThenOwnFields) {
  WriteAll();
  // Fields of the sets come first, then the object's own, and the set listed twice gives its two
  // rows twice. This request keeps "<nil>" as a field label, which the project scan leaves out.
  // The API names stay in separate slots: Loose has its name under generatedApiName and an empty
  // apiName, whereas the project scan uses whichever one is filled.
  json want = json::parse(R"({
    "source": "field-map:shop", "planAvailable": true, "objects": [
      {"key": "k1", "phase": "", "action": "", "label": "Order", "apiName": "ord__c", "generatedApiName": "",
       "existingApiName": "", "prefix": "", "fields": [
         {"label": "Code", "type": "T", "source": "fieldSet:common", "remark": ""},
         {"label": "", "type": "B", "source": "fieldSet:common", "remark": ""},
         {"label": "Code", "type": "T", "source": "fieldSet:common", "remark": ""},
         {"label": "", "type": "B", "source": "fieldSet:common", "remark": ""},
         {"label": "Amount", "type": "N", "source": "object.fields", "remark": "sum"},
         {"label": "<nil>", "type": "", "source": "object.fields", "remark": ""}]},
      {"key": "", "phase": "", "action": "", "label": "Loose", "apiName": "", "generatedApiName": "loose__c",
       "existingApiName": "", "prefix": "LP", "fields": []},
      {"key": "k2", "phase": "new", "action": "create", "label": "Order", "apiName": "", "generatedApiName": "",
       "existingApiName": "ord2__c", "prefix": "", "fields": []},
      {"key": "k3", "phase": "", "action": "", "label": "", "apiName": "", "generatedApiName": "",
       "existingApiName": "", "prefix": "", "fields": []}]})");
  // The path depends on the temporary folder, so it cannot be part of the literal above.
  want["planSourcePath"] = PlanPath(scan::kMetadataPlanFile);
  EXPECT_EQ(scan::ProjectFieldMapRequest(project_), want);
}

// Whole numbers keep their digits and objects or lists count as absent in both requests, so the
// service looks for the values the plan names.
TEST_F(ScanPlansTest, NumbersAndValuesInBothRequests) {
  struct Case {
    const char* name;
    json value;
    json want;  // the text sent, or null when the value counts as absent
  };
  // With the six significant digits a C++ stream prints by default, 1234567 held as a double would
  // come out as 1.23457e+06, and the service would be asked for a value the plan never named.
  const std::vector<Case> cases = {
      {"integer", 1234567, "1234567"},
      {"large integer", 12345678, "12345678"},
      {"fraction", 2.5, "2.5"},
      {"text", " o1 ", "o1"},
      {"object", json{{"x", 1}}, nullptr},
      {"list", json::array({1}), nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each round ends by replacing the metadata plan, so all the files are put back before the
    // project scan runs again.
    WriteAll();
    json map = {
        {"objects", {{{"objectId", c.value}, {"plannedApiByLabel", {{"A", {{"apiName", "a__c"}}}}}}}}};
    Write(scan::kFieldAPIMapFile, map.dump());
    json checks = scan::ProjectScanRequest(project_)["checks"];
    // Stays null if the check is missing. That is the expected result for an object or a list,
    // because without an id the only record falls away and the check goes with it.
    json records;
    for (const json& check : checks) {
      if (check["label"] == "project object-scoped field API names") records = check["records"];
    }
    if (c.want.is_null()) {
      EXPECT_TRUE(records.is_null()) << records;
    } else {
      ASSERT_EQ(records.size(), 1u);
      EXPECT_EQ(records[0]["objectId"], c.want);
    }

    // The label keeps the object in the request even when its key counts as absent.
    json metadata = {{"objects", {{{"key", c.value}, {"label", "L"}, {"prefix", c.value}}}}};
    Write(scan::kMetadataPlanFile, metadata.dump());
    json object = scan::ProjectFieldMapRequest(project_)["objects"][0];
    // Here an absent value is sent as an empty text, whereas in the project scan it removes the
    // record.
    EXPECT_EQ(object["prefix"], c.want.is_null() ? json("") : c.want);
    EXPECT_EQ(object["key"], c.want.is_null() ? json("") : c.want);
  }
}

TEST_F(ScanPlansTest, FieldMapWithoutAPlan) {
  // A relative project is read from the working folder and named as typed.
  EXPECT_EQ(
      scan::ProjectFieldMapRequest("shop", work_.path()).dump(),
      R"({"objects":[],"planAvailable":false,"planSourcePath":"shop/config/vellora-metadata-plan.json",)"
      R"("source":"field-map:shop"})");

  // A plan that exists but has no usable object is an error, unlike a missing plan, which gives
  // planAvailable false. Neither a blank key with only a phase nor the number 3 counts as an
  // object.
  Write(scan::kMetadataPlanFile, R"({"objects": [{"phase": "new", "key": " "}, 3]})");
  EXPECT_EQ(ErrorOf([&] { scan::ProjectFieldMapRequest(project_); }),
            "field-map scan requires config/vellora-metadata-plan.json objects");
  // Valid JSON of the wrong kind is refused too, with an error that gives the file and the type
  // found.
  Write(scan::kMetadataPlanFile, "[]");
  EXPECT_EQ(
      ErrorOf([&] { scan::ProjectFieldMapRequest(project_); }),
      PlanPath(scan::kMetadataPlanFile) + ": JSON file is invalid: expected a JSON object, found an array");
}

}  // namespace
}  // namespace vellora::test
