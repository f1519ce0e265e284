// The hand-over of a low-code shortcut: provider selection, the provider line, then the handler
// of the selected provider.
#pragma once

#include "cli/invocation.h"

namespace vellora::app {

// Runs the shortcut `inv.verb` on the object word `inv.target`. Resolves the provider for the
// project named by `inv.rest` (the words after the object word), prints "vellora low-code
// provider: <mode> (<reason>; safety=<level>)" on `inv.err`, then runs the shortcut through
// MetadataService (vador selected), refuses it (meridane project), or hands it to the module
// commands. Throws vellora::Error; the provider line stays printed when the shortcut then fails.
void RouteShortcutByProvider(const cli::Invocation& inv);

}  // namespace vellora::app
