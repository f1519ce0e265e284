#include "highcode/triggers/commands.h"

#include <fmt/format.h>

#include <nlohmann/json.hpp>
#include <optional>

#include "base/error.h"
#include "base/gotext.h"
#include "base/paths.h"
#include "base/unicode.h"
#include "base/url.h"
#include "config/config.h"
#include "highcode/code_resource.h"
#include "highcode/code_resource_files.h"
#include "highcode/triggers/request.h"
#include "jsonx/jsonx.h"
#include "jsonx/writer.h"
#include "meridaneaction/receipt.h"
#include "meridaneaction/resources.h"
#include "modules/generic.h"
#include "modules/request.h"

namespace vellora::highcode {
namespace {

using nlohmann::json;

constexpr std::string_view kEmptyTriggerSource = "// Empty trigger created by Vellora CLI.";

struct SelectedTrigger {
  std::string project;
  config::Config cfg;
  std::string id;
};

// The record that argument 2 of detail or delete (`remote_verb`) selects, after the usage check;
// nullopt when the meridane side took the verb.
std::optional<SelectedTrigger> selectTrigger(std::string_view remote_verb,
                                             const std::vector<std::string>& args, std::ostream& out,
                                             const std::string& cwd) {
  if (args.size() < 2 || base::TrimSpace(args[1]).empty()) {
    throw Error(fmt::format("vellora {} trigger <projectPath> <id|name|apiName>", remote_verb));
  }
  if (meridaneCodeRemoteServed(std::string(remote_verb), "trigger", args, out, cwd)) return std::nullopt;
  SelectedTrigger selected{modules::projectPath(args, cwd), {}, ""};
  selected.cfg = config::Load(selected.project);
  selected.id = resolveTriggerID(selected.project, selected.cfg, args[1]);
  return selected;
}

// The list filter of argument 2: an object's members, else the plain text as `sname`. An
// "@file" argument names a file and is never taken as a filter text.
void applyListFilter(json& body, const std::string& arg, const std::string& cwd) {
  const std::string text = base::TrimSpace(arg);
  if (text.empty()) return;
  json filter;
  try {
    filter = jsonx::ParseEncodedObject(text, "vellora get trigger", cwd);
  } catch (const Error&) {
    if (text.starts_with("@")) throw;
    body["sname"] = text;
    return;
  }
  for (auto it = filter.begin(); it != filter.end(); ++it) body[it.key()] = it.value();
}

// The source that a spec carries, decoded when it is marked encoded.
std::string specSource(const json& spec) {
  std::string source = modules::anyString(triggerMember(spec, "triggerSource"));
  if (source.empty() || !triggerSpecSourceEncoded(spec)) return source;
  try {
    return base::QueryUnescape(source);
  } catch (const Error& e) {
    throw Error(fmt::format("meridane trigger sourceEncoded value is invalid: {}", e.what()));
  }
}

void saveMeridaneSpec(const std::string& verb, const std::string& project, const config::Config& cfg,
                      const json& spec, const std::string& source, std::ostream& out) {
  auto value = [&spec](std::initializer_list<std::string_view> keys, std::string_view fallback) {
    json first;
    for (std::string_view key : keys) {
      first = modules::firstAny({first, triggerMember(spec, key)});
    }
    std::string text = modules::anyString(first);
    return text.empty() ? std::string(fallback) : text;
  };
  meridaneaction::Values form = {
      {"m", {"save"}},
      {"trigger.id", {value({"id"}, "")}},
      {"trigger.apiname", {value({"apiname", "apiName"}, "")}},
      {"trigger.name", {value({"name"}, "")}},
      {"trigger.triggerTime", {value({"triggerTime"}, "")}},
      {"trigger.targetObjectId", {value({"targetObjectId"}, "")}},
      {"trigger.remark", {value({"remark"}, "")}},
      {"trigger.isactive", {value({"isactive", "isActive"}, "true")}},
      {"trigger.folderid", {value({"folderid", "folderId"}, "wgd")}},
      {"trigger.version", {value({"version"}, "2")}},
      {"trigger.triggerSource", {source}},
  };
  meridaneaction::Receipt receipt = meridaneaction::ExecuteForm(project, cfg, "trigger", verb, form, true);
  jsonx::Print(out, meridaneaction::ReceiptJSON(receipt), {-1, true, true});
}

// The solvane save changes the document itself before posting it whole.
void saveSolvaneSpec(const std::string& project, const config::Config& cfg, json spec, std::ostream& out) {
  const bool encoded = triggerSpecSourceEncoded(spec);
  const std::string source = modules::anyString(triggerMember(spec, "triggerSource"));
  if (!source.empty() && !encoded) spec["triggerSource"] = base::QueryEscape(source);
  if (!spec.contains("folderid"))
    spec["folderid"] = modules::firstAny({triggerMember(spec, "folderId"), "wgd"});
  spec["isactive"] = normalizeTriggerIsActive(
      modules::firstAny({triggerMember(spec, "isactive"), triggerMember(spec, "isActive"), "true"}));
  for (std::string_view key : {"sourceFile", "sourceEncoded", "triggerSourceEncoded"})
    spec.erase(std::string(key));
  if (!modules::anyString(triggerMember(spec, "id")).empty()) {
    // Best effort: without a readable version the document's own version is sent.
    try {
      json detail = triggerRequest(project, cfg, kTriggerDetailPath, json{{"id", spec["id"]}},
                                   "Resolve Trigger Version Failed");
      std::string version = triggerRecordVersion(detail);
      if (!version.empty()) spec["version"] = version;
    } catch (const Error&) {
    }
  } else {
    spec["version"] = "3";
  }
  modules::printJSON(out, triggerRequest(project, cfg, kTriggerSavePath, spec, "Save Trigger Failed"));
}

}  // namespace

void triggerList(const std::string&, const std::vector<std::string>& args, std::ostream& out, std::ostream&,
                 const std::string& cwd) {
  if (meridaneCodeRemoteServed("get", "trigger", args, out, cwd)) return;
  json body = triggerListRequest("");
  if (args.size() >= 2) applyListFilter(body, args[1], cwd);
  const std::string project = modules::projectPath(args, cwd);
  config::Config cfg = config::Load(project);
  modules::printJSON(out, triggerRequest(project, cfg, kTriggerListPath, body, "Get Trigger List Failed"));
}

void triggerDetail(const std::string&, const std::vector<std::string>& args, std::ostream& out, std::ostream&,
                   const std::string& cwd) {
  std::optional<SelectedTrigger> selected = selectTrigger("detail", args, out, cwd);
  if (!selected) return;
  json answer = triggerRequest(selected->project, selected->cfg, kTriggerDetailPath,
                               json{{"id", selected->id}}, "Get Trigger Detail Failed");
  if (triggerDetailRecord(answer).is_null()) {
    throw Error(
        fmt::format("trigger {} resolved to {} but detail response contained no tp_sys_trigger record",
                    base::Quote(args[1]), base::Quote(selected->id)));
  }
  modules::printJSON(out, answer);
}

void triggerDelete(const std::string&, const std::vector<std::string>& args, std::ostream& out, std::ostream&,
                   const std::string& cwd) {
  std::optional<SelectedTrigger> selected = selectTrigger("delete", args, out, cwd);
  if (!selected) return;
  modules::printJSON(out, triggerRequest(selected->project, selected->cfg, kTriggerDeletePath,
                                         json{{"id", selected->id}}, "Delete Trigger Failed"));
}

void triggerSaveSpec(const std::string& verb, const std::vector<std::string>& args, std::ostream& out,
                     std::ostream&, const std::string& cwd) {
  if (args.size() < 2) {
    throw Error(fmt::format("vellora {} trigger <projectPath> <encodedTriggerJson|@file>", verb));
  }
  const std::string project = modules::projectPath(args, cwd);
  json spec = jsonx::ParseEncodedObject(args[1], fmt::format("vellora {} trigger", verb), cwd);
  if (verb == "update" && modules::anyString(triggerMember(spec, "id")).empty()) {
    throw Error("vellora update trigger requires spec.id");
  }
  const std::string source_file = modules::anyString(triggerMember(spec, "sourceFile"));
  if (!source_file.empty()) spec["triggerSource"] = readMarkedSource(base::AbsPath(source_file, project));
  if (verb == "create" && modules::anyString(triggerMember(spec, "triggerSource")).empty()) {
    spec["triggerSource"] = kEmptyTriggerSource;
  }
  const std::string source = specSource(spec);
  config::Config cfg = config::Load(project);
  if (config::IsMeridane(cfg)) return saveMeridaneSpec(verb, project, cfg, spec, source, out);
  saveSolvaneSpec(project, cfg, std::move(spec), out);
}

}  // namespace vellora::highcode
