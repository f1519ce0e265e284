/*
 * Supports publishing high-code resources around the actual save: posting the source for remote
 * validation, choosing the version to send, probing whether the local config can be written, and
 * recording id and version once the record exists. Validation has two entries, one with a given
 * base and token and one that takes them from the configuration and renews the token; both share
 * the same post and the same check. Meridane projects are handed over to their own publish path.
 */
#include "highcode/publish_validate.h"

#include <fmt/format.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <nlohmann/json.hpp>
#include <system_error>

#include "base/contained.h"
#include "base/gotext.h"
#include "base/error.h"
#include "base/files.h"
#include "base/paths.h"
#include "base/temp_guard.h"
#include "base/unicode.h"
#include "base/url.h"
#include "highcode/meridane/publish.h"
#include "highcode/result_rules.h"
#include "httpclient/client.h"
#include "httpclient/saved_record.h"
#include "httpclient/transport.h"
#include "jsonx/jsonx.h"
#include "jsonx/writer.h"
#include "modules/generic.h"
#include "modules/request.h"

namespace vellora::highcode {
namespace {

using nlohmann::json;
using nlohmann::ordered_json;

std::string RemoteValidationPrefix(std::string_view kind) {
  return fmt::format("Remote {} validation failed", kind);
}

}  // namespace

std::string HighCodeRecordVersion(const json& answer) { return RecursiveStringValue(answer, "version"); }

// A new record is "3" whatever the other arguments hold. For an existing one a fetched detail
// decides, with "2" when it names no version, and the local config is consulted only without a
// detail. For example, no detail and {"version": "", "Version": 4} gives "4".
std::string HighCodePublishVersion(const json& local_config, const json* detail, bool record_exists) {
  if (!record_exists) return "3";
  if (detail != nullptr) {
    std::string version = HighCodeRecordVersion(*detail);
    return version.empty() ? "2" : version;
  }
  if (!local_config.is_object()) return "";
  for (const char* key : {"version", "Version"}) {
    auto it = local_config.find(key);
    if (it == local_config.end()) continue;
    std::string version = modules::AnyString(*it);
    if (!version.empty()) return version;
  }
  return "";
}

// Missing pieces count as valid; only a data.valid that is present can reject. {"data": {}} and
// {"data": {"valid": " TRUE "}} pass, while {"data": {"valid": 1}} and {"data": {"valid": null}}
// fail.
bool RemoteValidationDataValid(const json& answer) {
  if (!answer.is_object()) return true;
  auto data = answer.find("data");
  if (data == answer.end() || !data->is_object()) return true;
  auto valid = data->find("valid");
  if (valid == data->end()) return true;
  if (valid->is_boolean()) return valid->get<bool>();
  // Only a text can read "true": the text form of null, a number, a list or an object never does.
  return valid->is_string() && base::EqualFold(base::TrimSpace(valid->get<std::string>()), "true");
}

namespace {

// The validation post alone: `answer` receives what was decoded (null when nothing was).
void PostValidation(const std::string& base, const std::string& token, const json& body,
                    std::string_view path, json& answer) {
  // Cleared up front so that a post that throws leaves null and not the answer of an earlier
  // attempt.
  answer = json();
  httpclient::Options options;
  options.timeout = modules::RequestTimeLimit();
  json decoded;
  httpclient::Client(httpclient::Transport(options))
      .WithEffect(httpclient::Effect::kReads)
      .PostClass(base::TrimTrailingSlashes(base) + std::string(path), body, token, &decoded);
  answer = std::move(decoded);
}

void CheckValidation(std::string_view kind, const json& answer) {
  // Both tests have to pass: an answer without a general failure can still carry a negative
  // data.valid.
  if (VelloraResponseFailure(answer).empty() && RemoteValidationDataValid(answer)) return;
  throw ResponseFailureError(RemoteValidationPrefix(kind), answer);
}

}  // namespace

void ValidateRemoteCustomCodeWithBase(const std::string& base, const std::string& token,
                                      std::string_view kind, const json& body, std::string_view path,
                                      json& answer) {
  // The answer is filled before the check can throw, so a caller still has the rejected answer in
  // hand after the exception.
  PostValidation(base, token, body, path, answer);
  CheckValidation(kind, answer);
}

void ValidateRemoteCustomCode(const std::string& project, const config::Config& cfg, std::string_view kind,
                              std::string_view path, const json& body, json& answer) {
  modules::RequireSolvaneRemote(cfg, fmt::format("remote {} validation", kind));
  // A rejection in a successful answer counts only in its status and message members, never in
  // the echoed source; the validation is judged on the answer of the last attempt.
  modules::PostWithTokenRenewal(
      project, cfg,
      [&](const config::Config& in_force, bool retry, json& target) {
        PostValidation(in_force.settings().setup_svc.value,
                       retry ? in_force.settings().access_token.value : modules::ChooseToken(in_force), body,
                       path, target);
      },
      answer, false);
  CheckValidation(kind, answer);
}

json ReadPublishConfig(const std::string& path) {
  std::error_code ec;
  // symlink_status does not follow links, so a link whose target is gone is not mistaken for a
  // missing file and goes on to the read below. Other status errors also end up there, because
  // their type is not not_found.
  if (std::filesystem::symlink_status(path, ec).type() == std::filesystem::file_type::not_found) {
    return json::object();
  }
  try {
    return jsonx::ReadObjectFile(path);
  } catch (const std::exception&) {
    RethrowWrapped(fmt::format("cannot read {}: ", path));
  }
}

void WritePublishConfig(const std::string& path, const json& config) {
  jsonx::WriteFile(path, config,
                   {.mode = jsonx::FileMode::kKeepExisting, .temp_pattern = ".vellora-config-*"});
}

void CheckPublishConfigWritable(const std::string& path) {
  // The atomic write replaces the file a link leads to, in that file's folder.
  const std::string target = base::ResolveExisting(path).value_or(path);
  try {
    const base::HeldSignals held;
    // Creating and removing a temporary file in the target's folder tries out what the atomic
    // write needs without touching the config itself. The held guard spans both steps, so it must
    // be declared before them.
    base::Remove(base::MakeTempFile(base::PathDir(target), base::PatternOfThisProcess(".vellora-config-*")));
  } catch (const Error&) {
    RethrowWrapped(fmt::format("cannot write {}: ", path));
  }
}

// Writes in two steps: the config with its id first, then the version that read_back delivers. A
// failing read_back therefore cannot cost the id. config must be an object, since value() throws
// on anything else.
void KeepSavedRecord(const std::string& path, json& config, const PublishedRecord& record,
                     const std::function<std::string()>& read_back) {
  const std::string id = modules::AnyString(config.value("id", json()));
  std::optional<httpclient::SavedRecord> saved;
  // Without an id there is nothing to point the user to, so saved stays empty and the steps below
  // run unguarded.
  if (!id.empty()) {
    saved.emplace(fmt::format("{} {}", record.kind, record.name), id, record.goOn,
                  fmt::format("put \"id\": {} in {}", base::Quote(id), record.shownConfig));
  }
  // Passes on whatever the step returns, so it serves the writes, which return nothing, as well as
  // read_back, which returns the version.
  auto guarded = [&](auto step) { return saved ? saved->Guard(step) : step(); };
  guarded([&] {
    try {
      WritePublishConfig(path, config);
    } catch (const Error&) {
      RethrowWrapped(fmt::format("{} published but local config id could not be updated: ", record.kind));
    }
  });
  if (saved) saved->Keep("");
  const std::string version = guarded(read_back);
  // An empty version leaves the local one alone, and an equal one saves a second write. The
  // comparison is by JSON type too: a stored number 4 differs from the text "4" and is rewritten
  // as text.
  if (version.empty() || config.value("version", json()) == version) return;
  config["version"] = version;
  guarded([&] {
    try {
      WritePublishConfig(path, config);
    } catch (const Error&) {
      RethrowWrapped(fmt::format("{} published but local config version could not be updated: ", record.kind));
    }
  });
}

std::string EscapedJavaSource(std::string_view source) { return base::QueryEscape(source); }

ordered_json PublishResult(std::vector<std::pair<std::string, ordered_json>> members) {
  // ordered_json keeps insertion order, so sorting first is what puts the keys in alphabetical
  // order. Keys should be distinct: of two equal ones the later assignment wins, and std::sort
  // does not fix which that is.
  std::sort(members.begin(), members.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  ordered_json record = ordered_json::object();
  for (auto& [key, value] : members) record[key] = std::move(value);
  return record;
}

ordered_json AnswerMember(const json& answer) { return jsonx::ToOrdered(answer); }

bool PublishThroughMeridane(const std::string& project, const config::Config& cfg, std::string_view kind,
                            const std::string& name, const std::string& source,
                            const std::string& config_path, const json& resource_config, std::ostream& out,
                            std::ostream& err) {
  if (!cfg.settings().IsMeridane()) return false;
  // The callee takes resource_config by value, so a new id reaches config.json but not the
  // caller's object. A failed publish leaves by exception; true means it ran to the end.
  MeridaneJavaPublish(project, cfg, kind, name, source, config_path, resource_config, out, err);
  return true;
}

}  // namespace vellora::highcode
