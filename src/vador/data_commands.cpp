#include "vador/data_commands.h"

#include <fmt/format.h>

#include "base/error.h"
#include "base/unicode.h"

namespace vellora::vador {
bool IsDataIndexDomain(std::string_view word) { return base::EqualFold(base::TrimSpace(word), "dataIndex"); }

bool IsDataBulkDomain(std::string_view word) { return base::EqualFold(base::TrimSpace(word), "dataBulk"); }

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
