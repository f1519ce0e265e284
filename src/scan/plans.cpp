/*
 * Reads a project's plan files and turns them into two kinds of scan request: a list of checks
 * that names the values to look for in given tables and columns, and a map of the planned objects
 * with their fields. Both expand an object's field sets through the same walk, so they see the
 * same fields in the same order. For the checks, the metadata plan is processed first, because
 * record types and menus refer to its objects by key. Nothing is kept between calls; the plans are
 * read afresh each time.
 */
#include "scan/plans.h"

#include <initializer_list>
#include <map>
#include <nlohmann/json.hpp>

#include "base/error.h"
#include "base/files.h"
#include "base/paths.h"
#include "jsonx/member.h"
#include "metadata/values.h"

namespace vellora::scan {
namespace {

using nlohmann::json;

// Passed on in the request as "maxMissingValues"; it does not shorten the value lists built here.
constexpr int kMaxMissingValues = 200;

std::string FirstText(const json& object, std::initializer_list<std::string_view> keys) {
  return jsonx::FirstTextOf(object, keys, metadata::kValueText);
}

// The objects among the elements of `object[key]` when that is a list.
std::vector<const json*> ObjectsOf(const json& object, std::string_view key) {
  // The pointers refer to elements inside `object`, so it must outlive them and stay unmodified
  // while they are used.
  std::vector<const json*> out;
  const json& list = jsonx::Member(object, key);
  // A missing member or one of another type counts as an empty list, which lets callers loop
  // without checking first.
  if (!list.is_array()) return out;
  for (const json& element : list) {
    if (element.is_object()) out.push_back(&element);
  }
  return out;
}

// Drops empty texts but keeps duplicates, in the order they are added.
void AddValue(std::vector<std::string>& values, std::string text) {
  if (!jsonx::IsEmptyText(text)) values.push_back(std::move(text));
}

std::string EntryLabel(const json& entry) { return FirstText(entry, {"label", "name"}); }
// The planned name comes first, then the generated one, then that of an existing object.
std::string EntryAPIName(const json& entry) {
  return FirstText(entry, {"apiName", "generatedApiName", "existingApiName"});
}
std::string FieldLabel(const json& field) { return FirstText(field, {"label", "fieldname", "name"}); }

// Calls `visit(field, source)` for each field entry of `entry`: its field sets first, then its own.
template <class Visit>
void WalkFields(const json& entry, const json& plan, Visit visit) {
  const json& sets = jsonx::Member(plan, "fieldSets");
  // Sets are visited in the order the entry names them, and a name unknown to the plan contributes
  // nothing. A field present both in a set and in the entry itself is visited twice. For a set
  // "base" the source reads "fieldSet:base".
  for (const std::string& name : metadata::ToStringList(jsonx::Member(entry, "fieldSets"))) {
    for (const json* field : ObjectsOf(sets, name)) visit(*field, "fieldSet:" + name);
  }
  for (const json* field : ObjectsOf(entry, "fields")) visit(*field, std::string("object.fields"));
}

// The plan file `name` of the project: its path as the requests and the errors name it, and the
// path it is read from.
base::TypedPath PlanFile(const std::string& project, std::string_view name, const std::string& cwd) {
  return base::ResolveTyped(base::JoinPaths(project, "config", name), cwd);
}

// A plan file holding null reads as an empty plan.
json ReadPlan(const base::TypedPath& path) {
  json plan = metadata::ReadJSONFile(path);
  // A list or a plain value gives an empty plan too. Errors from reading the file are left to the
  // caller, which decides whether that plan is optional.
  return plan.is_object() ? plan : json::object();
}

// A short-lived argument for AddCheck. `columns` and the string views do not own what they refer
// to, so a Check built from a braced list must not be stored beyond the call.
struct Check {
  std::string_view label, domain, table;
  std::initializer_list<std::string_view> columns;
  bool informational = false;
};

// Without values no check is added, so a plan section that is absent leaves no empty check in the
// request.
void AddCheck(json& checks, const Check& check, const std::vector<std::string>& values) {
  if (values.empty()) return;
  json added = {{"label", check.label},
                {"domain", check.domain},
                {"table", check.table},
                {"matchColumns", json::array()},
                {"values", values}};
  for (std::string_view column : check.columns) added["matchColumns"].push_back(column);
  // The member is present only for informational checks; the others carry no "missingStatus" at
  // all.
  if (check.informational) added["missingStatus"] = "informational_gap";
  checks.push_back(std::move(added));
}

// The values each check looks for, gathered from the plans.
struct Planned {
  std::vector<std::string> objectLabels, objectAPINames, fieldLabels, recordTypes, layouts, rules, appLabels,
      appAPINames, menuLabels, menuAPINames;
  // Whole records rather than texts, because this check matches an object id and a field name
  // together.
  json scopedRecords = json::array();
};

// An unknown key gives "", which AddValue then drops, so a dangling reference adds no value to
// look for.
std::string Lookup(const std::map<std::string, std::string>& by_key, const std::string& key) {
  auto it = by_key.find(key);
  return it == by_key.end() ? "" : it->second;
}

}  // namespace

// Fields without a label are left out here, while ExpandedFieldSpecs keeps them; the two results
// can differ in length and must not be paired by index.
std::vector<std::string> ExpandedFieldLabels(const json& entry, const json& plan) {
  std::vector<std::string> labels;
  WalkFields(entry, plan,
             [&](const json& field, const std::string&) { AddValue(labels, FieldLabel(field)); });
  return labels;
}

json ExpandedFieldSpecs(const json& entry, const json& plan) {
  json specs = json::array();
  WalkFields(entry, plan, [&](const json& field, const std::string& source) {
    specs.push_back(FieldSpec(field, source));
  });
  return specs;
}

// Members that the field lacks appear as empty texts, so each spec has the same four members.
json FieldSpec(const json& field, std::string_view source) {
  return {{"label", FieldLabel(field)},
          {"type", FirstText(field, {"type", "fieldType", "schemefieldType"})},
          {"source", source},
          {"remark", FirstText(field, {"remark", "description"})}};
}

// For an object with "objectId" "o1" and "plannedApiByLabel" {"Name":{"apiName":"n1"}} the record
// is {"objectId":"o1","fieldApiName":"n1","fieldLabel":"Name"}. Objects without an id and targets
// without an API name are skipped, since the check needs both.
json ObjectScopedFieldAPIRecords(const json& field_api_map) {
  json records = json::array();
  for (const json* object : ObjectsOf(field_api_map, "objects")) {
    std::string id = FirstText(*object, {"objectId", "id"});
    const json& planned = jsonx::Member(*object, "plannedApiByLabel");
    if (id.empty() || !planned.is_object()) continue;
    for (const auto& [label, target] : planned.items()) {  // ascending byte order
      if (!target.is_object()) continue;
      std::string api = FirstText(target, {"apiName", "api_name"});
      if (api.empty()) continue;
      records.push_back({{"objectId", id}, {"fieldApiName", api}, {"fieldLabel", label}});
    }
  }
  return records;
}

json ProjectScanRequest(const std::string& project, const std::string& cwd) {
  // These three reads stand outside the try below: an error in any of them ends the request,
  // unlike one in the field API map.
  json metadata = ReadPlan(PlanFile(project, kMetadataPlanFile, cwd));
  json business = ReadPlan(PlanFile(project, kBusinessConfigPlanFile, cwd));
  json navigation = ReadPlan(PlanFile(project, kNavigationPlanFile, cwd));

  Planned p;
  try {
    p.scopedRecords = ObjectScopedFieldAPIRecords(ReadPlan(PlanFile(project, kFieldAPIMapFile, cwd)));
  } catch (const Error&) {
    // The map is optional: without it only the object-scoped check is left out.
  }

  // Filled from the metadata plan before the other plans are examined, as those name objects only
  // by key. If a key occurs twice, the later label or API name wins in the maps, while the value
  // lists keep both.
  std::map<std::string, std::string> label_by_key, api_by_key;
  for (const json* entry : ObjectsOf(metadata, "objects")) {
    std::string key = metadata::StringValue(*entry, "key");
    std::string label = EntryLabel(*entry);
    std::string api = EntryAPIName(*entry);
    if (!key.empty() && !label.empty()) label_by_key[key] = label;
    if (!key.empty() && !api.empty()) api_by_key[key] = api;
    AddValue(p.objectLabels, label);
    AddValue(p.objectAPINames, api);
    for (std::string& field : ExpandedFieldLabels(*entry, metadata))
      p.fieldLabels.push_back(std::move(field));
  }
  for (const json* type : ObjectsOf(business, "recordTypes")) {
    std::string object_label = Lookup(label_by_key, metadata::StringValue(*type, "objectKey"));
    for (const json* item : ObjectsOf(*type, "items")) {
      std::string name = FirstText(*item, {"name", "label"});
      AddValue(p.recordTypes, name);
      // The layout name is derived from the object's label and the record type's name: "Order" and
      // "Retail" give "Order-Retail布局". When the object key cannot be resolved, the record type is
      // still checked but no layout is expected.
      if (!object_label.empty() && !name.empty()) AddValue(p.layouts, object_label + "-" + name + "布局");
    }
  }
  for (const json* rule : ObjectsOf(business, "validationRules")) {
    AddValue(p.rules, FirstText(*rule, {"name", "label"}));
  }
  if (const json& app = jsonx::Member(navigation, "application"); app.is_object()) {
    AddValue(p.appLabels, FirstText(app, {"label", "name"}));
    AddValue(p.appAPINames, FirstText(app, {"apiName", "appName"}));
  }
  for (const json* group : ObjectsOf(navigation, "groups")) {
    // Each object key in a group stands for a menu, looked up by the label and API name of that
    // object. An object listed in two groups adds its values twice.
    for (const std::string& key : metadata::ToStringList(jsonx::Member(*group, "objects"))) {
      AddValue(p.menuLabels, Lookup(label_by_key, key));
      AddValue(p.menuAPINames, Lookup(api_by_key, key));
    }
  }

  json checks = json::array();
  // Of the checks below, only those for object labels and menu labels are informational; the API
  // name checks on the same tables are not.
  AddCheck(
      checks,
      {"project object labels", "objects", "tp_sys_object", {"LABEL", "OBJLABEL", "NAME", "OBJNAME"}, true},
      p.objectLabels);
  AddCheck(checks,
           {"project object API names",
            "objects",
            "tp_sys_object",
            {"SCHEMETABLE_NAME", "OBJNAME", "APINAME", "NAME"}},
           p.objectAPINames);
  AddCheck(checks,
           {"project planned field labels",
            "fields",
            "tp_sys_schemetable",
            {"SCHEMEFIELD_NAME", "FIELDNAME", "LABEL", "NAME"}},
           p.fieldLabels);
  // Built by hand because AddCheck handles only single values. Each record is matched through two
  // column groups, one for the object id and one for the field's API name; "fieldLabel" travels
  // along but has no columns to match. The records are moved out, so `p.scopedRecords` must not be
  // used afterwards.
  if (!p.scopedRecords.empty()) {
    checks.push_back({{"label", "project object-scoped field API names"},
                      {"domain", "fields"},
                      {"table", "tp_sys_schemetable"},
                      {"recordColumns",
                       {{{"key", "objectId"}, {"matchColumns", {"SCHEMETABLE_ID", "OBJ_ID", "OBJECT_ID"}}},
                        {{"key", "fieldApiName"}, {"matchColumns", {"APINAME", "api_name"}}}}},
                      {"records", std::move(p.scopedRecords)}});
  }
  AddCheck(checks,
           {"project record type names",
            "record-types",
            "tp_sys_recordtype",
            {"NAME", "LABEL", "RECORDTYPE_NAME", "RECORDTYPENAME", "APICODE", "APINAME"}},
           p.recordTypes);
  AddCheck(checks, {"project page layout names", "layouts", "tp_sys_layout", {"NAME", "LABEL", "LAYOUTNAME"}},
           p.layouts);
  AddCheck(checks,
           {"project validation rule names",
            "validation-rules",
            "tp_sys_validaterule",
            {"NAME", "LABEL", "RULE_NAME", "VALIDATE_NAME"}},
           p.rules);
  AddCheck(checks,
           {"project application labels",
            "applications",
            "tp_sys_app",
            {"APP_LABEL", "APPLABEL", "LABEL", "NAME"}},
           p.appLabels);
  AddCheck(checks,
           {"project application API names",
            "applications",
            "tp_sys_app",
            {"APP_NAME", "APPNAME", "APINAME", "NAME"}},
           p.appAPINames);
  AddCheck(
      checks,
      {"project menu labels", "applications", "tp_sys_tab", {"TAB_LABEL", "TABLABEL", "LABEL", "NAME"}, true},
      p.menuLabels);
  AddCheck(checks,
           {"project menu object API names",
            "applications",
            "tp_sys_tab",
            {"TAB_NAME", "api_name", "NAME", "OBJ_ID"}},
           p.menuAPINames);

  return {{"source", "project:" + base::PathBase(project)},
          {"maxMissingValues", kMaxMissingValues},
          {"checks", std::move(checks)}};
}

// A missing plan file gives a request with no objects and "planAvailable" false. A plan that
// exists but holds no usable object is an error.
json ProjectFieldMapRequest(const std::string& project, const std::string& cwd) {
  base::TypedPath path = PlanFile(project, kMetadataPlanFile, cwd);
  json plan = json::object();
  bool available = true;
  try {
    plan = ReadPlan(path);
  } catch (const Error& e) {
    // Only absence is tolerated; any other read error is passed on, so a damaged plan is not
    // reported as a missing one.
    if (!base::IsNotExist(e)) throw;
    available = false;
  }

  json objects = json::array();
  for (const json* entry : ObjectsOf(plan, "objects")) {
    std::string key = metadata::StringValue(*entry, "key");
    std::string label = EntryLabel(*entry);
    // An entry with a label but no key, or the reverse, is kept; one with neither could not be
    // identified.
    if (key.empty() && label.empty()) continue;
    // The three API names stay separate here instead of being merged as in EntryAPIName, so the
    // receiver can tell a planned name from a generated or existing one.
    objects.push_back({{"key", key},
                       {"phase", metadata::StringValue(*entry, "phase")},
                       {"action", metadata::StringValue(*entry, "action")},
                       {"label", label},
                       {"apiName", metadata::StringValue(*entry, "apiName")},
                       {"generatedApiName", metadata::StringValue(*entry, "generatedApiName")},
                       {"existingApiName", metadata::StringValue(*entry, "existingApiName")},
                       {"prefix", FirstText(*entry, {"prefix", "keyPrefix"})},
                       {"fields", ExpandedFieldSpecs(*entry, plan)}});
  }
  // Testing `available` keeps a missing file, which also leaves `objects` empty, from ending in
  // this error.
  if (available && objects.empty()) {
    throw Error("field-map scan requires config/vellora-metadata-plan.json objects");
  }
  return {{"source", "field-map:" + base::PathBase(project)},
          {"objects", std::move(objects)},
          {"planAvailable", available},
          {"planSourcePath", path.typed}};
}

}  // namespace vellora::scan
