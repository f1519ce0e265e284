/*
 * Sends a local trigger to the tenant and writes what the save returned back into the trigger's
 * config.json. PublishTrigger runs the local steps first (paths, source policy, formatting,
 * binding, a write check on config.json), then loads the configuration and either hands a Meridane
 * project off or goes on to remote validation and save. PublishBody builds one body for both
 * requests, and only the source text differs between them. The `config` object supplies the id,
 * version and fields, then takes the saved values.
 */
#include "highcode/triggers/publish.h"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <nlohmann/json.hpp>

#include "base/contained.h"
#include "base/error.h"
#include "base/files.h"
#include "base/paths.h"
#include "base/unicode.h"
#include "base/url.h"
#include "config/config.h"
#include "console/guarded.h"
#include "highcode/code_resource_files.h"
#include "highcode/format_command.h"
#include "highcode/java_structure.h"
#include "highcode/meridane/publish.h"
#include "highcode/publish_validate.h"
#include "highcode/resource_name.h"
#include "highcode/result_rules.h"
#include "highcode/triggers/request.h"
#include "httpclient/transport.h"
#include "jsonx/jsonx.h"
#include "jsonx/writer.h"
#include "modules/generic.h"
#include "modules/request.h"
#include "projectlayout/projectlayout.h"

