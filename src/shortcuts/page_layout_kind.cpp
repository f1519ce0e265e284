/*
 * Reduces the accepted spellings of a page-layout kind to one name per kind. A constant table
 * holds the pairs, and the lookup goes through a hash index built from it, so a new spelling needs
 * only a new row and a matching array size.
 */
#include <array>
#include <unordered_map>
#include <utility>

#include "base/unicode.h"
#include "shortcuts/shortcuts.h"

namespace vellora::shortcuts {
namespace {

// Word -> page-layout kind. Letter case counts: "Mobile" and "row-layout" are no kind.
constexpr std::array<std::pair<std::string_view, std::string_view>, 28> kPageLayoutKinds = {{
    {"pc", "pc"},
    {"desktop", "pc"},
    {"row", "row"},
    {"line", "row"},
    {"multi", "row"},
    {"rowLayout", "row"},
    {"lineLayout", "row"},
    {"multiLayout", "row"},
    {"multi-layout", "row"},
    {"hover", "hover"},
    {"mini", "hover"},
    {"hoverLayout", "hover"},
    {"miniLayout", "hover"},
    {"mini-layout", "hover"},
    {"mobile", "mobile"},
    {"mobileLayout", "mobile"},
    {"mobile-layout", "mobile"},
    {"dynamic", "dynamic"},
    {"dynamicLayout", "dynamic"},
    {"dynamic-layout", "dynamic"},
    {"dynamicAction", "dynamic-action"},
    {"dynamic-action", "dynamic-action"},
    {"main-condition", "dynamic-main-condition"},
    {"dynamicMainCondition", "dynamic-main-condition"},
    {"dynamic-main-condition", "dynamic-main-condition"},
    {"second-condition", "dynamic-second-condition"},
    {"dynamicSecondCondition", "dynamic-second-condition"},
    {"dynamic-second-condition", "dynamic-second-condition"},
}};

}  // namespace

std::string NormalizePageLayoutKind(std::string_view word) {
  // Built once, on the first call, and only read afterwards. Its views point at string literals,
  // so they stay valid for the whole run.
  static const std::unordered_map<std::string_view, std::string_view> kIndex(kPageLayoutKinds.begin(),
                                                                             kPageLayoutKinds.end());
  // Only surrounding space is forgiven: ` mini-layout ` gives hover, while `Mini-Layout` gives the
  // empty string, which no row uses as a kind and so can only mean an unknown word.
  auto it = kIndex.find(base::TrimSpace(word));
  return it == kIndex.end() ? std::string() : std::string(it->second);
}

}  // namespace vellora::shortcuts
