/*
 * Turns the operations array of one manifest domain entry into a lookup table by lower-cased name,
 * checked against the catalog; entries that cannot be filed are skipped and, on request, reported
 * as text.
 */
#include "livereplay/verify/manifest_operations.h"

#include <nlohmann/json.hpp>
#include <set>

#include "base/unicode.h"
#include "livereplay/verify/predicates.h"

namespace vellora::livereplay::verify {

std::map<std::string, const nlohmann::json*> ManifestOperationMap(const nlohmann::json* domain_entry,
                                                                  contract::StringList* issues,
                                                                  std::string_view catalog_domain) {
  std::map<std::string, const nlohmann::json*> filed;
  if (domain_entry == nullptr || !domain_entry->is_object()) return filed;
  std::set<std::string, std::less<>> allowed;
  for (const auto& row : contract::CatalogDomains()) {
    if (row.domain != catalog_domain) continue;
    // Lower-cased here and again for the manifest names below, so the two spellings meet whatever
    // their case.
    for (const std::string& op : row.operations) allowed.insert(base::ToLower(op));
  }
  auto report = [&](std::string text) {
    if (issues != nullptr) issues->push_back(std::move(text));
  };
  const std::string domain(catalog_domain);
  auto ops = domain_entry->find("operations");
  if (ops == domain_entry->end() || !ops->is_array()) return filed;
  for (const nlohmann::json& op : *ops) {
    if (!op.is_object()) continue;
    std::string name = base::ToLower(FirstText(op, {"operation", "name", "mode"}));
    if (name.empty()) {
      report(domain + ": missing operation name");
    } else if (!allowed.contains(name)) {
      report(domain + "/" + name + ": unexpected operation");
    } else if (!filed.emplace(name, &op).second) {
      // emplace leaves the map alone when the key exists, so the earlier object stays filed. A
      // repeated name outside the catalog never gets this far: each occurrence is reported as
      // unexpected.
      report(domain + "/" + name + ": duplicate operation");
    }
  }
  return filed;
}

}  // namespace vellora::livereplay::verify
