// The coverage audit: do the parity matrix and the replay test evidence cover every catalog
// domain with the canonical create, update, delete and query operations, its tables, setup-service
// references, runtime effects and readback expectations; per domain and in totals, with every
// operation sorted into a family. Read-only; never fails.
#pragma once

#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "livereplay/contract/parity_matrix.h"
#include "livereplay/contract/test_evidence.h"

namespace vellora::livereplay::evidence {

struct CoverageDomain {
  std::string domain;
  std::string status;        // "passed" or "blocked"
  std::string matrixStatus;  // the entry's status; "missing" without an entry
  bool hasCanonicalCrudQuery = false;
  bool queryIncluded = false;
  contract::StringList operations;
  contract::StringList variantOperations;
  contract::StringList requiredTables;
  // From the matrix entry: [] without an entry, nullopt (null) when the entry lacks the list.
  std::optional<contract::StringList> setupSvcReferences;
  std::optional<contract::StringList> runtimeEffects;
  std::optional<contract::StringList> queryReadbackExpectations;
  contract::StringList testEvidenceOperations;
  contract::StringList blockingIssues;
};

struct CoverageTotals {
  int64_t domains = 0;
  int64_t operations = 0;
  int64_t canonicalCrudQueryDomains = 0;
  int64_t queryOperations = 0;
  int64_t writeOperations = 0;
  int64_t variantOperations = 0;
  int64_t requiredTables = 0;
  int64_t setupSvcReferences = 0;
  int64_t runtimeEffects = 0;
  int64_t queryReadbackExpectations = 0;
  int64_t testEvidenceDomains = 0;
  int64_t testEvidenceOperations = 0;
  int64_t coveredDomains = 0;
  int64_t verifiedDomains = 0;
  int64_t blockedDomains = 0;
};

// "<domain>/<operation>" per family; create, update, delete and query written null when empty,
// variants left out when empty. physical-purge is both a variant and a delete.
struct OperationFamilies {
  contract::StringList create;
  contract::StringList update;
  contract::StringList del;
  contract::StringList query;
  contract::StringList variants;
};

struct CoverageResult {
  std::string project;
  std::string status;  // "passed" or "blocked"
  std::string matrixPath;
  contract::MatrixContract matrixContract;
  contract::TestEvidence testEvidenceContract;
  CoverageTotals totals;
  OperationFamilies operationFamilies;
  std::vector<CoverageDomain> domains;
  contract::StringList blockingIssues;
};

// The result as printed: mode, project, readOnly, status, matrixPath (left out when empty),
// matrixContract, testEvidenceContract, totals, operationFamilies, domains, blockingIssues (left
// out when empty), notes.
nlohmann::ordered_json ToJSON(const CoverageResult& result);

// The audit of `project`; `cwd` is the command's working folder (for the parity file searches).
CoverageResult BuildCoverageResult(std::string_view project, const std::string& cwd = "");

}  // namespace vellora::livereplay::evidence
