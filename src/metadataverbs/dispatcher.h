// The MetadataService verbs of the command line (plan, apply, operations, drafts, scan ...).
#pragma once

#include <string_view>
#include <vector>

#include "cli/invocation.h"

namespace vellora::metadataverbs {

// Runs the MetadataService verb `inv.verb`. `inv.target` ("vador" or "metadata") only labels
// messages; `inv.rest`, the words after the target, are the arguments (an optional project path
// first). A plan verb followed directly by a domain word ("plan objects ...") reaches here as
// "plan vador objects ...": the domain word is then the first argument. Prints the service's
// answer on `inv.out`. Throws vellora::Error on failure.
void Handle(const cli::Invocation& inv);

// True when `verb` (compared exactly) is one that Handle serves; nothing is run.
bool KnowsVerb(std::string_view verb);

// The verbs whose requests may change the tenant, each word of their rows once, in table order.
std::vector<std::string_view> WriteVerbs();

}  // namespace vellora::metadataverbs
