// The catalog's words as static data, for the functions of catalog.h. Not for other callers:
// they take rows from CatalogDomains().
#pragma once

#include <span>
#include <string_view>

namespace vellora::livereplay::contract::catalog {

struct CatalogRow {
  std::string_view domain;
  std::span<const std::string_view> operations;
  std::span<const std::string_view> requiredTables;
  std::span<const std::string_view> runtimeEffects;
  std::span<const std::string_view> queryReadbackExpectations;
};

// The 22 rows in catalog order.
std::span<const CatalogRow> Rows();

// The row of `domain` (compared exactly), or nullptr.
const CatalogRow* FindRow(std::string_view domain);

}  // namespace vellora::livereplay::contract::catalog
