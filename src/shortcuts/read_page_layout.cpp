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

// "/metadata/v1/layouts/<layout>?object=<object>".
std::string LayoutOfObject(const std::string& object, const std::string& layout) {
  return shortcutObjectQuery(std::string(kLayouts) + "/" + base::PathEscape(layout), object);
}

// The read of the layout kind `kind` (normalised); `args` are those after the kind word.
void handlePageLayoutKindReadShortcut(const Call& call, metadata::Client& c, const std::string& verb,
                                      const std::string& kind, const ReadArgs& args) {
  bool object_and_layout = args.size() >= 2 && !args[0].empty() && !args[1].empty();
  if (kind == "dynamic" && cli::InList("get getList", verb)) {
    if (!args.FirstSet()) {
      shortcutReadUsage(
          fmt::format("vellora {} pagelayout <projectPath> dynamic <layout-id-apiName-or-name>", verb));
    }
    return shortcutGet(call, c, std::string(kLayouts) + "/" + base::PathEscape(args[0]) + "?view=dynamic");
  }
  if (cli::InList("row hover dynamic", kind)) {
    if (!object_and_layout) {
      shortcutReadUsage(fmt::format(
          "vellora {} pagelayout <projectPath> {} <object-id-apiName-or-prefix> <layout-id-apiName-or-name>",
          verb, kind));
    }
    return shortcutGet(call, c, LayoutOfObject(args[0], args[1]) + "&view=" + base::QueryEscape(kind));
  }
  if (kind == "mobile") {
    if (!object_and_layout) {
      shortcutReadUsage(
          fmt::format("vellora {} pagelayout <projectPath> mobile <object-id-apiName-or-prefix> "
                      "<layout-id-apiName-or-name>",
                      verb));
    }
    return shortcutGet(call, c, LayoutOfObject(args[0], args[1]) + "&type=mobile");
  }
  shortcutReadUsage(
      fmt::format("vellora {} pagelayout <projectPath> {} does not support read shortcuts", verb, kind));
}

}  // namespace

void handlePageLayoutReadShortcut(const Call& call) {
  metadata::Client c = shortcutReadClient(call);
  std::string verb = base::TrimSpace(call.verb);
  ReadArgs args(call.rest);
  // Only the first argument may name a kind; an object whose name is a kind word cannot be read here.
  if (!args.empty()) {
    if (std::string kind = normalizePageLayoutKind(args[0]); !kind.empty()) {
      return handlePageLayoutKindReadShortcut(call, c, verb, kind, args.From(1));
    }
  }
  if (cli::InList("detail editInfo", verb)) {
    bool fits = (args.size() == 2 || args.size() == 3) && !args[0].empty() && !args[1].empty();
    if (!fits) {
      shortcutReadUsage(
          fmt::format("vellora {} pagelayout <projectPath> <object-id-apiName-or-prefix> "
                      "<layout-id-apiName-or-name> [type]",
                      verb));
    }
    std::string path = LayoutOfObject(args[0], args[1]);
    if (args.size() == 3 && !args[2].empty()) path += "&type=" + base::QueryEscape(args[2]);
    return shortcutGet(call, c, path);
  }
  if (!args.One()) {
    shortcutReadUsage(fmt::format("vellora {} pagelayout <projectPath> <object-id-apiName-or-prefix>", verb));
  }
  shortcutGet(call, c, shortcutObjectQuery(kLayouts, args[0]));
}

}  // namespace vellora::shortcuts
