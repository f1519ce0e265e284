// The platform module commands: every command of a verb and a module word that no other part of
// the tool claims.
#pragma once

#include <string_view>

#include "cli/invocation.h"

namespace vellora::app {

// Runs `inv.verb` on the module word `inv.target` (`inv.rest` are the words after the module
// word, the project path first). Module word aliases are applied first (exact comparison; the
// verb is never changed), then the module's own handler, a report row or a row of the endpoint
// table serves the pair. Prints the result on `inv.out`. Throws vellora::Error, having printed
// nothing: "unsupported command: vellora <verb> <module>" for a pair nothing serves (module word
// after aliasing), or the handler's or the request's failure.
void HandleModuleCommand(const cli::Invocation& inv);

// True when a handler row or a table row takes `verb` on the module word `module` (aliases
// applied), so that HandleModuleCommand would not answer "unsupported command". Nothing is run.
bool ServesModuleCommand(std::string_view verb, std::string_view module);

}  // namespace vellora::app
