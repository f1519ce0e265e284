// The two MetadataService scans built from a project's plan files under config/: the project
// scan (presence checks of every planned name, for POST /metadata/v1/scans:compare) and the
// field-map request (the planned objects with their expanded fields, for POST
// /metadata/v1/scans/field-map). Both only read files; neither sends anything.
//
// `project` is the project path as the user gave it: the requests name it ("project:" and
// "field-map:" plus its last element, the plan's joined path). A relative `project` is read
// from `cwd` (the process's directory when `cwd` is empty).
#pragma once

#include <nlohmann/json_fwd.hpp>
#include <string>
#include <string_view>
#include <vector>

namespace vellora::scan {

inline constexpr const char* kMetadataPlanFile = "vellora-metadata-plan.json";
inline constexpr const char* kBusinessConfigPlanFile = "vellora-business-config-plan.json";
inline constexpr const char* kNavigationPlanFile = "vellora-navigation-plan.json";
inline constexpr const char* kFieldAPIMapFile = "vellora-field-api-map.json";

// {"source", "maxMissingValues": 200, "checks"}: the checks in their fixed order, each left out
// when no value survives. Throws the read error or "<path>: JSON file is invalid: <reason>" of the
// metadata, business configuration or navigation plan (in that order), naming the plan under the
// project path as given ("." gives "config/<file>"); a missing or invalid
// field API map only leaves out the object-scoped field check.
nlohmann::json ProjectScanRequest(const std::string& project, const std::string& cwd = "");

// {"source", "objects", "planAvailable", "planSourcePath"}. A missing metadata plan gives no
// objects and "planAvailable" false. Throws the read or decoding error of an existing plan, and
// "field-map scan requires config/vellora-metadata-plan.json objects" when it names no object
// with a key or a label.
nlohmann::json ProjectFieldMapRequest(const std::string& project, const std::string& cwd = "");

// The labels of an object entry's fields: those of its field sets (looked up in the plan's
// "fieldSets", in the entry's order), then its own "fields"; empty and "<nil>" labels dropped.
std::vector<std::string> ExpandedFieldLabels(const nlohmann::json& entry, const nlohmann::json& plan);

// The same walk as ExpandedFieldLabels, one FieldSpec per field entry (unlabelled ones too), each
// saying where it came from: "fieldSet:<name>" or "object.fields".
nlohmann::json ExpandedFieldSpecs(const nlohmann::json& entry, const nlohmann::json& plan);

// {"label", "type", "source", "remark"} of a field entry.
nlohmann::json FieldSpec(const nlohmann::json& field, std::string_view source);

// {"objectId", "fieldApiName", "fieldLabel"} for every planned API name of the field API map;
// the labels of one object in ascending byte order.
nlohmann::json ObjectScopedFieldAPIRecords(const nlohmann::json& field_api_map);

}  // namespace vellora::scan
