// The built-in live replay catalog: the 22 metadata domains whose setup-service writes the live
// replay proves MetadataService reproduces, each with its operations, the metadata tables they
// touch, the runtime effects a write has and what a query readback must show; and the small
// functions that narrow a row to one operation. Nothing here reads a file, fails or keeps state;
// every function returns new lists the caller may change.
#pragma once

#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vellora::livereplay::contract {

using StringList = std::vector<std::string>;

// One catalog row. Its JSON form (ToJSON) holds the fields in declaration order, and leaves out
// "runtimeEffects" and "queryReadbackExpectations" when they are empty.
struct Domain {
  std::string domain;
  StringList operations;  // replay order; every catalog row ends with "query"
  StringList requiredTables;
  StringList runtimeEffects;
  StringList queryReadbackExpectations;
  StringList setupSvcEvidence;
  StringList metadataServiceEvidence;
  StringList queryEvidence;
  std::string status;
  bool approvalRequired = false;
};

nlohmann::ordered_json ToJSON(const Domain& row);

// The 22 rows in catalog order, built once on first use.
const std::vector<Domain>& CatalogDomains();

// A row of the given words: runtime effects and readback expectations looked up for `domain`
// (empty for a domain outside the catalog), the fixed evidence lists, status and approval flag.
Domain LiveReplayDomain(std::string_view domain, StringList operations, StringList required_tables);

// The catalog list of the domain after NormalizeDomain, matched case-sensitively ("Objects" finds
// nothing); nullopt for a domain outside the catalog.
std::optional<StringList> RuntimeEffects(std::string_view domain);
std::optional<StringList> QueryReadbackExpectations(std::string_view domain);

// The domain's runtime effects that apply to `operation` (trimmed, lower-cased): nullopt for
// "query"; the cleanup effects for "delete" and "remove"; those and "database-view-refresh" for
// "physical-purge"; the other effects for any other word. Nothing selected gives an empty list.
std::optional<StringList> RuntimeEffectsForOperation(std::string_view domain, std::string_view operation);

// The row's required tables that `operation` touches; all of them when the operation names no
// narrower set or the narrower set matches none.
StringList RequiredTablesForOperation(std::string_view operation, const Domain& row);

// The `tables` (as written, in order) whose trimmed, lower-cased form is among the trimmed,
// lower-cased non-empty `wanted`; all `tables` when none matches.
StringList RequiredTablesFiltered(const StringList& tables, const StringList& wanted);

// `text` trimmed and lower-cased: the form in which effect and expectation names are compared.
std::string ExpectationKey(std::string_view text);

// True for an effect whose comparison key holds "cleanup", "hard-delete" or "physical-purge".
bool IsCleanupEffect(std::string_view effect);

// True when the trimmed, lower-cased operation is "create", "update", "delete" or "query".
bool IsCanonicalOperation(std::string_view operation);

// True when the trimmed, lower-cased operations hold all of "create", "update", "delete", "query".
bool HasCanonicalCRUDQ(const StringList& operations);

// "create", "update", "delete" or "query" for those words (trimmed, lower-cased), "delete" for
// "physical-purge", "variant" for anything else.
std::string OperationFamily(std::string_view operation);

}  // namespace vellora::livereplay::contract
