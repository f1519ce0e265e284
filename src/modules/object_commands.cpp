#include "modules/object_commands.h"

#include <fmt/format.h>

#include <nlohmann/json.hpp>
#include <utility>

#include "base/error.h"
#include "base/gotext.h"
#include "base/unicode.h"
#include "cli/invocation.h"
#include "jsonx/jsonx.h"
#include "modules/generic.h"
#include "modules/request.h"
#include "shortcuts/spec.h"

namespace vellora::modules {
namespace {

using nlohmann::json;

constexpr std::string_view kNewPage = "/api/customObject/newPage";
constexpr std::string_view kSaveButton = "/api/customObject/saveButton";
constexpr std::string_view kPurgePath = "/api/customObject/deletePhysics";
constexpr std::string_view kPurgePhrase = "IZWGNKR_BCWKZQ_JGEDNBJM_JBEPVA_FAUPRUAN";

void postSetup(std::ostream& out, const std::string& project, std::string_view path, const json& body) {
  config::Config cfg = config::Load(project);
  postClass(out, project, cfg, "setup", path, body);
}

json answerOf(const std::string& project, const config::Config& cfg, std::string_view path,
              const json& body) {
  json answer;
  postClassResponse(project, cfg, "setup", path, body, answer);
  return answer;
}

const json* objectMember(const json& value, const char* key) {
  if (!value.is_object()) return nullptr;
  auto it = value.find(key);
  return it == value.end() ? nullptr : &*it;
}

const json* dataMember(const json& answer, const char* key) {
  const json* data = objectMember(answer, "data");
  return data == nullptr ? nullptr : objectMember(*data, key);
}

json valueAt(const json& item, const char* key) {
  const json* v = objectMember(item, key);
  return v == nullptr ? json() : *v;
}

// One source of object rows: where the items sit in its answer and which item keys feed each row key
// (two keys: the first present of them).
struct RowSource {
  std::string_view path;
  bool under_obj_list;
  const char* keys[6][2];
};

constexpr const char* kRowKeys[6] = {"id", "label", "objname", "objprefix", "schemetableName", "apiname"};
constexpr RowSource kStandard = {"/api/customObject/standardObjList",
                                 false,
                                 {{"id", nullptr},
                                  {"objname", "label"},
                                  {"label", nullptr},
                                  {"objprefix", nullptr},
                                  {"label", nullptr},
                                  {"label", nullptr}}};
constexpr RowSource kCustom = {"/api/customObject/list",
                               true,
                               {{"id", nullptr},
                                {"objLabel", "label"},
                                {"schemetable_name", "objname"},
                                {"prefix", nullptr},
                                {"schemetableName", nullptr},
                                {"schemetableName", nullptr}}};

void collectRows(const RowSource& source, const json& answer, json& rows) {
  const json* items = source.under_obj_list ? dataMember(answer, "objList") : objectMember(answer, "data");
  if (items == nullptr || !items->is_array()) return;
  for (const json& item : *items) {
    if (!item.is_object()) continue;
    json row = json::object();
    for (size_t k = 0; k < 6; ++k) {
      const auto& keys = source.keys[k];
      row[kRowKeys[k]] = keys[1] == nullptr ? valueAt(item, keys[0])
                                            : firstAny({valueAt(item, keys[0]), valueAt(item, keys[1])});
    }
    rows.push_back(std::move(row));
  }
}

enum class Filter { kBoth, kStandard, kCustom, kTrigger, kRecycle };

Filter parseFilter(const std::string& word) {
  static const std::pair<std::string_view, Filter> kFilters[] = {
      {"", Filter::kBoth},           {"chat", Filter::kBoth},          {"standard", Filter::kStandard},
      {"custom", Filter::kCustom},   {"trigger", Filter::kTrigger},    {"deleted", Filter::kRecycle},
      {"recycle", Filter::kRecycle}, {"recycle-bin", Filter::kRecycle}};
  for (const auto& [name, filter] : kFilters) {
    if (name == word) return filter;
  }
  // An unknown word used to print null, which reads as an empty tenant.
  throw Error(fmt::format("unsupported object filter: {}", word));
}

std::string apiNameAndDescription(const std::vector<std::string>& rest, std::string& description) {
  if (rest.size() >= 4) {
    description = rest[3];
    return rest[2];
  }
  description = rest[2];
  return labelToSlug(rest[1]) + "_custom_object";
}

json createBody(const std::vector<std::string>& rest, const std::string& accessable,
                const std::vector<std::string>& profiles) {
  std::string description;
  std::string api_name = apiNameAndDescription(rest, description);
  json obj = {
      {"label", rest[1]},
      {"schemetableName", api_name},
      {"dataType", "V"},
      {"showFormat", "{yyyy}{mm}{dd}{000}"},
      {"beginIndex", "0"},
      {"isquickcreated", "false"},
      {"islbs", "false"},
      {"isreportcreated", "false"},
      {"remark", fmt::format("用于管理与「{}」相关的业务数据 {}", rest[1], base::TrimSpace(description))}};
  if (!accessable.empty()) obj["accessable"] = accessable;
  json permissions = json::array();
  for (size_t i = 0; i < profiles.size(); ++i) {
    permissions.push_back(
        {{"profileid", profiles[i]}, {"permission", i == 0 ? "1,1,1,1,1,1" : "1,1,1,1,0,0"}});
  }
  return {{"iscreatperm", "true"}, {"nameLabel", api_name}, {"profileFieldArr", permissions}, {"obj", obj}};
}

void objectDelete(const std::vector<std::string>& args, std::ostream& out, const std::string& cwd) {
  constexpr const char* kUsage = "vellora delete object <projectPath> <objid>";
  // A destructive request never carries an empty id.
  if (args.size() < 2 || base::TrimSpace(args[1]).empty()) throw Error(kUsage);
  postSetup(out, projectPath(args, cwd), "/api/customObject/deleteLogic", json{{"objid", args[1]}});
}

}  // namespace

std::string labelToSlug(std::string_view label) {
  std::string lower = base::ToLower(base::TrimSpace(label));
  std::string slug;
  bool gap = false;
  for (char c : lower) {
    if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) {
      if (gap && !slug.empty()) slug += '_';
      gap = false;
      slug += c;
    } else {
      gap = true;
    }
  }
  return slug.empty() ? "custom_object" : slug;
}

