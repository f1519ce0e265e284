/*
 * Runs the trigger commands in a fixed order: check the arguments, choose the meridane or solvane
 * side, send the request, print. Detail and delete share one selection step that turns an id or
 * name into a record id. List builds a filter body instead. Saving first completes the JSON
 * document (source file, placeholder, decoding), then loads the configuration and splits: meridane
 * gets a form with the plain source, solvane gets the whole document with the source escaped.
 * Answers are printed only after the request has returned, so a failed request leaves the output
 * empty.
 */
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
#include "console/guarded.h"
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

// A Java line comment, so that a new trigger has a source text that is not empty.
constexpr std::string_view kEmptyTriggerSource = "// Empty trigger created by Vellora CLI.";

// What the request after the selection needs; `id` is the resolved record id, not the selector as
// typed.
struct SelectedTrigger {
  std::string project;
  config::Config cfg;
  std::string id;
};

// The record that argument 2 of detail or delete (`remote_verb`) selects, after the usage check;
// nullopt when the meridane side took the verb.
std::optional<SelectedTrigger> SelectTrigger(std::string_view remote_verb,
                                             const std::vector<std::string>& args, std::ostream& out,
                                             const std::string& cwd) {
  if (args.size() < 2 || base::TrimSpace(args[1]).empty()) {
    throw Error(fmt::format("vellora {} trigger <projectPath> <id|name|apiName>", remote_verb));
  }
  // The meridane side does its own printing, so nullopt tells the caller to return without a
  // further request.
  if (MeridaneCodeRemoteServed(std::string(remote_verb), "trigger", args, out, cwd)) return std::nullopt;
  SelectedTrigger selected{modules::ProjectPath(args, cwd), {}, ""};
  selected.cfg = config::Load(modules::TypedProjectPath(args, cwd));
  // Resolving needs the loaded configuration, so it must stay after the load above.
  selected.id = ResolveTriggerID(selected.project, selected.cfg, args[1]);
  return selected;
}

// The list filter of argument 2: an object's members, else the plain text as `sname`. An
// "@file" argument names a file and is never taken as a filter text.
void ApplyListFilter(json& body, const std::string& arg, const std::string& cwd) {
  // A blank argument leaves the body as built, which lists with an empty `sname`.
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
  // Members of the filter replace those already in the body: {"sname":"Order"} overrides the empty
  // `sname`, and other keys are added beside it.
  for (auto it = filter.begin(); it != filter.end(); ++it) body[it.key()] = it.value();
}

// The source that a spec carries, decoded when it is marked encoded.
std::string SpecSource(const json& spec) {
  // Text without the encoded mark is returned untouched; decoding it anyway would turn a "+" in
  // Java code into a space.
  std::string source = modules::AnyString(TriggerMember(spec, "triggerSource"));
  if (source.empty() || !TriggerSpecSourceEncoded(spec)) return source;
  try {
    return base::QueryUnescape(source);
  } catch (const Error& e) {
    throw Error(fmt::format("meridane trigger sourceEncoded value is invalid: {}", e.what()));
  }
}

// Builds the form from named members only, so other members of the document are not sent. `source`
// is the decoded text from SpecSource, passed separately because the document may still hold the
// encoded one.
void SaveMeridaneSpec(const std::string& verb, const std::string& project, const config::Config& cfg,
                      const json& spec, const std::string& source, std::ostream& out) {
  // Looks a value up under several spellings, with the earlier pick placed ahead of the next. The
  // fallback also replaces a member that is present but empty: a "version" of "" is sent as "2".
  auto value = [&spec](std::initializer_list<std::string_view> keys, std::string_view fallback) {
    json first;
    for (std::string_view key : keys) {
      first = modules::FirstAny({first, TriggerMember(spec, key)});
    }
    std::string text = modules::AnyString(first);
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
  jsonx::Print(out, meridaneaction::ReceiptJSON(receipt), jsonx::kLine);
}

// The solvane save changes the document itself before posting it whole.
void SaveSolvaneSpec(const std::string& project, const config::Config& cfg, json spec, std::ostream& out) {
  // Must be read before the marker keys are erased further down, or an encoded source would look
  // plain and be escaped twice.
  const bool encoded = TriggerSpecSourceEncoded(spec);
  const std::string source = modules::AnyString(TriggerMember(spec, "triggerSource"));
  // The service gets the source escaped exactly once. Escaping a marked one again would turn "%20"
  // into "%2520".
  if (!source.empty() && !encoded) spec["triggerSource"] = base::QueryEscape(source);
  // Only a missing key is filled in: a `folderid` that is present but empty is posted as it
  // stands.
  if (!spec.contains("folderid"))
    spec["folderid"] = modules::FirstAny({TriggerMember(spec, "folderId"), "wgd"});
  spec["isactive"] = NormalizeTriggerIsActive(
      modules::FirstAny({TriggerMember(spec, "isactive"), TriggerMember(spec, "isActive"), "true"}));
  // These keys only tell this command where the source is and how it is written, and they would
  // otherwise be posted along with the rest.
  for (std::string_view key : {"sourceFile", "sourceEncoded", "triggerSourceEncoded"})
    spec.erase(std::string(key));
  // An id means that the record exists, so the version read from the service replaces the
  // document's. Without an id the record is new and gets "3", whatever version the document names.
  if (!modules::AnyString(TriggerMember(spec, "id")).empty()) {
    // Best effort: without a readable version the document's own version is sent.
    try {
      json detail = TriggerRequest(project, cfg, kTriggerDetailPath, json{{"id", spec["id"]}},
                                   "Resolve Trigger Version Failed");
      std::string version = TriggerRecordVersion(detail);
      if (!version.empty()) spec["version"] = version;
    } catch (const Error&) {
    }
  } else {
    spec["version"] = "3";
  }
  jsonx::Print(out, TriggerRequest(project, cfg, kTriggerSavePath, spec, "Save Trigger Failed"),
               jsonx::kLine);
  console::CheckWritten(out);
}

}  // namespace

