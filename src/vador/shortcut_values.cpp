/*
 * Helpers that read loosely typed shortcut input: trimmed lists without duplicates, and text or
 * truth values found under alternative keys.
 */
#include <algorithm>

#include "base/gotext.h"
#include "base/unicode.h"
#include "vador/shortcut_plan.h"
#include "vador/values.h"

namespace vellora::vador {

std::vector<std::string> uniqueStrings(const std::vector<std::string>& texts) {
  std::vector<std::string> kept;
  for (const std::string& text : texts) {
    std::string trimmed = base::TrimSpace(text);
    // Duplicates are compared after trimming and the first one keeps its place: {" b", "a", "b",
    // ""} gives {"b", "a"}.
    if (trimmed.empty() || std::find(kept.begin(), kept.end(), trimmed) != kept.end()) continue;
    kept.push_back(std::move(trimmed));
  }
  return kept;
}

std::string firstShortcutValue(const nlohmann::json& spec, const std::vector<std::string>& keys) {
  if (!spec.is_object()) return "";
  for (const std::string& key : keys) {
    auto it = spec.find(key);
    if (it == spec.end() || it->is_null()) continue;
    std::string text = base::TrimSpace(base::FormatValueV(*it, base::IntegerForm::kExact));
    // A blank value does not end the search, so a later key can still supply the text.
    if (!text.empty() && text != "<nil>") return text;
  }
  return "";
}

bool shortcutBool(const nlohmann::json& spec, const std::vector<std::string>& keys) {
  if (!spec.is_object()) return false;
  // One true key suffices; a false one does not stop the search.
  for (const std::string& key : keys) {
    auto it = spec.find(key);
    // Unlike boolValue, a number is no truth value here: the number 1 is false.
    if (it != spec.end() && !it->is_number() && boolValue(*it)) return true;
  }
  return false;
}

}  // namespace vellora::vador
