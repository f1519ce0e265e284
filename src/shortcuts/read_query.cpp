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

// Reads resources whose requests need little shaping: a table entry supplies the path and list
// parameter of the direct queries, which go out as GET, while object views POST a JSON body. In
// both, detail verbs demand one selector and other verbs accept at most one filter. Direct-query
// filters are percent-decoded before the query text is built; object-view words go into the body
// as they are.
std::string DecodeShortcutFilter(std::string_view arg) {
  std::string trimmed = base::TrimSpace(arg);
  try {
    return base::QueryUnescape(trimmed);
  } catch (const Error&) {
    return trimmed;  // a malformed escape: the typed text goes out, encoded once
  }
}

void HandleDirectQueryReadShortcut(const ShortcutCall& call) {
  // Looked up before the client is made, so an unknown resource is reported ahead of any
  // configuration error.
  const DirectQueryShortcut* entry = FindDirectQueryShortcut(base::TrimSpace(call.objectWord));
  if (entry == nullptr) {
    throw Error(fmt::format("unsupported MetadataService query shortcut resource: {}", call.objectWord));
  }
  metadata::Client c = ShortcutReadClient(call);
  std::string verb = base::TrimSpace(call.verb);
  ReadArgs args(call.rest);
  std::string path(entry->path);
  if (cli::InList("detail editInfo validDelete", verb)) {
    std::string usage = fmt::format("vellora {} {} <projectPath> <selector>", verb, call.objectWord);
    if (!args.One()) ShortcutReadUsage(usage);
    return ShortcutGet(call, c, path + "/" + base::IdSegment(args[0], usage));
  }
  if (args.size() >= 2) {
    ShortcutReadUsage(fmt::format("vellora {} {} <projectPath> [filter-or-selector]", verb, call.objectWord));
  }
  if (args.One()) {
    // Decoding first keeps a filter that was typed already encoded from being encoded twice:
    // "a%20b" becomes "a b" here and is encoded once in the query.
    path += ShortcutQueryText({{std::string(entry->listParameter), DecodeShortcutFilter(call.rest[0])}});
  }
  ShortcutGet(call, c, path);
}

void HandleObjectViewReadShortcut(const ShortcutCall& call) {
  metadata::Client c = ShortcutReadClient(call);
  std::string verb = base::TrimSpace(call.verb);
  ReadArgs args(call.rest);
  // Starts as an empty object, not null, so a query without arguments still posts {}.
  nlohmann::json body = nlohmann::json::object();
  std::string path;
  if (cli::InList("detail editInfo", verb)) {
    if (!args.One()) ShortcutReadUsage(fmt::format("vellora {} view <projectPath> <view-id>", verb));
    body["id"] = args[0];
    path = "/metadata/v1/object-views:detail";
  } else {
    if (args.size() >= 2) {
      ShortcutReadUsage(
          fmt::format("vellora {} view <projectPath> [object-id-apiName-or-json-filter]", verb));
    }
    if (args.One() && LooksLikeShortcutJSONArg(args[0])) {
      // The document replaces the whole body, and ReadShortcutSpec ensures that it is an object.
      body = ReadShortcutSpec(args[0], fmt::format("vellora {} view", verb), call.cwd);
    } else if (args.One()) {
      body["objectId"] = args[0];
    }
    path = "/metadata/v1/object-views:query";
  }
  c.WriteJSON(call.out, "POST", path, &body);
}

}  // namespace vellora::shortcuts
