/*
 * Finds the text that says an access token was rejected, in JSON whose shape is not known
 * beforehand. RejectionText judges a single string, and AccessTokenErrorMessage walks a value down
 * to its strings and returns the first match. Both RejectionInAnswer overloads start that walk
 * only from the top-level message members and pass the match through secrets::Message.
 * AccessTokenErrorMessage returns its match without that step, so its callers must see to it
 * before showing the text.
 */
#include <array>
#include <nlohmann/json.hpp>
#include <optional>
#include <string_view>

#include "base/unicode.h"
#include "config/credentials.h"
#include "config/renewal.h"
#include "jsonx/document.h"
#include "jsonx/text.h"
#include "secrets/secrets.h"

namespace vellora::config {
namespace {

// Answers are searched no deeper than this below the value passed in at depth 0.
constexpr int kMaxDepth = 6;

// The members where services put their message, searched before all others.
constexpr std::array<std::string_view, 7> kMessageKeys = {"error",     "returnInfo", "message",   "msg",
                                                          "returnMsg", "code",       "returnCode"};

// Compared as written.
constexpr std::array<std::string_view, 5> kChineseMarks = {"accessToken无效", "token无效", "令牌无效",
                                                           "登录过期", "认证失败"};

// Compared with the lower-cased text.
constexpr std::array<std::string_view, 7> kEnglishMarks = {"invalid_token",
                                                           "expired_token",
                                                           "token expired",
                                                           "access token has expired",
                                                           "access token validation failed",
                                                           "accesstoken invalid",
                                                           "invalid accesstoken"};

// Returns the whole trimmed text rather than the mark, so the service's own wording survives. The
// lower-cased copy serves only for matching: " Token Expired at noon " gives "Token Expired at
// noon".
std::string RejectionText(const std::string& raw) {
  std::string text = base::TrimSpace(raw);
  if (jsonx::IsEmptyText(text)) return "";
  for (std::string_view mark : kChineseMarks) {
    if (text.find(mark) != std::string::npos) return text;
  }
  std::string lower = base::ToLower(text);
  for (std::string_view mark : kEnglishMarks) {
    if (lower.find(mark) != std::string::npos) return text;
  }
  return "";
}

}  // namespace

std::string AccessTokenErrorMessage(const nlohmann::json& value, int depth) {
  // A string at depth 6 is still judged, but what an object or list at depth 6 holds is not, which
  // bounds the recursion on deeply nested input.
  if (depth > kMaxDepth) return "";
  if (value.is_string()) return RejectionText(value.get<std::string>());
  if (value.is_array()) {
    for (const auto& element : value) {
      std::string found = AccessTokenErrorMessage(element, depth + 1);
      if (!found.empty()) return found;
    }
    return "";
  }
  // Numbers, booleans and null hold no text to match, so a numeric code of 401 is no rejection by
  // itself.
  if (!value.is_object()) return "";
  for (std::string_view key : kMessageKeys) {
    auto it = value.find(key);
    if (it == value.end()) continue;
    std::string found = AccessTokenErrorMessage(*it, depth + 1);
    if (!found.empty()) return found;
  }
  // Reached only when no message member matched. Those members are visited again here, with the
  // same empty result.
  for (const auto& [key, member] : value.items()) {  // ascending key order
    std::string found = AccessTokenErrorMessage(member, depth + 1);
    if (!found.empty()) return found;
  }
  return "";
}

// The answer's text reaches messages, so it is shown as server text is.
std::string RejectionInAnswer(const nlohmann::json& answer) {
  // {"record": {"note": "token expired"}} gives "", because record is not a message member; a list
  // at the top gives "" too.
  if (!answer.is_object()) return "";
  for (std::string_view key : kMessageKeys) {
    auto it = answer.find(key);
    if (it == answer.end()) continue;
    // Starts at 1 because the answer itself stands at depth 0, so the limit falls where a search
    // of the whole answer would put it.
    std::string found = AccessTokenErrorMessage(*it, 1);
    if (!found.empty()) return secrets::Message(found);
  }
  return "";
}

std::string RejectionInAnswer(const jsonx::Document& answer) {
  const jsonx::Document::Value root = answer.Root();
  if (answer.KindOf(root) != jsonx::Document::Kind::kObject) return "";
  for (std::string_view key : kMessageKeys) {
    std::optional<jsonx::Document::Value> member = answer.Find(root, key);
    if (!member) continue;
    // Only the message members that are present are converted to JSON, not the whole answer.
    std::string found = AccessTokenErrorMessage(answer.ToJson(*member), 1);
    if (!found.empty()) return secrets::Message(found);
  }
  return "";
}

}  // namespace vellora::config
