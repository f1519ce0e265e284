// Renewing a rejected access token, the same way for every family of requests (module commands,
// online scans, MetadataService requests, publish validation): one search for the rejection, at
// most one renewal, exactly one retry after it, and the cache entry dropped when the retry's
// answer rejects the renewed token too (a failed retry stands as it failed). What each family says when something goes wrong stays its own: its hooks word it.
//
// Where the rejection is looked for: a failed request (an error, an answer outside 2xx) is
// searched whole; a successful answer only in its top-level status and message members, so that
// a save whose echoed record mentions an expired token is not sent twice. A token the user gave
// through the environment is never refreshed.
#pragma once

#include <functional>
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <string_view>

#include "base/error.h"
#include "config/config.h"
#include "jsonx/document.h"
#include "secrets/secrets.h"

namespace vellora::config {

// The rejection text of a failed request's error text, searched whole (AccessTokenErrorMessage
// of the text), or "".
std::string RejectionInFailure(std::string_view text);

// The rejection text of a successful answer, looked for only in its top-level members error,
// returnInfo, message, msg, returnMsg, code and returnCode (and what they hold), as
// secrets::Message shows it, or "".
std::string RejectionInAnswer(const nlohmann::json& answer);
// The same search in an answer held as received.
std::string RejectionInAnswer(const jsonx::Document& answer);

// True when the environment variable `name` holds a token (not blank once trimmed).
bool TokenFromEnvironment(std::string_view name);

// One request that may meet a rejected token, and how its family handles each turn.
template <class Answer>
struct TokenRenewal {
  // The project whose cache entry is dropped when the renewed token is rejected too.
  std::string project;
  // The variable through which the user may give the token.
  std::string_view user_token_variable;
  // One attempt: `retry` is false for the first and true for the one after a renewal. Fills
  // `answer` or throws Error.
  std::function<void(bool retry, Answer& answer)> attempt;
  // The rejection text of an attempt's failure; empty means RejectionInFailure of its text.
  std::function<std::string(const Error& failure)> failure_rejection;
  // The rejection text of an answer an attempt returned (RejectionInAnswer for JSON answers).
  std::function<std::string(const Answer& answer)> answer_rejection;
  // The user's own token was rejected: may throw the family's error; when it returns, the failure
  // or the answer stands. Empty: it stands.
  std::function<void(const std::string& rejection)> user_token_rejected;
  // Renews the token for the retry; false when the family cannot (the failure or answer then
  // stands). `failure` is the failed attempt's error, nullptr for a rejection in an answer.
  // Throws the family's error when the renewal fails.
  std::function<bool(const std::string& rejection, const Error* failure)> renew;
  // The renewed token was rejected too (the cache entry is already dropped): throws the family's
  // error. Empty: the retry's answer stands.
  std::function<void(const std::string& rejection)> still_rejected;
};

// RefreshAccessToken(project) after a rejection by `who` ("the target service"); its failure
// becomes "Vellora accessToken was rejected by <who> (<rejection>), and refresh through
// /api/cauth/token failed: <its message>", with it as the cause.
Config RefreshRejectedToken(const std::string& project, std::string_view who, const std::string& rejection);

// Drops `project`'s cache entry, failures ignored: the rejection is what the user must see, and a
// cache entry that stays is renewed next time.
void DropCacheEntryQuietly(const std::string& project);

// Runs `r.attempt` and, after a rejection, renews once and runs it once more. A failed retry is
// the result as it stands; a retry after a rejection in an answer is searched again.
template <class Answer>
void RunWithTokenRenewal(const TokenRenewal<Answer>& r, Answer& answer) {
  std::string found;
  try {
    r.attempt(false, answer);
  } catch (const Error& e) {
    found = r.failure_rejection ? r.failure_rejection(e) : RejectionInFailure(e.what());
    if (found.empty()) throw;
    if (TokenFromEnvironment(r.user_token_variable)) {
      if (r.user_token_rejected) r.user_token_rejected(found);
      throw;
    }
    if (!r.renew(found, &e)) throw;
    answer = Answer();
    r.attempt(true, answer);
    return;
  }
  found = r.answer_rejection(answer);
  if (found.empty()) return;
  if (TokenFromEnvironment(r.user_token_variable)) {
    if (r.user_token_rejected) r.user_token_rejected(found);
    return;
  }
  if (!r.renew(found, nullptr)) return;
  answer = Answer();
  r.attempt(true, answer);
  const std::string again = r.answer_rejection(answer);
  if (again.empty()) return;
  DropCacheEntryQuietly(r.project);
  if (r.still_rejected) r.still_rejected(again);
}

}  // namespace vellora::config
