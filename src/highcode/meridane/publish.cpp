/*
 * Builds the save forms for classes, timers and triggers, sends them through the resolved publish
 * and brings config.json up to date afterwards. The two publish functions set the order: settle
 * the stable apiname where the kind needs one, build the request, execute it, write back the id,
 * print the receipt. One resource_config object is passed by reference through these steps, so the
 * apiname stored before the send and the id stored after it end up in the same file, beside the
 * members read earlier. A write-back failure is carried as text until the receipt has been
 * printed.
 */
#include "highcode/meridane/publish.h"

#include <fmt/format.h>

#include <nlohmann/json.hpp>
#include <regex>

#include "base/error.h"
#include "base/files.h"
#include "base/unicode.h"
#include "console/guarded.h"
#include "highcode/code_resource_files.h"
#include "jsonx/jsonx.h"
#include "jsonx/text.h"
#include "jsonx/writer.h"
#include "modules/request.h"

namespace vellora::highcode {
namespace {

using meridaneaction::PublishRequest;
using meridaneaction::Receipt;
using nlohmann::json;

constexpr std::string_view kUnresolvedNote =
    "Meridane publish was submitted, but the authoritative id could not be resolved; local config was "
    "not changed.";

// Gives null for a non-object as well as for a missing key, so the form builders can look up
// optional members without checking the configuration first; CleanAny then turns that null into
// "".
json Member(const json& object, const char* key) {
  if (!object.is_object()) return json();
  auto it = object.find(key);
  return it == object.end() ? json() : *it;
}

std::string TriggerConfigText(const json& object, const char* key) { return CleanAny(Member(object, key)); }

// The apiname a timer or trigger keeps for good: the one recorded, else the name, written into
// config.json before the first send so that a retry after a failed publish looks for the same
// record.
std::string StableAPIName(std::string_view kind, const std::string& name, const std::string& config_path,
                          json& resource_config) {
  // Either spelling is accepted, but a new record is stored under "apiname". A file that holds
  // just "apiName" is used as it stands and is not rewritten.
  std::string recorded =
      modules::FirstAnyString({Member(resource_config, "apiname"), Member(resource_config, "apiName")});
  std::string stable = jsonx::FirstText({recorded, name});
  if (!recorded.empty()) return stable;
  // Indexing by a text key throws in nlohmann::json when the value is, say, a list or a number, so
  // anything that is not an object is replaced first.
  if (!resource_config.is_object()) resource_config = json::object();
  resource_config["apiname"] = stable;
  try {
    jsonx::WriteObjectFileAtomic(config_path, resource_config);
  } catch (const std::exception&) {
    // RethrowWrapped is handed just the prefix; the cause comes from the exception being handled,
    // so the call has to stay inside the catch block.
    RethrowWrapped(fmt::format("cannot persist stable {} apiname: ", kind));
  }
  return stable;
}

void PublishAndRecord(const std::string& project_path, const config::Config& configuration,
                      PublishRequest& request, const std::string& config_path, json& resource_config,
                      const std::string& go_on, std::ostream& out, std::ostream& err) {
  meridaneaction::PublishOptions options;
  options.goOn = go_on;
  // If this throws, FinishMeridanePublish is not reached: no receipt is printed and no id is
  // recorded. A stable apiname written earlier stays in config.json for the next try.
  Receipt receipt = meridaneaction::ExecuteResolvedPublish(project_path, configuration, request, options);
  FinishMeridanePublish(config_path, resource_config, receipt, out, err);
}

}  // namespace

std::string CleanAny(const json& value) { return modules::AnyString(value); }

void ValidateMeridaneAPIName(std::string_view kind_label, std::string_view name) {
  // regex_match has to cover the whole text, so the pattern needs no anchors. One letter plus up
  // to 49 more characters allows lengths 1 to 50; "" and "1abc" are refused. Being static, the
  // pattern is compiled once.
  static const std::regex kRule("[A-Za-z][A-Za-z0-9_]{0,49}");
  if (!std::regex_match(name.begin(), name.end(), kRule)) {
    // The doubled braces are fmt escapes and print as {0,49}.
    throw Error(fmt::format("{} name must match ^[A-Za-z][A-Za-z0-9_]{{0,49}}$", kind_label));
  }
}

// Both separators count on every platform: "img\logo.png" gives "logo.png". A path that ends in a
// separator gives "".
std::string LastPathElement(std::string_view path) {
  size_t cut = path.find_last_of("/\\");
  return std::string(cut == std::string_view::npos ? path : path.substr(cut + 1));
}

json ReadMeridaneResourceConfig(const std::string& path) {
  try {
    // The existence check sits inside the try so that its own failure also carries the path.
    if (!base::LstatIfExists(path)) return json::object();
    return jsonx::ReadObjectFile(path);
  } catch (const std::exception&) {
    RethrowWrapped(path + ": ");
  }
}

std::string WriteResolvedID(const std::string& config_path, json& resource_config, Receipt& receipt,
                            std::ostream& warnings, bool note_unresolved) {
  // A resolved status alone is not enough: a blank id would overwrite a good one in config.json,
  // so it takes the unresolved branch and leaves the file alone.
  if (receipt.IDResolution != "resolved" || base::TrimSpace(receipt.ID).empty()) {
    if (note_unresolved) warnings << kUnresolvedNote << "\n";
    return "";
  }
  if (!resource_config.is_object()) resource_config = json::object();
  resource_config["id"] = receipt.ID;
  try {
    jsonx::WriteObjectFileAtomic(config_path, resource_config);
  } catch (const Error& e) {
    return fmt::format("Meridane publish resolved id {}, but local config update failed: {}", receipt.ID,
                       e.what());
  }
  // Reached only after the write has returned, so the flag stays untouched when the update failed.
  receipt.ConfigUpdated = true;
  return "";
}

void PrintReceipt(std::ostream& out, const Receipt& receipt) {
  jsonx::Print(out, meridaneaction::ReceiptJSON(receipt), jsonx::kLine);
  // An ostream records a failed write in its state and by default does not throw, so without this
  // check a lost receipt would pass as success.
  console::CheckWritten(out);
}

void FinishMeridanePublish(const std::string& config_path, json& resource_config, Receipt& receipt,
                           std::ostream& out, std::ostream& warnings, bool note_unresolved) {
  // The write-back comes before printing because it may set ConfigUpdated on the receipt. The
  // throw comes last so that the outcome of the remote save is still printed when the local update
  // failed.
  std::string failure = WriteResolvedID(config_path, resource_config, receipt, warnings, note_unresolved);
  PrintReceipt(out, receipt);
  if (!failure.empty()) throw Error(failure);
}

PublishRequest MeridaneJavaRequest(std::string_view kind, const std::string& name, const std::string& source,
                                   const json& resource_config, const std::string& stable_apiname) {
  // Any kind other than "timer" is treated as a class, with the class page and no trigger.apiname
  // field.
  const bool timer = kind == "timer";
  PublishRequest request;
  request.ResourceKey = std::string(kind);
  request.ActionPath = timer ? "/vlpeak.action" : "/vlfag.action";
  request.IDField = "trigger.id";
  request.FormValues = {
      {"m", {"save"}},
      {"trigger.id", {CleanAny(ConfigID(resource_config))}},
      {"trigger.name", {name}},
      {"trigger.folderid",
       {jsonx::FirstText({modules::FirstAnyString(
                              {Member(resource_config, "folderid"), Member(resource_config, "folderId")}),
                          "wgd"})}},
      {"trigger.source", {source}},
  };
  // Must use the same value as Identity.APIName below, since the form saves the record under it
  // and the identity describes that same record.
  if (timer) request.FormValues["trigger.apiname"] = {stable_apiname};
  request.Identity.RecordName = name;
  // A timer called "Sync" whose config records "SyncOld" gets RecordName "Sync" and APIName
  // "SyncOld"; a class called "Sync" gets "Sync" for both.
  request.Identity.APIName = timer ? stable_apiname : name;
  return request;
}

PublishRequest MeridaneTriggerRequest(const std::string& name, const std::string& source,
                                      const json& resource_config, const std::string& stable_apiname) {
  const json& c = resource_config;
  // The configured name wins over the one on the command line. With "name": "Order check" in the
  // config and OrderCheck as the argument, the trigger is sent and identified as "Order check".
  std::string trigger_name = jsonx::FirstText({TriggerConfigText(c, "name"), name});
  PublishRequest request;
  request.ResourceKey = "trigger";
  request.ActionPath = "/trigger.action";
  request.IDField = "trigger.id";
  // Folder, isactive and version fall back to "wgd", "true" and "2"; triggerTime, targetObjectId
  // and remark have no fallback and go out empty when the config lacks them.
  request.FormValues = {
      {"m", {"save"}},
      {"trigger.id", {CleanAny(ConfigID(c))}},
      {"trigger.apiname", {stable_apiname}},
      {"trigger.name", {trigger_name}},
      {"trigger.triggerTime", {TriggerConfigText(c, "triggerTime")}},
      {"trigger.targetObjectId", {TriggerConfigText(c, "targetObjectId")}},
      {"trigger.folderid",
       {jsonx::FirstText({modules::FirstAnyString({Member(c, "folderid"), Member(c, "folderId")}), "wgd"})}},
      {"trigger.isactive",
       {jsonx::FirstText({modules::FirstAnyString({Member(c, "isactive"), Member(c, "isActive")}), "true"})}},
      {"trigger.version", {jsonx::FirstText({TriggerConfigText(c, "version"), "2"})}},
      {"trigger.remark", {TriggerConfigText(c, "remark")}},
      {"trigger.triggerSource", {source}},
  };
  request.Identity.RecordName = trigger_name;
  request.Identity.APIName = stable_apiname;
  return request;
}

void MeridaneJavaPublish(const std::string& project_path, const config::Config& configuration,
                         std::string_view kind, const std::string& name, const std::string& source,
                         const std::string& config_path, json resource_config, std::ostream& out,
                         std::ostream& err) {
  // Comes before the request is built because it can throw, and because it may add apiname to
  // resource_config, which the later id write-back saves again. Classes skip it and pass "".
  std::string stable = kind == "timer" ? StableAPIName("timer", name, config_path, resource_config) : "";
  PublishRequest request = MeridaneJavaRequest(kind, name, source, resource_config, stable);
  PublishAndRecord(project_path, configuration, request, config_path, resource_config,
                   PublishCommand(kind, name, project_path), out, err);
}

void MeridaneTriggerPublish(const std::string& project_path, const config::Config& configuration,
                            const std::string& name, const std::string& source,
                            const std::string& config_path, json resource_config, std::ostream& out,
                            std::ostream& err) {
  std::string stable = StableAPIName("trigger", name, config_path, resource_config);
  PublishRequest request = MeridaneTriggerRequest(name, source, resource_config, stable);
  PublishAndRecord(project_path, configuration, request, config_path, resource_config,
                   PublishCommand("trigger", name, project_path), out, err);
}

}  // namespace vellora::highcode
