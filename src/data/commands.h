// The dataIndex and dataBulk data commands: vellora <action> dataIndex|dataBulk [projectPath] ...
#pragma once

#include <string_view>

#include "cli/invocation.h"

namespace vellora::data {

// True when `word`, trimmed, equals "dataIndex" ignoring case.
bool IsDataIndexDomain(std::string_view word);

// True when `word`, trimmed, equals "dataBulk" ignoring case.
bool IsDataBulkDomain(std::string_view word);

// Run the dataIndex or dataBulk action `inv.verb`; `inv.target` is the Domain word as typed and
// `inv.rest` the words after it. Print on `inv.out`; throw vellora::Error on failure.
void HandleDataIndexDomain(const cli::Invocation& inv);
void HandleDataBulkDomain(const cli::Invocation& inv);

}  // namespace vellora::data
