// The menu tabs of a solvane tenant through the setup service. update reads the tab first (its
// answer is ignored, its failure stops the command) and then saves the given object unchanged;
// the other verbs are rows of the module endpoint table.
#pragma once

#include "cli/invocation.h"

namespace vellora::modules {

// vellora <verb> menu <projectPath> ...: update <encodedMenuJSON> as above; other verbs with a
// `menu` endpoint row through the generic table call. Throws, before the settings are loaded:
// "vellora update menu <projectPath> <encodedMenuJSON>", the JSON read error,
// "vellora update menu requires id, tabid, or tabId", "unsupported menu action: <verb>".
void HandleMenu(const cli::Invocation& inv);

}  // namespace vellora::modules
