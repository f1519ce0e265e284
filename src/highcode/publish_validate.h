// What the Java publishes of classes, timers and triggers share: the version sent with a record,
// the platform's validation request, the resource's config.json as a publish reads and rewrites
// it, the escaped source member, the result record's key order and the meridane hand-off.
#pragma once

#include <functional>
#include <nlohmann/json_fwd.hpp>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "config/config.h"

namespace vellora::highcode {

// The version a platform answer records: RecursiveStringValue of it for "version" ("" for none).
std::string HighCodeRecordVersion(const nlohmann::json& answer);

// The version to send: "3" for a new record; else the detail answer's version when there is one;
// "2" when a detail answer was read without one; else the first usable of the local config's
// "version" and "Version" (AnyString), else "". `detail` is null when no detail was read.
std::string HighCodePublishVersion(const nlohmann::json& local_config, const nlohmann::json* detail,
                                   bool record_exists);

// False only when the answer's "data" object holds a "valid" that is false: a boolean false, or
// a value whose text form, trimmed, is not "true" in any case (so null and numbers are false).
// A "data" that is not an object, or one without "valid", counts as valid.
bool RemoteValidationDataValid(const nlohmann::json& answer);

// Posts `body` to `base` (trailing "/" removed) + `path` with the header accessToken `token`, on
// a fresh client with the request time limit, and never renews the token. `answer` receives
// what was decoded (null when nothing was). Throws the request's failure, or
// ResponseFailureError "Remote <kind> validation failed" when the answer carries a failure text
// or RemoteValidationDataValid is false.
void ValidateRemoteCustomCodeWithBase(const std::string& base, const std::string& token,
                                      std::string_view kind, const nlohmann::json& body,
                                      std::string_view path, nlohmann::json& answer);

// ValidateRemoteCustomCodeWithBase at the configuration's setupSvc with ChooseToken; after a
// failure that shows a rejected token, once more with the renewed configuration. Throws the
// meridane refusal "remote <kind> validation is not yet supported ..." before any request, the
// renewal's failure, or the validation's failure (the second one after a renewal). `answer`
// holds the answer of the attempt whose outcome is returned.
void ValidateRemoteCustomCode(const std::string& project, const config::Config& cfg, std::string_view kind,
                              std::string_view path, const nlohmann::json& body, nlohmann::json& answer);

// A resource's config.json for a publish: {} when the file does not exist. Throws "cannot read
// <path>: <cause>" when it cannot be read or is not a JSON object (a file holding null is {}),
// so such a file is never replaced by a publish's few keys.
nlohmann::json ReadPublishConfig(const std::string& path);

// Rewrites config.json through a temporary file renamed over it, keeping its mode (0644 when
// new) and every integer as written. Throws the writer's failure; the file is then untouched.
void WritePublishConfig(const std::string& path, const nlohmann::json& config);

// Refuses, before anything is sent, a config.json that WritePublishConfig could not replace once
// the platform has answered: a temporary file is made and removed in the folder the write would
// use. Throws "cannot write <path>: <cause>". What the answer carries (an id above all) must not
// be lost after the platform has acted.
void CheckPublishConfigWritable(const std::string& path);

// A record a publish saved, as it is named until its id is kept and read back
// (httpclient::SavedRecord).
struct PublishedRecord {
  std::string kind;         // "timer", "trigger": the word of the messages
  std::string name;         // the resource as typed
  std::string shownConfig;  // config.json as the user reaches it, through the project as typed
  std::string goOn;         // the publish command, as typed: it updates the record once config.json has its id
};

// Keeps what a save answered (the id and the version sent, already in `config`) in config.json
// before the saved record is read back, so that a run stopped during the read-back updates this
// record next time instead of creating another. Then stores the version `read_back` gives (""
// for none) when it is another. Throws "<kind> published but local config id could not be
// updated: <cause>" (nothing is read back then) or "<kind> published but local config version
// could not be updated: <cause>". From the save on, a stop or a failure names the saved id, and
// until config.json holds it, where to keep it; then the publish command that goes on
// (httpclient::SavedRecord): a config.json without the id would make the next publish create a
// second record.
void KeepSavedRecord(const std::string& path, nlohmann::json& config, const PublishedRecord& record,
                     const std::function<std::string()>& read_back);

// The "source" member of a publish: the text escaped as a URL query component (letters, digits
// and "-_.~" stay, space is "+", every other byte %XX).
std::string EscapedJavaSource(std::string_view source);

// A result record whose members come out in ascending key order, each member's own value
// (records included) keeping its order.
nlohmann::ordered_json PublishResult(std::vector<std::pair<std::string, nlohmann::ordered_json>> members);

// A decoded platform answer as a member of a result record: a map, keys ascending.
nlohmann::ordered_json AnswerMember(const nlohmann::json& answer);

// Hands a meridane project's publish of `kind` ("classes" or "timer") to the meridane side and
// returns true; false for a solvane project. Throws what the meridane publish throws.
bool PublishThroughMeridane(const std::string& project, const config::Config& cfg, std::string_view kind,
                            const std::string& name, const std::string& source,
                            const std::string& config_path, const nlohmann::json& resource_config,
                            std::ostream& out, std::ostream& err);

}  // namespace vellora::highcode
