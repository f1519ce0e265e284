#include "vador/data_commands.h"

#include "base/unicode.h"

namespace vellora::vador {
bool IsDataIndexDomain(std::string_view word) { return base::EqualFold(base::TrimSpace(word), "dataIndex"); }

bool IsDataBulkDomain(std::string_view word) { return base::EqualFold(base::TrimSpace(word), "dataBulk"); }

// The data commands are not part of this build yet: every action is refused rather than
// reported as done. The refusal names the Domain as spelt here, whatever the spelling typed.
void HandleDataIndexDomain(const command::Invocation& inv) { command::Unsupported(inv.verb, "dataIndex"); }

void HandleDataBulkDomain(const command::Invocation& inv) { command::Unsupported(inv.verb, "dataBulk"); }

}  // namespace vellora::vador
