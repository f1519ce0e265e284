// The operations of one domain entry of a live replay manifest, as the gap report and the manifest
// sync read them.
#pragma once

#include <map>
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <string_view>

#include "livereplay/contract/catalog.h"

namespace vellora::livereplay::verify {

// The operation objects of a manifest domain entry filed under their lower-cased name (the first
// non-empty text of "operation", "name", "mode"); only the operations of the catalog domain named
// exactly `catalogDomain` are filed, each once, the first object winning. When `issues` is given,
// a blank name, a name outside the catalog domain and a repeated name each add an issue that
// starts with the catalog domain name. No domain object (null or not an object) gives an empty
// map and no issue. The pointers point into `domainEntry`.
std::map<std::string, const nlohmann::json*> ManifestOperationMap(const nlohmann::json* domain_entry,
                                                                  contract::StringList* issues,
                                                                  std::string_view catalog_domain);

}  // namespace vellora::livereplay::verify
