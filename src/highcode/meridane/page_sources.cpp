// The checks that page and component sources pass before they are sent: the main application
// compiles them as server code, so raw JSP, nested components and definitions or imports inside
// vl blocks are refused here rather than left to fail (or run) there.
#include <fmt/format.h>

#include <regex>
#include <string>

#include "base/error.h"
#include "base/gotext.h"
#include "base/unicode.h"
#include "highcode/meridane/pages.h"

namespace vellora::highcode {
namespace {

// The source without any white space, lower-cased: how the compiler's tokens are searched.
std::string Squeezed(std::string_view source) {
  std::string out;
  for (const std::string& field : base::Fields(source)) out += field;
  return base::ToLower(out);
}

// Throws "<prefix> <token quoted>" for the first definition or import in a vl block of `t`.
void CheckVLBlocks(const std::string& t, std::string_view kind) {
  static const std::regex kForbidden(R"(<vl!?>[^<]*(@|com\.kestrune\.|com\.vellora\.|org\.apache\.cayenne))");
  std::smatch match;
  if (std::regex_search(t, match, kForbidden)) {
    throw Error(fmt::format("meridane {} vl block contains forbidden definition/import token {}", kind,
                            base::Quote(match[1].str())));
  }
}

}  // namespace

void ValidateMeridaneVisualPage(std::string_view source) {
  std::string s = base::TrimSpace(source);
  size_t close = s.find("/>");
  if (close == std::string::npos ||
      base::ToLower(s.substr(0, close + 2)).find("<vl:page") == std::string::npos) {
    throw Error("meridane visualPage must start with a self-closing <vl:page ... /> declaration");
  }
  std::string t = Squeezed(s);
  for (std::string_view token : {"<%", "<jsp:"}) {
    if (t.find(token) != std::string::npos) {
      throw Error(fmt::format("meridane visualPage contains forbidden raw JSP token {}", base::Quote(token)));
    }
  }
  CheckVLBlocks(t, "visualPage");
}

void ValidateMeridaneComponent(std::string_view source) {
  constexpr std::string_view kOpen = "<vl:component>";
  constexpr std::string_view kClose = "</vl:component>";
  std::string t = Squeezed(source);
  if (!t.starts_with(kOpen) || !t.ends_with(kClose)) {
    throw Error("meridane customComponent must start with <vl:component> and end with </vl:component>");
  }
  for (std::string_view token : {"<%", "<jsp:", "<component:", "</component"}) {
    if (t.find(token) != std::string::npos) {
      throw Error(fmt::format("meridane customComponent contains forbidden nested/raw JSP token {}",
                              base::Quote(token)));
    }
  }
  CheckVLBlocks(t, "customComponent");
}

}  // namespace vellora::highcode
