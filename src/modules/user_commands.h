// User management of a solvane tenant. The verbs post to their rows of the endpoint table; the
// bodies are built here, before the configuration is loaded, and user records travel as compact
// JSON text under "dataJson". Answers are printed as compact JSON whatever their business result.
#pragma once

#include <nlohmann/json_fwd.hpp>
#include <string>
#include <vector>

#include "cli/invocation.h"

namespace vellora::modules {

// vellora <verb> user <projectPath> [body|userId|name profileId [email]]. Throws "unsupported
// user action: <verb>" for a verb without a row, the failure of UserRequestBody, then the
// configuration's or the request's failure.
void HandleUser(const cli::Invocation& inv);

// The body of `verb` from the words after the project path (`cwd` resolves "@file"). No word or a
// blank one: {} for the list verbs, else "vellora <verb> user <projectPath> <encodedJson-or-userId>".
// A JSON object: NormalizeUserRequestBody. A word beginning "@" that cannot be read or parsed
// fails with the reading error. Any other word: create's form (two or more words), a bare-id body,
// or "vellora <verb> user expects an encoded JSON body".
nlohmann::json UserRequestBody(const std::string& verb, const std::vector<std::string>& args,
                               const std::string& cwd);

// create/save: save wrapping with the mail flag; update/editSave: without it; delete, disable,
// deactivate: the object with "isusing" "false", wrapped without the mail flag, and an object that
// names no user (no "id" or "userId", there or in its "dataJson" record) is refused with
// "vellora <verb> user: the JSON body names no user (give "id")"; otherwise as given.
nlohmann::json NormalizeUserRequestBody(const std::string& verb, const nlohmann::json& object);

// An object holding "dataJson" unchanged; any other wrapped by UserDataJsonBody.
nlohmann::json NormalizeUserSaveBody(const nlohmann::json& object, bool with_mail_flag);

// {"dataJson": the object without sendemail/sendEmail as compact, key-sorted, HTML-escaped text},
// plus "sendemail": Truthy(sendemail) || Truthy(sendEmail) || Truthy(isSendEmail) when wanted.
nlohmann::json UserDataJsonBody(const nlohmann::json& object, bool with_mail_flag);

// True for a non-zero number, true, or a string that trimmed and lower-cased is "1", "y", "yes" or
// "true"; false for everything else (null, other strings, arrays, objects).
bool Truthy(const nlohmann::json& value);

}  // namespace vellora::modules