DestructiveFlags destructiveFlags(const std::vector<std::string>& words) {
  DestructiveFlags flags;
  constexpr std::string_view kInline = "--approval=";
  for (size_t i = 0; i < words.size(); ++i) {
    std::string word = base::TrimSpace(words[i]);
    if (word == "--execute") {
      flags.execute = true;
    } else if (word == "--approval") {
      if (i + 1 < words.size()) flags.approval = base::TrimSpace(words[++i]);
    } else if (word.starts_with(kInline)) {
      flags.approval = base::TrimSpace(std::string_view(word).substr(kInline.size()));
    }
  }
  return flags;
}

std::vector<std::string> loadProfileIDs(const std::string& project, const config::Config& cfg) {
  json answer = answerOf(project, cfg, kNewPage, json{{"id", ""}});
  std::vector<std::string> ids;
  const json* list = dataMember(answer, "objList");
  if (list == nullptr || !list->is_array()) return ids;
  for (const json& item : *list) {
    std::string text = jsonx::TextOf(item, "id", kAnyText);
    if (!text.empty()) ids.push_back(std::move(text));
  }
  return ids;
}

void objectGet(const std::vector<std::string>& args, std::ostream& out, const std::string& cwd) {
  const std::string project = projectPath(args, cwd);
  Filter filter = parseFilter(args.size() >= 2 ? args[1] : "");
  config::Config cfg = config::Load(project);
  if (filter == Filter::kRecycle) {
    return printJSON(out, answerOf(project, cfg, "/api/customObject/queryDeletedObjList", json::object()));
  }
  json rows = json::array();
  if (filter == Filter::kTrigger) {
    json answer = answerOf(project, cfg, "/api/trigger/newobjtrigger", json::object());
    const json* targets = dataMember(answer, "targetObjList");
    if (targets != nullptr && targets->is_array()) {
      for (const json& item : *targets) {
        if (item.is_object()) rows.push_back(item);
      }
    }
  }
  for (const RowSource* source : {&kStandard, &kCustom}) {
    bool wanted = filter == Filter::kBoth || (filter == Filter::kStandard && source == &kStandard) ||
                  (filter == Filter::kCustom && source == &kCustom);
    if (wanted) collectRows(*source, answerOf(project, cfg, source->path, json::object()), rows);
  }
  printJSON(out, rows.empty() ? json() : rows);
}

