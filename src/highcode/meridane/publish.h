// The meridane side of the Java resources (classes, timers, triggers) and the pieces every
// meridane high-code command shares: the text form of a configuration value, the API-name rule,
// a resource's config.json and the write-back of the id a resolved publish found. Receipts are
// printed as one compact JSON line in their own key order.
#pragma once

#include <nlohmann/json_fwd.hpp>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "config/config.h"
#include "meridaneaction/publish.h"
#include "meridaneaction/receipt.h"

namespace vellora::highcode {

// The value's text form trimmed; "" for an absent or null value and for "<nil>". Integers keep
// their digits ("1000000"); other numbers take the shortest form (2.5).
std::string CleanAny(const nlohmann::json& value);

// Throws "<kind_label> name must match ^[A-Za-z][A-Za-z0-9_]{0,49}$" unless `name` is a letter
// followed by at most 49 letters, digits or underscores.
void ValidateMeridaneAPIName(std::string_view kind_label, std::string_view name);

// The text after the last "/" or "\" of `path` (all of it when it has neither).
std::string LastPathElement(std::string_view path);

// The JSON object of a resource's config.json: an empty object when the file does not exist.
// Throws "<path>: <cause>" when it exists but cannot be read or is not a JSON object, so that
// nothing is sent and no write-back replaces it.
nlohmann::json ReadMeridaneResourceConfig(const std::string& path);

// Records a resolved id: when the receipt is resolved with a non-blank id, sets "id" in
// `resource_config`, writes it atomically to `config_path` and sets ConfigUpdated to true;
// otherwise writes `unresolved_note` (when not empty) as a line on `warnings`. Gives "" or, when
// the write failed (ConfigUpdated then false), the message "Meridane publish resolved id <id>, but
// local config update failed: <cause>", which the caller raises after printing the receipt.
std::string WriteResolvedID(const std::string& config_path, nlohmann::json& resource_config,
                            meridaneaction::Receipt& receipt, std::ostream& warnings,
                            bool note_unresolved = true);

// The receipt as one compact JSON line (HTML-escaped) on `out`. Throws the stream's failure.
void PrintReceipt(std::ostream& out, const meridaneaction::Receipt& receipt);

// The end of every publish: WriteResolvedID, print the receipt, then throw the write-back
// failure (exit status 1) when there was one.
void FinishMeridanePublish(const std::string& config_path, nlohmann::json& resource_config,
                           meridaneaction::Receipt& receipt, std::ostream& out, std::ostream& warnings,
                           bool note_unresolved = true);

// Publishes a class (`kind` "classes") or a timer ("timer") with the marked `source`. A timer
// first records its stable apiname in `config_path` when none is recorded (throwing "cannot
// persist stable timer apiname: <cause>" before anything is sent). Then the resolved publish,
// the id write-back and the receipt on `out`; notes on `err`. Throws the publish's error.
void MeridaneJavaPublish(const std::string& project_path, const config::Config& configuration,
                         std::string_view kind, const std::string& name, const std::string& source,
                         const std::string& config_path, nlohmann::json resource_config, std::ostream& out,
                         std::ostream& err);

// As MeridaneJavaPublish for a trigger ("cannot persist stable trigger apiname: <cause>").
void MeridaneTriggerPublish(const std::string& project_path, const config::Config& configuration,
                            const std::string& name, const std::string& source,
                            const std::string& config_path, nlohmann::json resource_config, std::ostream& out,
                            std::ostream& err);

// The forms and requests of the two publishes, without sending anything (the stable apiname is
// passed in; "" for a class).
meridaneaction::PublishRequest MeridaneJavaRequest(std::string_view kind, const std::string& name,
                                                   const std::string& source,
                                                   const nlohmann::json& resource_config,
                                                   const std::string& stable_apiname);
meridaneaction::PublishRequest MeridaneTriggerRequest(const std::string& name, const std::string& source,
                                                      const nlohmann::json& resource_config,
                                                      const std::string& stable_apiname);

// The read and delete verbs of classes, timers and triggers on a meridane project (`args` the
// words after the resource word, project path first, `cwd` when it is missing or empty). False,
// printing nothing, for a solvane project; true when the verb was taken, also when it then
// failed. get (m=list and the paging fields), pullList (m=list), pull and detail (m=detail, id),
// delete (m=delete, id; never with a blank id). Throws the configuration's failure,
// "vellora <verb> <kind> <projectPath> <id>", "vellora delete <kind> <projectPath> <id>",
// "unsupported meridane <kind> action: <verb>" or the Action's failure.
bool MeridaneCodeRemote(const std::string& verb, std::string_view kind, const std::vector<std::string>& args,
                        std::ostream& out, const std::string& cwd);

}  // namespace vellora::highcode
