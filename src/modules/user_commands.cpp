/*
 * Turns the words after a user verb into one JSON body and posts it to the verb's endpoint row.
 * HandleUser finds the row, drops the project path and calls UserRequestBody, which sends a parsed
 * object through NormalizeUserRequestBody and plain words through BareBody. Both routes use
 * UserDataJsonBody for verbs whose record travels as text. The body is complete before the
 * configuration is loaded, so input errors are reported first.
 */
#include "modules/user_commands.h"

#include <fmt/format.h>

#include <nlohmann/json.hpp>
#include <string_view>

#include "base/error.h"
#include "base/unicode.h"
#include "cli/invocation.h"
#include "config/config.h"
#include "jsonx/request.h"
#include "jsonx/jsonx.h"
#include "jsonx/record_id.h"
#include "jsonx/writer.h"
#include "modules/endpoints.h"
#include "modules/generic.h"
#include "modules/request.h"

namespace vellora::modules {
namespace {

using cli::InList;
using nlohmann::json;

constexpr std::string_view kEmptyBodyVerbs = "get query views getList newInfo queryViews addUserQuery";
constexpr std::string_view kDisableVerbs = "delete disable deactivate";
constexpr std::string_view kViewVerbs = "view detail editInfo";
constexpr std::string_view kCheckedVerbs = "unlock unlocked resetpw unBindMfa mfa-unbind";

// Needs at least two words, which BareBody checks before calling. The words " Ann ", "p1" and " "
// give name "Ann" and profileId "p1" with no email key. The record holds no mail key, so the
// resulting sendemail is false.
json CreateForm(const std::vector<std::string>& args) {
  json record = {{"name", base::TrimSpace(args[0])}, {"profileId", base::TrimSpace(args[1])}};
  if (args.size() > 2) {
    std::string email = base::TrimSpace(args[2]);
    if (!email.empty()) record["email"] = email;
  }
  return UserDataJsonBody(record, true);
}

// The body of a word that is not a JSON object.
json BareBody(const std::string& verb, const std::vector<std::string>& args) {
  // A create with a single word matches none of the lists below and ends in the throw.
  if (verb == "create" && args.size() >= 2) return CreateForm(args);
  const std::string id = base::TrimSpace(args[0]);
  if (InList(kViewVerbs, verb)) return {{"userId", id}, {"id", id}};
  if (InList(kDisableVerbs, verb)) return UserDataJsonBody({{"id", id}, {"isusing", "false"}}, false);
  if (InList(kCheckedVerbs, verb)) return {{"userId", id}, {"id", id}, {"checkedid", id}};
  throw Error(fmt::format("vellora {} user expects an encoded JSON body", verb));
}

}  // namespace

bool Truthy(const json& value) {
  if (value.is_boolean()) return value.get<bool>();
  if (value.is_number_integer()) return value.get<int64_t>() != 0;
  if (value.is_number_float()) return value.get<double>() != 0;
  if (!value.is_string()) return false;
  const std::string text = base::ToLower(base::TrimSpace(value.get<std::string>()));
  return text == "1" || text == "y" || text == "yes" || text == "true";
}

json UserDataJsonBody(const json& object, bool with_mail_flag) {
  json record = object;
  bool flag = false;
  if (with_mail_flag) {
    // One truthy key is enough, and a false one does not stop the search:
    // {"sendemail":false,"isSendEmail":1} gives true.
    for (const char* key : {"sendemail", "sendEmail", "isSendEmail"}) {
      auto it = record.find(key);
      if (it != record.end() && Truthy(*it)) {
        flag = true;
        break;
      }
    }
  }
  // These keys can be erased only after the loop has read them. The record is a copy, so the
  // caller's object keeps them.
  record.erase("sendemail");
  record.erase("sendEmail");
  json body = {{"dataJson", jsonx::MarshalRequest(record)}};
  if (with_mail_flag) body["sendemail"] = flag;
  return body;
}

json NormalizeUserSaveBody(const json& object, bool with_mail_flag) {
  // Such an object counts as already wrapped, and wrapping it again would nest one record text
  // inside another. No sendemail is added to it, even when with_mail_flag is set.
  if (object.contains("dataJson")) return object;
  return UserDataJsonBody(object, with_mail_flag);
}

namespace {

// True when `object`, or the record its "dataJson" text holds, carries a user id.
bool NamesUser(const json& object) {
  for (const char* key : {"id", "userId"}) {
    auto it = object.find(key);
    if (it != object.end() && jsonx::IsIdValue(*it)) return true;
  }
  auto data = object.find("dataJson");
  if (data == object.end() || !data->is_string()) return false;
  try {
    const json record = jsonx::Parse(data->get_ref<const std::string&>());
    return record.is_object() && NamesUser(record);
  } catch (const Error&) {
    // Text that does not parse names no user, so the caller reports the missing id instead of a
    // parse error.
    return false;
  }
}

}  // namespace

json NormalizeUserRequestBody(const std::string& verb, const json& object) {
  if (verb == "save" || verb == "create") return NormalizeUserSaveBody(object, true);
  if (verb == "update" || verb == "editSave") return NormalizeUserSaveBody(object, false);
  if (InList(kDisableVerbs, verb)) {
    // Without an id the service would be asked to change no one, and the command would report
    // a success that did nothing.
    if (!NamesUser(object)) {
      throw Error(fmt::format("vellora {} user: the JSON body names no user (give \"id\")", verb));
    }
    json record = object;
    // Overwrites an isusing given by the caller, so {"id":"u1","isusing":"true"} still goes out as
    // a disable. The value is the text "false", matching the bare-id body.
    record["isusing"] = "false";
    return UserDataJsonBody(record, false);
  }
  return object;
}

json UserRequestBody(const std::string& verb, const std::vector<std::string>& args, const std::string& cwd) {
  if (args.empty() || base::TrimSpace(args[0]).empty()) {
    if (InList(kEmptyBodyVerbs, verb)) return json::object();
    throw Error(fmt::format("vellora {} user <projectPath> <encodedJson-or-userId>", verb));
  }
  const std::string label = fmt::format("vellora {} user", verb);
  // A word naming a file is never taken as a user id: its reading failure is the answer.
  if (base::TrimSpace(args[0]).starts_with("@")) {
    return NormalizeUserRequestBody(verb, jsonx::ParseEncodedObject(args[0], label, cwd));
  }
  json object;
  try {
    object = jsonx::ParseEncodedObject(args[0], label, cwd);
  } catch (const Error&) {
    // A plain id such as u1 arrives here because it is not a JSON object. The whole list is passed
    // on, since create takes name, profileId and email from separate words; the JSON route reads
    // only the first.
    return BareBody(verb, args);
  }
  return NormalizeUserRequestBody(verb, object);
}

void HandleUser(const cli::Invocation& inv) {
  const Endpoint* row = FindEndpoint("user", inv.verb);
  if (row == nullptr) cli::UnsupportedAction("user", inv.verb);
  const std::string project = ProjectPath(inv.rest, inv.cwd);
  std::vector<std::string> words;
  // With the path removed, index 0 is the body, id or name. If only a path was given the list
  // stays empty, and UserRequestBody decides whether the verb allows that.
  if (inv.rest.size() > 1) words.assign(inv.rest.begin() + 1, inv.rest.end());
  const json body = UserRequestBody(inv.verb, words, inv.cwd);
  config::Config cfg = config::Load(TypedProjectPath(inv.rest, inv.cwd));
  PostClass(inv.out, project, cfg, row->base, row->path, body);
}

}  // namespace vellora::modules