void objectCreate(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                  const std::string& cwd) {
  shortcuts::ObjectAccessableArgs parsed = shortcuts::extractObjectCreateAccessableFlag(args);
  if (parsed.rest.size() < 3) {
    throw Error(
        "vellora create object <projectPath> <label> [nameLabel] <businessDescription> [--accessable "
        "<0|1|2>]");
  }
  const std::string project = projectPath(parsed.rest, cwd);
  config::Config cfg = config::Load(project);
  json body = createBody(parsed.rest, parsed.value, loadProfileIDs(project, cfg));
  err << "Creating, please wait...\n";
  postClass(out, project, cfg, "setup", kSaveButton, body);
}

void objectUpdate(const std::vector<std::string>& args, std::ostream& out, const std::string& cwd) {
  if (args.size() < 2) throw Error("vellora update object <projectPath> <encodedCustomObjectJSON>");
  json object = jsonx::ParseEncodedObject(args[1], "vellora update object", cwd);
  std::string id =
      firstAnyString({valueAt(object, "objid"), valueAt(object, "objId"), valueAt(object, "id")});
  if (id.empty()) throw Error("vellora update object requires objid, objId, or id");
  const std::string project = projectPath(args, cwd);
  config::Config cfg = config::Load(project);
  answerOf(project, cfg, "/api/customObject/editPage", json{{"objid", id}});
  postClass(out, project, cfg, "setup", kSaveButton, object);
}

void objectPurge(const std::vector<std::string>& args, std::ostream& out, const std::string& cwd) {
  if (args.size() < 2) {
    throw Error(
        fmt::format("vellora purge object <projectPath> <objid> [--execute --approval {}]", kPurgePhrase));
  }
  std::string id = base::TrimSpace(args[1]);
  if (id.empty()) throw Error("vellora purge object: objid is required");
  DestructiveFlags flags = destructiveFlags(std::vector<std::string>(args.begin() + 2, args.end()));
  if (!flags.execute) {
    json plan = {{"approvalRequired", kPurgePhrase},
                 {"dryRun", true},
                 {"endpoint", kPurgePath},
                 {"executeFlag", "--execute"},
                 {"objid", id},
                 {"operation", "customObjectPhysicalDelete"},
                 {"requestBodyPreview", {{"objid", id}}},
                 {"warning",
                  "This physically deletes a logically deleted custom object through setup-svc and cannot be "
                  "rolled back by deleteLogicCancel."}};
    return printJSON(out, plan);
  }
  if (flags.approval != kPurgePhrase) {
    throw Error(
        fmt::format("vellora purge object requires --approval {} when --execute is used", kPurgePhrase));
  }
  postSetup(out, projectPath(args, cwd), kPurgePath, json{{"objid", id}});
}

void handleObject(const cli::Invocation& inv) {
  if (inv.verb == "create") return objectCreate(inv.rest, inv.out, inv.err, inv.cwd);
  using command_fn = void (*)(const std::vector<std::string>&, std::ostream&, const std::string&);
  constexpr std::pair<std::string_view, command_fn> kCommands[] = {
      {"get", objectGet}, {"update", objectUpdate}, {"delete", objectDelete}, {"purge", objectPurge}};
  for (const auto& [verb, run] : kCommands) {
    if (verb == inv.verb) return run(inv.rest, inv.out, inv.cwd);
  }
  cli::UnsupportedAction("object", inv.verb);
}

void handleBrief(const cli::Invocation& inv) {
  if (inv.verb != "get") cli::UnsupportedAction("brief", inv.verb);
  const std::string project = projectPath(inv.rest, inv.cwd);
  config::Config cfg = config::Load(project);
  json answer = answerOf(project, cfg, kNewPage, json{{"id", ""}});
  const json* list = dataMember(answer, "objList");
  printJSON(inv.out, list != nullptr ? *list : answer);
}

void handleFieldsGet(const cli::Invocation& inv) {
  if (inv.rest.size() < 2) throw Error("vellora get fields <projectPath> <prefix>");
  postSetup(inv.out, projectPath(inv.rest, inv.cwd), "/api/fieldSetup/queryField",
            json{{"prefix", inv.rest[1]}});
}

}  // namespace vellora::modules
