// The dataIndex and dataBulk data commands: vellora <action> dataIndex|dataBulk [projectPath] ...
#pragma once

#include <string_view>

#include "command/invocation.h"

namespace vellora::vador {

// True when `word`, trimmed, equals "dataIndex" ignoring case.
bool IsDataIndexDomain(std::string_view word);

// True when `word`, trimmed, equals "dataBulk" ignoring case.
bool IsDataBulkDomain(std::string_view word);

// Run the dataIndex or dataBulk action `inv.verb`; `inv.target` is the Domain word as typed and
// `inv.rest` the words after it. Print on `inv.out`; throw vellora::Error on failure.
void HandleDataIndexDomain(const command::Invocation& inv);
void HandleDataBulkDomain(const command::Invocation& inv);

}  // namespace vellora::vador
