#include "command/lowcode_shortcut.h"

#include <fmt/format.h>

#include "meridaneui/lowcode.h"
#include "modules/modules.h"
#include "provider/provider.h"
#include "vador/shortcut.h"

namespace vellora::command {

void handleLowCodeShortcut(const Invocation& inv) {
  provider::Selection selection = provider::ResolveForArgs(inv.rest, inv.cwd);
  inv.err << fmt::format("vellora low-code provider: {} ({}; safety={})\n", selection.selected_mode,
                         selection.reason, selection.safety_level);
  if (selection.selected_mode == "vador") {
    vador::HandleLowCodeShortcut(inv);
  } else if (selection.platform_mode == "meridane") {
    meridaneui::HandleLowCode(inv);
  } else {
    modules::Handle(inv);
  }
}

}  // namespace vellora::command
