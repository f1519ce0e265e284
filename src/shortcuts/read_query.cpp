// The direct-query reads of the resources without an adapter of their own, and the object-view
// reads, which POST their query.
#include <fmt/format.h>

#include <nlohmann/json.hpp>

#include "base/error.h"
#include "base/unicode.h"
#include "base/url.h"
#include "cli/invocation.h"
#include "shortcuts/plan.h"
#include "shortcuts/read.h"
#include "shortcuts/read_support.h"
#include "shortcuts/vocabulary.h"

namespace vellora::shortcuts {

std::string decodeShortcutFilter(std::string_view arg) {
  std::string trimmed = base::TrimSpace(arg);
  try {
    return base::QueryUnescape(trimmed);
  } catch (const Error&) {
    return trimmed;  // a malformed escape: the typed text goes out, encoded once
  }
}

void handleDirectQueryReadShortcut(const Call& call) {
  const DirectQueryShortcut* entry = findDirectQueryShortcut(base::TrimSpace(call.objectWord));
  if (entry == nullptr) {
    throw Error(fmt::format("unsupported MetadataService query shortcut resource: {}", call.objectWord));
  }
  metadata::Client c = shortcutReadClient(call);
  std::string verb = base::TrimSpace(call.verb);
  ReadArgs args(call.rest);
  std::string path(entry->path);
  if (cli::InList("detail editInfo validDelete", verb)) {
    std::string usage = fmt::format("vellora {} {} <projectPath> <selector>", verb, call.objectWord);
    if (!args.One()) shortcutReadUsage(usage);
    return shortcutGet(call, c, path + "/" + base::IdSegment(args[0], usage));
  }
  if (args.size() >= 2) {
    shortcutReadUsage(fmt::format("vellora {} {} <projectPath> [filter-or-selector]", verb, call.objectWord));
  }
  if (args.One()) {
    path += shortcutQueryText({{std::string(entry->listParameter), decodeShortcutFilter(call.rest[0])}});
  }
  shortcutGet(call, c, path);
}

void handleObjectViewReadShortcut(const Call& call) {
  metadata::Client c = shortcutReadClient(call);
  std::string verb = base::TrimSpace(call.verb);
  ReadArgs args(call.rest);
  nlohmann::json body = nlohmann::json::object();
  std::string path;
  if (cli::InList("detail editInfo", verb)) {
    if (!args.One()) shortcutReadUsage(fmt::format("vellora {} view <projectPath> <view-id>", verb));
    body["id"] = args[0];
    path = "/metadata/v1/object-views:detail";
  } else {
    if (args.size() >= 2) {
      shortcutReadUsage(
          fmt::format("vellora {} view <projectPath> [object-id-apiName-or-json-filter]", verb));
    }
    if (args.One() && looksLikeShortcutJSONArg(args[0])) {
      body = readShortcutSpec(args[0], fmt::format("vellora {} view", verb), call.cwd);
    } else if (args.One()) {
      body["objectId"] = args[0];
    }
    path = "/metadata/v1/object-views:query";
  }
  c.writeJSON(call.out, "POST", path, &body);
}

}  // namespace vellora::shortcuts
