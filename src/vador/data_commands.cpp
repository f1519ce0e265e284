#include "vador/data_commands.h"

#include <fmt/format.h>

#include "base/error.h"

namespace vellora::vador {
namespace {

// Stand-in until the shared Unicode helpers land: ASCII white space and ASCII case folding.
std::string_view TrimSpace(std::string_view s) {
  constexpr std::string_view kSpace = " \t\n\v\f\r";
  size_t b = s.find_first_not_of(kSpace);
  if (b == std::string_view::npos) return {};
  size_t e = s.find_last_not_of(kSpace);
  return s.substr(b, e - b + 1);
}

bool EqualFold(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i] >= 'A' && a[i] <= 'Z' ? static_cast<char>(a[i] + 32) : a[i];
    char y = b[i] >= 'A' && b[i] <= 'Z' ? static_cast<char>(b[i] + 32) : b[i];
    if (x != y) return false;
  }
  return true;
}

}  // namespace

bool IsDataIndexDomain(std::string_view word) { return EqualFold(TrimSpace(word), "dataIndex"); }

bool IsDataBulkDomain(std::string_view word) { return EqualFold(TrimSpace(word), "dataBulk"); }

// The data commands are not part of this build yet: every action is refused rather than
// reported as done.
void HandleDataIndexDomain(const std::string& action, const std::vector<std::string>&, std::ostream&,
                           const std::string&) {
  throw Error(fmt::format("unsupported command: vellora {} dataIndex", action));
}

void HandleDataBulkDomain(const std::string& action, const std::vector<std::string>&, std::ostream&,
                          const std::string&) {
  throw Error(fmt::format("unsupported command: vellora {} dataBulk", action));
}

}  // namespace vellora::vador