void TriggerList(const std::string&, const std::vector<std::string>& args, std::ostream& out, std::ostream&,
                 const std::string& cwd) {
  if (MeridaneCodeRemoteServed("get", "trigger", args, out, cwd)) return;
  json body = TriggerListRequest("");
  // Parsed before the configuration is loaded, so an unreadable "@file" stops the command before
  // any request.
  if (args.size() >= 2) ApplyListFilter(body, args[1], cwd);
  const std::string project = modules::ProjectPath(args, cwd);
  config::Config cfg = config::Load(modules::TypedProjectPath(args, cwd));
  jsonx::Print(out, TriggerRequest(project, cfg, kTriggerListPath, body, "Get Trigger List Failed"),
               jsonx::kLine);
  console::CheckWritten(out);
}

void TriggerDetail(const std::string&, const std::vector<std::string>& args, std::ostream& out, std::ostream&,
                   const std::string& cwd) {
  std::optional<SelectedTrigger> selected = SelectTrigger("detail", args, out, cwd);
  if (!selected) return;
  json answer = TriggerRequest(selected->project, selected->cfg, kTriggerDetailPath,
                               json{{"id", selected->id}}, "Get Trigger Detail Failed");
  // An answer can pass the request's own checks and still hold no record. Testing before the print
  // keeps such an answer from being taken for a result.
  if (TriggerDetailRecord(answer).is_null()) {
    throw Error(
        fmt::format("trigger {} resolved to {} but detail response contained no tp_sys_trigger record",
                    base::Quote(args[1]), base::Quote(selected->id)));
  }
  jsonx::Print(out, answer, jsonx::kLine);
  console::CheckWritten(out);
}

void TriggerDelete(const std::string&, const std::vector<std::string>& args, std::ostream& out, std::ostream&,
                   const std::string& cwd) {
  std::optional<SelectedTrigger> selected = SelectTrigger("delete", args, out, cwd);
  if (!selected) return;
  // The request runs while the arguments of Print are evaluated, so when it throws nothing has
  // been printed.
  jsonx::Print(out,
               TriggerRequest(selected->project, selected->cfg, kTriggerDeletePath,
                              json{{"id", selected->id}}, "Delete Trigger Failed"),
               jsonx::kLine);
  console::CheckWritten(out);
}

void TriggerSaveSpec(const std::string& verb, const std::vector<std::string>& args, std::ostream& out,
                     std::ostream&, const std::string& cwd) {
  if (args.size() < 2) {
    throw Error(fmt::format("vellora {} trigger <projectPath> <encodedTriggerJson|@file>", verb));
  }
  const std::string project = modules::ProjectPath(args, cwd);
  json spec = jsonx::ParseEncodedObject(args[1], fmt::format("vellora {} trigger", verb), cwd);
  // Without an id the save would go out as a new record. The verb "save" is not held to this, so
  // it can do either.
  if (verb == "update" && modules::AnyString(TriggerMember(spec, "id")).empty()) {
    throw Error("vellora update trigger requires spec.id");
  }
  const std::string source_file = modules::AnyString(TriggerMember(spec, "sourceFile"));
  // The file replaces any triggerSource in the document. A relative path is taken from the project
  // folder, not from the current one.
  if (!source_file.empty()) spec["triggerSource"] = ReadMarkedSource(base::AbsPath(source_file, project));
  // Runs after the sourceFile step, so the placeholder does not displace a source read from a
  // file. Save and update keep an empty source empty.
  if (verb == "create" && modules::AnyString(TriggerMember(spec, "triggerSource")).empty()) {
    spec["triggerSource"] = kEmptyTriggerSource;
  }
  // Decoded before the configuration is loaded, so a malformed encoded source fails before either
  // kind of project is contacted.
  const std::string source = SpecSource(spec);
  config::Config cfg = config::Load(modules::TypedProjectPath(args, cwd));
  if (cfg.settings().IsMeridane()) return SaveMeridaneSpec(verb, project, cfg, spec, source, out);
  SaveSolvaneSpec(project, cfg, std::move(spec), out);
}

}  // namespace vellora::highcode
