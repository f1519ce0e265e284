// The module endpoint table: for a module word and a verb, the platform service ("setup" for the
// setup service, "api" for the API service) and the path a module command posts to. Paths are
// spelled exactly as the services name them, misspellings included ("usermange",
// "editAapproval", "schedulAbleprg", "getRecoderTypeDetail", ...).
#pragma once

#include <span>
#include <string_view>

#include "base/fixed_text.h"

namespace vellora::modules {

// The fields hold their text (a table of some two hundred rows that most commands never read).
struct Endpoint {
  base::FixedText<7> base;   // "setup" or "api"
  base::FixedText<55> path;  // appended to the service address; begins with "/"
};

struct EndpointRow {
  base::FixedText<19> module;
  base::FixedText<23> verb;
  Endpoint target;
};

// Every row, grouped by module word. Static data: nothing is built or relocated at start-up.
std::span<const EndpointRow> ModuleEndpoints();

// The row of `module` and `verb`, both compared exactly and case-sensitively ("Role" finds
// nothing), or nullptr. Aliases of module words are the caller's business.
const Endpoint* FindEndpoint(std::string_view module, std::string_view verb);

// The verbs whose rows only read (lists, details, the forms a create or an edit starts from,
// checks, downloads), space-separated as routing rows list words: the one place they are named.
inline constexpr std::string_view kReadVerbs =
    "get getList detail newInfo editInfo validDelete query views view queryViews logs logDetail log-detail "
    "download candidates";

// True when `verb`, matched exactly, is one of kReadVerbs.
bool IsReadVerb(std::string_view verb);

// True when a post to the address path `path` only reads: some row names a path that `path` ends
// with, and every such row has a read verb. A path no row names, or one a write row names too,
// may change the tenant.
bool IsReadPath(std::string_view path);

}  // namespace vellora::modules
