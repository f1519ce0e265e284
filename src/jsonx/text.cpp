/*
 * Turns decoded JSON values into text under a TextRule and picks the first usable one from several
 * keys or texts. TextOf formats a scalar and Shape then trims it and reduces whatever the rule
 * counts as empty to "". The First functions can therefore test for an empty result alone.
 */
#include "jsonx/text.h"

#include <nlohmann/json.hpp>

#include "base/unicode.h"
#include "jsonx/member.h"

namespace vellora::jsonx {
namespace {

std::string Shape(std::string text, const TextRule& rule) {
  if (rule.trim) text = base::TrimSpace(text);
  // Blank text becomes "" even without `trim` when blankIsEmpty is set, rather than keeping its
  // spaces.
  return IsEmptyText(text, rule) ? "" : text;
}

}  // namespace

bool IsEmptyText(std::string_view text, const TextRule& rule) {
  if (text.empty()) return true;
  const std::string trimmed = base::TrimSpace(text);
  if ((rule.trim || rule.blankIsEmpty) && trimmed.empty()) return true;
  // Without `trim` the match is exact, so " <nil> " with its spaces is not empty.
  return rule.nilIsEmpty && (rule.trim ? std::string_view(trimmed) : text) == base::kNilText;
}

std::string TextOf(const nlohmann::json& value, const TextRule& rule) {
  if (value.is_null() || value.is_discarded() || value.is_object() || value.is_array()) return "";
  if (rule.textsOnly && !value.is_string()) return "";
  return Shape(base::FormatValueV(value, rule.integers), rule);
}

std::string TextOf(const nlohmann::json& object, std::string_view key, const TextRule& rule) {
  return TextOf(Member(object, key), rule);
}

std::string FirstTextOf(const nlohmann::json& object, std::initializer_list<std::string_view> keys,
                        const TextRule& rule) {
  for (std::string_view key : keys) {
    std::string text = TextOf(object, key, rule);
    if (!text.empty()) return text;
  }
  return "";
}

const nlohmann::json* FirstMemberWithText(const nlohmann::json& object,
                                          std::initializer_list<std::string_view> keys,
                                          const TextRule& rule) {
  for (std::string_view key : keys) {
    const nlohmann::json& value = Member(object, key);
    // The text only decides the choice; the caller gets the unshaped value, and must keep `object`
    // alive and unchanged while using the pointer.
    if (!TextOf(value, rule).empty()) return &value;
  }
  return nullptr;
}

std::string FirstText(const std::vector<std::string>& texts, const TextRule& rule) {
  for (const std::string& text : texts) {
    std::string shaped = Shape(text, rule);
    if (!shaped.empty()) return shaped;
  }
  return "";
}

}  // namespace vellora::jsonx
