/*
 * Turns a field dependency command into an endpoint verb and a JSON body, then posts the body to
 * the address found for that verb. HandleFieldDependency loads the configuration and passes the
 * words after the project to FieldDependencyRequest, which picks a body builder by the list its
 * verb is in. The builders accept several spellings of a key and reduce them to one body form,
 * throwing before anything is posted when a required part is absent. The verb that comes back may
 * differ from the typed one, so the endpoint lookup has to follow the building of the request.
 */
#include "modules/field_dependency.h"

#include <fmt/format.h>

#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <string_view>

#include "base/error.h"
#include "base/gotext.h"
#include "base/unicode.h"
#include "cli/invocation.h"
#include "config/config.h"
#include "jsonx/jsonx.h"
#include "jsonx/member.h"
#include "jsonx/text.h"
#include "modules/endpoints.h"
#include "modules/generic.h"
#include "modules/request.h"

namespace vellora::modules {
namespace {

using cli::InList;
using nlohmann::json;

// Must match the module word of the endpoint rows exactly, since FindEndpoint compares
// case-sensitively.
constexpr std::string_view kFieldDependencyModule = "fieldDependency";
// The four lists decide which body a verb gets. A verb added here also needs a row in the endpoint
// table, or HandleFieldDependency rejects it after its body is built.
constexpr std::string_view kListVerbs = "get getList newInfo candidates";
constexpr std::string_view kPairVerbs = "detail editInfo delete validDelete";
constexpr std::string_view kGlobalVerbs = "apply-global applyGlobalDependency";
constexpr std::string_view kWriteVerbs = "create update editSave";
// A plain C string because it is returned in braces as the std::string half of a pair; a
// string_view does not convert to std::string implicitly.
constexpr const char* kGlobal = "applyGlobalDependency";

std::string Label(const std::string& verb) { return verb + " fieldDependency"; }

// A spec word read as an object; nullopt when it is not one. A word naming a file is never taken
// as a plain word: its reading failure is the answer.
std::optional<json> TrySpec(const std::string& word, const std::string& verb, const std::string& cwd) {
  // Kept outside the try so that a failure to read the named file reaches the user instead of
  // turning "@spec.json" into an object name.
  if (base::TrimSpace(word).starts_with("@")) return jsonx::ParseEncodedObject(word, Label(verb), cwd);
  try {
    return jsonx::ParseEncodedObject(word, Label(verb), cwd);
  } catch (const Error&) {
    return std::nullopt;
  }
}

// The body of the list verbs, which need just an object. Both the word Account and the spec
// {"object":"Account"} give {"objid":"Account"}.
json ReadBody(const std::string& verb, const std::vector<std::string>& args, const std::string& cwd) {
  if (args.size() != 1 || base::TrimSpace(args[0]).empty()) {
    throw Error(fmt::format("vellora {} fieldDependency <projectPath> <object>", verb));
  }
  const std::optional<json> spec = TrySpec(args[0], verb, cwd);
  if (!spec) return {{"objid", base::TrimSpace(args[0])}};
  const std::string object = FieldDependencyString(*spec, {"object", "objid"});
  if (object.empty()) throw Error(fmt::format("fieldDependency {} requires object", verb));
  return {{"objid", object}};
}

// The save content of the mappings, each checked in order.
json MappingContent(const json& mappings) {
  // A spec without mappings arrives here as null and fails this check; an empty array passes and
  // gives empty content.
  if (!mappings.is_array()) throw Error("fieldDependency custom mode requires an explicit mappings array");
  json content = json::array();
  // Control values must be unique across the whole array, while `seen` below starts afresh for
  // each mapping, so two control values may allow the same dependent value.
  std::set<std::string> controls;
  for (size_t i = 0; i < mappings.size(); ++i) {
    const json& mapping = mappings[i];
    if (!mapping.is_object()) throw Error(fmt::format("fieldDependency mappings[{}] must be an object", i));
    const std::string control = FieldDependencyString(mapping, {"controlValue", "controlField"});
    json allowed = nullptr;
    for (const char* key : {"allowedValues", "dependFields"}) {
      auto it = mapping.find(key);
      // A key whose value FirstAny reduces to null is passed over in favour of the next spelling.
      // The first key with a value settles the choice: if it is not an array the mapping is
      // rejected, even when dependFields holds one.
      if (it != mapping.end() && !FirstAny({*it}).is_null()) {
        allowed = *it;
        break;
      }
    }
    if (control.empty() || !allowed.is_array()) {
      throw Error(fmt::format("fieldDependency mappings[{}] requires controlValue and allowedValues", i));
    }
    if (!controls.insert(control).second) {
      throw Error(fmt::format("fieldDependency mappings contains duplicate control value {}", control));
    }
    json fields = json::array();
    std::set<std::string> seen;
    for (size_t k = 0; k < allowed.size(); ++k) {
      const json& item = allowed[k];
      // Duplicates are judged on the resulting text, so "Paris" and {"name":"Paris","code":"P1"}
      // in one mapping collide.
      const std::string value = item.is_object()
                                    ? FieldDependencyString(item, {"name", "value", "id", "code"})
                                    : jsonx::TextOf(item);
      if (value.empty()) {
        throw Error(fmt::format("fieldDependency mappings[{}].allowedValues[{}] must be non-empty", i, k));
      }
      if (!seen.insert(value).second) {
        throw Error(
            fmt::format("fieldDependency mappings[{}] contains duplicate allowed value {}", i, value));
      }
      fields.push_back({{"name", value}});
    }
    // Here controlField carries a value of the controlling field, not the field's id as in the
    // pair spec. For example, controlValue "France" with allowedValues ["Paris"] becomes
    // {"controlField":"France","dependFields":[{"name":"Paris"}]}.
    content.push_back({{"controlField", control}, {"dependFields", fields}});
  }
  return content;
}

}  // namespace

// The order of the keys is their priority: with object and objid, {"object":" ","objid":"Account"}
// gives "Account" because the blank text is passed over.
std::string FieldDependencyString(const json& object, std::initializer_list<std::string_view> keys) {
  return jsonx::FirstTextOf(object, keys);
}

json NormalizeFieldDependencyPair(const json& spec) {
  const std::string object = FieldDependencyString(spec, {"object", "objid"});
  const std::string control = FieldDependencyString(spec, {"controlField", "controlFieldId"});
  const std::string dependent =
      FieldDependencyString(spec, {"dependentField", "depFieldId", "dependencyFieldId"});
  const std::string config_id = FieldDependencyString(spec, {"configId"});
  if (control.empty() || dependent.empty()) {
    throw Error("fieldDependency requires controlField/controlFieldId and dependentField/depFieldId");
  }
  json body = {{"controlFieldId", control}, {"depFieldId", dependent}};
  // Object and configId are optional in a spec and are left out of the body rather than sent
  // empty; the three-word form, by contrast, insists on an object.
  if (!object.empty()) body["objid"] = object;
  if (!config_id.empty()) body["configId"] = config_id;
  return body;
}

json FieldDependencyPairBody(const std::string& verb, const std::vector<std::string>& args,
                             const std::string& cwd) {
  const std::string usage = fmt::format(
      "vellora {} fieldDependency <projectPath> <object> <control-field> <dependent-field> or <@spec.json>",
      verb);
  if (args.size() == 1) {
    json spec;
    try {
      spec = jsonx::ParseEncodedObject(args[0], Label(verb), cwd);
    } catch (const Error&) {
      // Whatever made the single word unreadable as a spec, the answer is the usage text, which
      // shows both accepted forms.
      throw Error(usage);
    }
    return NormalizeFieldDependencyPair(spec);
  }
  if (args.size() != 3) throw Error(usage);
  const std::string object = base::TrimSpace(args[0]);
  const std::string control = base::TrimSpace(args[1]);
  const std::string dependent = base::TrimSpace(args[2]);
  if (object.empty() || control.empty() || dependent.empty()) {
    throw Error(fmt::format(
        "fieldDependency {} requires non-empty object, control field, and dependent field", verb));
  }
  return {{"objid", object}, {"controlFieldId", control}, {"depFieldId", dependent}};
}

std::pair<std::string, json> NormalizeFieldDependencyWrite(const std::string& verb, const json& spec) {
  json body = NormalizeFieldDependencyPair(spec);
  // A mode written "<nil>" is a mode, and not one of the two.
  std::string mode = base::ToLower(jsonx::TextOf(jsonx::Member(spec, "mode"), {.nilIsEmpty = false}));
  // The mode was lowercased above, so "Global" works too, and a spec with an empty mode is treated
  // as custom.
  if (mode.empty()) mode = "custom";
  auto mappings = spec.find("mappings");
  if (mode == "global") {
    // An explicit null counts as no mappings. Other save keys, such as saveContent, are neither
    // rejected nor copied in this mode.
    if (mappings != spec.end() && !mappings->is_null()) {
      throw Error("fieldDependency global mode does not accept mappings");
    }
    // The typed verb is replaced: create with mode global goes to the applyGlobalDependency
    // endpoint with the bare pair body.
    return {kGlobal, body};
  }
  if (mode != "custom") throw Error("fieldDependency mode must be custom or global");
  auto content = spec.find("saveContent");
  // A ready saveContent array wins over mappings and is passed on as given, without the checks of
  // MappingContent. If it is not an array it is ignored and mappings are required.
  if (content != spec.end() && content->is_array()) {
    body["saveContent"] = *content;
    auto global = spec.find("isUseGlobalDependency");
    body["isUseGlobalDependency"] =
        global != spec.end() && !FirstAny({*global}).is_null() ? *global : json(false);
    return {verb, body};
  }
  body["saveContent"] = MappingContent(mappings == spec.end() ? json(nullptr) : *mappings);
  body["isUseGlobalDependency"] = false;
  return {verb, body};
}

std::pair<std::string, json> FieldDependencyRequest(const std::string& raw_verb,
                                                    const std::vector<std::string>& args,
                                                    const std::string& cwd) {
  const std::string verb = base::TrimSpace(raw_verb);
  if (InList(kListVerbs, verb)) return {verb, ReadBody(verb, args, cwd)};
  if (InList(kPairVerbs, verb)) return {verb, FieldDependencyPairBody(verb, args, cwd)};
  // Both spellings share one endpoint verb, while the typed one is still passed on for the usage
  // and error texts.
  if (InList(kGlobalVerbs, verb)) return {kGlobal, FieldDependencyPairBody(verb, args, cwd)};
  if (InList(kWriteVerbs, verb)) {
    if (args.size() != 1)
      throw Error(fmt::format("vellora {} fieldDependency <projectPath> <@spec.json>", verb));
    return NormalizeFieldDependencyWrite(verb, jsonx::ParseEncodedObject(args[0], Label(verb), cwd));
  }
  // This call must not return, as the function has no value to give after it; the null row check
  // in HandleFieldDependency relies on the same.
  cli::UnsupportedAction("fieldDependency", verb);
}

void HandleFieldDependency(const cli::Invocation& inv) {
  const std::string project = ProjectPath(inv.rest, inv.cwd);
  const config::Config cfg = config::Load(TypedProjectPath(inv.rest, inv.cwd));
  std::vector<std::string> words;
  // The first word is the project. The size check keeps begin() + 1 from running past the end when
  // there are no words.
  if (inv.rest.size() > 1) words.assign(inv.rest.begin() + 1, inv.rest.end());
  const auto [verb, body] = FieldDependencyRequest(inv.verb, words, inv.cwd);
  // Looks up the verb returned with the body, not inv.verb, so that a write in global mode reaches
  // the right path.
  const Endpoint* row = FindEndpoint(kFieldDependencyModule, verb);
  if (row == nullptr) cli::UnsupportedAction("fieldDependency", verb);
  PostClass(inv.out, project, cfg, row->base, row->path, body);
}

}  // namespace vellora::modules
