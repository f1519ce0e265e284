/*
 * Trims texts and drops blanks and repeats, keeping first-appearance order: {" a", "b", "a", ""}
 * becomes {"a", "b"}.
 */
#include "metadata/values.h"

#include <algorithm>

#include "base/unicode.h"
#include "shortcuts/plan.h"

namespace vellora::shortcuts {

std::vector<std::string> UniqueStrings(const std::vector<std::string>& texts) {
  std::vector<std::string> kept;
  for (const std::string& text : texts) {
    std::string trimmed = base::TrimSpace(text);
    if (trimmed.empty() || std::find(kept.begin(), kept.end(), trimmed) != kept.end()) continue;
    kept.push_back(std::move(trimmed));
  }
  return kept;
}

}  // namespace vellora::shortcuts
