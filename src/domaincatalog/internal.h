// Pieces of the catalog loader shared by its source files.
#pragma once

#include <string_view>

#include "domaincatalog/domaincatalog.h"

namespace vellora::domaincatalog::internal {

// The document decoded into the structures: absent members and nulls stay empty, unknown
// members are ignored. Throws vellora::Error "embedded Domain catalog is invalid: ..." when the
// text is no JSON or a member has the wrong type.
Catalog Parse(std::string_view bytes);

// Throws vellora::Error with the first problem of the catalog, in the loader's order.
void Check(const Catalog& catalog);

// The built-in catalog, or nullptr when it cannot be loaded.
const Catalog* TryLoad();

}  // namespace vellora::domaincatalog::internal
