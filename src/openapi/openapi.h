// The business-data commands on standard CRM and custom objects: vellora <verb> openapi ...
#pragma once

#include "command/invocation.h"

namespace vellora::openapi {

// Runs the business-data verb `inv.verb`; `inv.rest` are the words after "openapi" (the project
// path first). Prints the result on `inv.out`. Throws vellora::Error; the verb "doc" is refused
// with a pointer to the offline documentation.
void Handle(const command::Invocation& inv);

}  // namespace vellora::openapi