namespace vellora::highcode {
namespace {

using nlohmann::json;
using nlohmann::ordered_json;

// The local config.json: an empty object when there is none; one that exists but is no JSON
// object stops the publish, since the write-back would replace it by the few keys it writes.
json ReadTriggerConfig(const std::string& path) {
  if (!base::LstatIfExists(path)) return json::object();
  try {
    return jsonx::ReadObjectFile(path);
  } catch (const std::exception& e) {
    // Catches std::exception, so a parse error of the JSON library leaves here as an Error too,
    // with the path in front to tell the user which file to mend.
    throw Error(fmt::format("{}: {}", path, e.what()));
  }
}

// Gathers both keys before it throws, so one run names everything that is missing: a config with
// only triggerTime set reports targetObjectId, an empty one reports "targetObjectId, triggerTime".
// A member present but without usable text counts as missing.
void RequireBinding(const json& config, const std::string& trigger) {
  std::vector<std::string> missing;
  for (std::string_view key : {"targetObjectId", "triggerTime"}) {
    if (modules::AnyString(TriggerMember(config, key)).empty()) missing.emplace_back(key);
  }
  if (missing.empty()) return;
  throw Error(
      fmt::format("trigger {} is an unbound local scaffold: config.json is missing {}; targetObjectId and "
                  "triggerTime, not the "
                  "directory name, define the trigger object and timing",
                  trigger, fmt::join(missing, ", ")));
}

// Members that config.json lacks go out as null, since TriggerMember answers null for them;
// `isactive`, `name` and `folderid` instead fall back to "true", the trigger's own name and "wgd".
// Both spellings of the API name are sent as found, neither filling in for the other.
json PublishBody(const json& config, const std::string& trigger, const std::string& source,
                 const std::string& version) {
  json body = {
      {"id", ConfigID(config)},
      {"apiname", TriggerMember(config, "apiname")},
      {"apiName", TriggerMember(config, "apiName")},
      {"isactive", NormalizeTriggerIsActive(modules::FirstAny(
                       {TriggerMember(config, "isactive"), TriggerMember(config, "isActive"), "true"}))},
      {"targetObjectId", TriggerMember(config, "targetObjectId")},
      {"triggerTime", TriggerMember(config, "triggerTime")},
      {"remark", TriggerMember(config, "remark")},
      {"name", modules::FirstAny({TriggerMember(config, "name"), trigger})},
      {"triggerSource", source},
      {"folderid",
       modules::FirstAny({TriggerMember(config, "folderid"), TriggerMember(config, "folderId"), "wgd"})},
  };
  if (!version.empty()) body["version"] = version;
  return body;
}

void PrintBlocked(std::ostream& out, const std::string& trigger, const json& validation) {
  jsonx::Print(out,
               ordered_json{{"name", trigger},
                            {"remoteValidation", jsonx::ToOrdered(validation)},
                            {"resource", "trigger"},
                            {"status", "blocked_remote_validation"}},
               jsonx::kIndentedUnescaped);
  console::CheckWritten(out);
}

// The validation answer, or the printed block and the failure.
json ValidateRemotely(const std::string& project, const config::Config& cfg, const std::string& trigger,
                      const json& body, std::ostream& out) {
  // Stands outside the try, so a refusal here prints no blocked result.
  modules::RequireSolvaneRemote(cfg, "remote trigger validation");
  json answer;
  try {
    // The guard ends with the try block and covers this one post. TriggerRequest is not used,
    // because it sets the guard for the list and detail paths alone and would throw on a failed
    // answer before it could be printed.
    const httpclient::ScopedReads reads;
    modules::PostClassResponse(project, cfg, "setup", kTriggerValidatePath, body, answer);
  } catch (...) {
    // A request that fails prints null as its validation; the rethrow then passes on the original
    // exception unchanged.
    PrintBlocked(out, trigger, json());
    throw;
  }
  if (!VelloraResponseFailure(answer).empty() || !RemoteValidationDataValid(answer)) {
    PrintBlocked(out, trigger, answer);
    throw ResponseFailureError("Remote trigger validation failed", answer);
  }
  return answer;
}

// A detail read that only informs the version: its failure means "no detail".
std::optional<json> TryDetail(const std::string& project, const config::Config& cfg, const json& id,
                              std::string_view label) {
  try {
    return TriggerRequest(project, cfg, kTriggerDetailPath, json{{"id", id}}, label);
  } catch (const Error&) {
    return std::nullopt;
  }
}

}  // namespace

void PublishTrigger(const std::string&, const std::vector<std::string>& args, std::ostream& out,
                    std::ostream& err, const std::string& cwd) {
  if (args.empty()) throw Error("vellora publish trigger <object/name> [projectPath]");
  // The project as the user typed it for what is printed; files are opened in the resolved folder.
  std::string typed_project = cwd;
  if (args.size() >= 2 && !base::TrimSpace(args[1]).empty() && !args[1].starts_with("--")) {
    typed_project = args[1];
  }
  const std::string project = base::AbsPath(typed_project, cwd);
  const std::string& name = args[0];
  CheckResourceName(name);
  // For the name "Account/Check" this gives backend/triggers/Account/Check, `trigger` becomes
  // "Check" and the source is backend/triggers/Account/Check/Check.java.
  const std::string source_name = base::JoinPaths("backend/triggers", name);
  const std::string dir = projectlayout::SafePath(project, source_name);
  const std::string trigger = base::PathBase(name);
  // Nothing is read from, or written back to, a file that a link puts outside the project.
  const std::string source_file =
      base::ContainedPath(project, base::JoinPaths(dir, trigger + ".java"), "read");
  const std::string config_path = base::ContainedPath(project, base::JoinPaths(dir, "config.json"), "read");

  const std::string marked = base::TrimSpace(ReadMarkedSource(source_file));
  std::vector<std::string> violations = JavaFragmentTypePolicyViolations(marked, "trigger");
  if (!violations.empty()) {
    throw Error(fmt::format("trigger source violates Vellora policy: {}", fmt::join(violations, "; ")));
  }
  JavaFormatResult local_format = FormatJavaFileBeforePublish(
      base::JoinPaths(typed_project, source_name, trigger + ".java"), "trigger", name, typed_project, cwd);
  // Read again after the formatter has had the file, so the text that is sent is the one now on
  // disk.
  const std::string source = base::TrimSpace(ReadMarkedSource(source_file));
  json config = ReadTriggerConfig(config_path);
  RequireBinding(config, trigger);
  // Must come before the save: a config.json that cannot be written would otherwise show up only
  // when the tenant has the trigger and its id has nowhere to go.
  CheckPublishConfigWritable(config_path);

  config::Config cfg = config::Load(base::TypedPath{typed_project, project});
  if (cfg.settings().IsMeridane()) {
    return MeridaneTriggerPublish(project, cfg, trigger, source, config_path, config, out, err);
  }

  const json id = ConfigID(config);
  const bool exists = !modules::AnyString(id).empty();
  std::optional<json> detail;
  // Only a trigger with a recorded id has a detail to read; for a new one, or when the read fails,
  // the version is worked out with a null detail.
  if (exists) detail = TryDetail(project, cfg, id, "Resolve Trigger Version Failed");
  std::string version = base::TrimSpace(HighCodePublishVersion(config, detail ? &*detail : nullptr, exists));
  json body = PublishBody(config, trigger, source, version);

  json validation = ValidateRemotely(project, cfg, trigger, body, out);
  // Validation got the plain source; the save takes it query-escaped, so it works on a copy and
  // `body` stays as validated.
  json save_body = body;
  save_body["triggerSource"] = base::QueryEscape(source);
  err << "Remote Vellora trigger validation passed; posting trigger, please wait...\n";
  json saved = TriggerRequest(project, cfg, kTriggerSavePath, save_body, "Publish Trigger Failed");

  ordered_json result = {{"localFormat", JavaFormatResultJSON(local_format)}, {"name", trigger},
                         {"remoteValidation", jsonx::ToOrdered(validation)},  {"resource", "trigger"},
                         {"saveResponse", jsonx::ToOrdered(saved)},           {"status", "published"}};
  // Refers into `saved`, which must outlive it. Without a data object there is nothing to record:
  // the result is printed and config.json is not written.
  const json& data = TriggerMember(saved, "data");
  if (!data.is_object()) {
    jsonx::Print(out, result, jsonx::kIndentedUnescaped);
    return console::CheckWritten(out);
  }

  if (std::string saved_id = modules::AnyString(TriggerMember(data, "id")); !saved_id.empty())
    config["id"] = saved_id;
  // Recorded as `apiname` whichever spelling the answer used; an answer without either leaves the
  // config's value alone.
  if (std::string api =
          modules::FirstAnyString({TriggerMember(data, "apiname"), TriggerMember(data, "apiName")});
      !api.empty()) {
    config["apiname"] = api;
  }
  if (!version.empty()) config["version"] = version;
  std::exception_ptr keep_failure;
  // The trigger is already saved here, so a failure to record it must not suppress the result: it
  // is kept and thrown after the printing.
  try {
    const PublishedRecord record{.kind = "trigger",
                                 .name = name,
                                 .shownConfig = base::JoinPaths(typed_project, source_name, "config.json"),
                                 .goOn = PublishCommand("trigger", name, typed_project)};
    KeepSavedRecord(config_path, config, record, [&] {
      if (modules::AnyString(TriggerMember(config, "id")).empty()) return std::string();
      std::optional<json> reread = TryDetail(project, cfg, config["id"], "Read Trigger Version Failed");
      return reread ? TriggerRecordVersion(*reread) : std::string();
    });
  } catch (const Error&) {
    keep_failure = std::current_exception();
  }
  jsonx::Print(out, result, jsonx::kIndentedUnescaped);
  console::CheckWritten(out);
  if (keep_failure) std::rethrow_exception(keep_failure);
}

}  // namespace vellora::highcode
