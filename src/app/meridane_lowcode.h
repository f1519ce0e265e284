// Low-code shortcuts of meridane projects whose selected provider is not vador: the meridane UI
// API has no maintained interface for them, so they are refused.
#pragma once

#include "cli/invocation.h"

namespace vellora::app {

// Always throws vellora::Error naming the verb `inv.verb` and the resource of the object word
// `inv.target`, and pointing to the VADOR provider. Sends no request and writes nothing.
[[noreturn]] void HandleLowCode(const cli::Invocation& inv);

}  // namespace vellora::app
