#include "app/lowcode_shortcut.h"

#include <fmt/format.h>

#include "app/meridane_lowcode.h"
#include "app/modules_router.h"
#include "provider/provider.h"
#include "shortcuts/shortcuts.h"

namespace vellora::app {

void RouteShortcutByProvider(const cli::Invocation& inv) {
  provider::Selection selection = provider::ResolveForArgs(inv.rest, inv.cwd);
  inv.err << fmt::format("vellora low-code provider: {} ({}; safety={})\n", selection.selected_mode,
                         selection.reason, selection.safety_level);
  if (selection.selected_mode == "vador") {
    shortcuts::HandleLowCodeShortcut(inv);
  } else if (selection.platform_mode == "meridane") {
    app::HandleLowCode(inv);
  } else {
    HandleModuleCommand(inv);
  }
}

}  // namespace vellora::app
