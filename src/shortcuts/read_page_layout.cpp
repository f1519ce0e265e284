// The page-layout reads: the plain list and detail forms, and the reads of one layout kind.
#include <fmt/format.h>

#include "base/unicode.h"
#include "base/url.h"
#include "cli/invocation.h"
#include "shortcuts/read.h"
#include "shortcuts/read_support.h"
#include "shortcuts/shortcuts.h"

namespace vellora::shortcuts {
namespace {

constexpr std::string_view kLayouts = "/metadata/v1/layouts";

// "/metadata/v1/layouts/<layout>?object=<object>"; throws `usage` for a layout that cannot be a
// path segment.
std::string LayoutOfObject(const std::string& object, const std::string& layout, const std::string& usage) {
  return ShortcutObjectQuery(fmt::format("{}/{}", kLayouts, base::IdSegment(layout, usage)), object);
}

// The read of the layout kind `kind` (normalised); `args` are those after the kind word.
void HandlePageLayoutKindReadShortcut(const ShortcutCall& call, metadata::Client& c, const std::string& verb,
                                      const std::string& kind, const ReadArgs& args) {
  bool object_and_layout = args.size() >= 2 && !args[0].empty() && !args[1].empty();
  if (kind == "dynamic" && cli::InList("get getList", verb)) {
    std::string usage =
        fmt::format("vellora {} pagelayout <projectPath> dynamic <layout-id-apiName-or-name>", verb);
    if (!args.FirstSet()) ShortcutReadUsage(usage);
    return ShortcutGet(call, c,
                       std::string(kLayouts) + "/" + base::IdSegment(args[0], usage) + "?view=dynamic");
  }
  if (cli::InList("row hover dynamic", kind)) {
    std::string usage = fmt::format(
        "vellora {} pagelayout <projectPath> {} <object-id-apiName-or-prefix> <layout-id-apiName-or-name>",
        verb, kind);
    if (!object_and_layout) ShortcutReadUsage(usage);
    return ShortcutGet(call, c, LayoutOfObject(args[0], args[1], usage) + "&view=" + base::QueryEscape(kind));
  }
  if (kind == "mobile") {
    std::string usage = fmt::format(
        "vellora {} pagelayout <projectPath> mobile <object-id-apiName-or-prefix> "
        "<layout-id-apiName-or-name>",
        verb);
    if (!object_and_layout) ShortcutReadUsage(usage);
    return ShortcutGet(call, c, LayoutOfObject(args[0], args[1], usage) + "&type=mobile");
  }
  ShortcutReadUsage(
      fmt::format("vellora {} pagelayout <projectPath> {} does not support read shortcuts", verb, kind));
}

}  // namespace

void HandlePageLayoutReadShortcut(const ShortcutCall& call) {
  metadata::Client c = ShortcutReadClient(call);
  std::string verb = base::TrimSpace(call.verb);
  ReadArgs args(call.rest);
  // Only the first argument may name a kind; an object whose name is a kind word cannot be read here.
  if (!args.empty()) {
    if (std::string kind = NormalizePageLayoutKind(args[0]); !kind.empty()) {
      return HandlePageLayoutKindReadShortcut(call, c, verb, kind, args.From(1));
    }
  }
  if (cli::InList("detail editInfo", verb)) {
    bool fits = (args.size() == 2 || args.size() == 3) && !args[0].empty() && !args[1].empty();
    std::string usage = fmt::format(
        "vellora {} pagelayout <projectPath> <object-id-apiName-or-prefix> <layout-id-apiName-or-name> "
        "[type]",
        verb);
    if (!fits) ShortcutReadUsage(usage);
    std::string path = LayoutOfObject(args[0], args[1], usage);
    if (args.size() == 3 && !args[2].empty()) path += "&type=" + base::QueryEscape(args[2]);
    return ShortcutGet(call, c, path);
  }
  if (!args.One()) {
    ShortcutReadUsage(fmt::format("vellora {} pagelayout <projectPath> <object-id-apiName-or-prefix>", verb));
  }
  ShortcutGet(call, c, ShortcutObjectQuery(kLayouts, args[0]));
}

}  // namespace vellora::shortcuts
