/*
 * Checks, domain by domain, that the parity matrix and the replay test evidence cover the catalog.
 * BuildCoverageResult loads both sources and walks the catalog; CoverDomain judges one domain, and
 * Count then adds it to the totals, the operation families and the overall issues. Any issue, from
 * a source as a whole or from a single domain, makes the result "blocked". The JSON functions only
 * write out what was collected.
 */
#include "livereplay/evidence/coverage.h"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <nlohmann/json.hpp>

#include "livereplay/contract/identity.h"
#include "livereplay/contract/parity_files.h"
#include "livereplay/contract/stages.h"
#include "metadata/domain_vocabulary.h"

namespace vellora::livereplay::evidence {
namespace {

constexpr std::string_view kNotes[] = {
    "This read-only audit proves the current parity matrix covers every supported VADOR "
    "create/update/delete/query contract shape.",
    "Replay test evidence must map every matrix domain operation to a concrete parity replay test class and "
    "method.",
    "Domains remain covered, not verified, until approved live setup-svc replay evidence passes and matrix "
    "promotion is applied.",
    "Variant operations such as physical-purge, assign, and remove are reported separately from the "
    "canonical "
    "CRUD/query set.",
};

// An absent list counts as 0, so absent and empty raise the same issue; only the JSON tells them
// apart.
size_t Size(const std::optional<contract::StringList>& list) { return list ? list->size() : 0; }

// Writes null for an absent list and [] for an empty one.
nlohmann::ordered_json ListOrNull(const std::optional<contract::StringList>& list) {
  return list ? nlohmann::ordered_json(*list) : nlohmann::ordered_json();
}

// Here an empty list becomes null, unlike in ListOrNull.
nlohmann::ordered_json FamilyList(const contract::StringList& list) {
  return list.empty() ? nlohmann::ordered_json() : nlohmann::ordered_json(list);
}

// The test evidence issues of a domain: the operations it lacks, has beyond the domain's, and
// repeats.
void TestEvidenceIssues(contract::StringList& issues, const contract::StringList& operations,
                        const contract::StringList& tested) {
  // With operations create and update, and create, create and assign tested, the three checks
  // report update as missing, assign as unexpected and create as duplicate.
  if (auto missing = contract::MissingStrings(operations, tested, false))
    issues.push_back(fmt::format("missing replay test evidence for operations {}", fmt::join(*missing, ",")));
  if (auto unexpected = contract::UnexpectedStrings(operations, tested, false))
    issues.push_back(
        fmt::format("unexpected replay test evidence operations {}", fmt::join(*unexpected, ",")));
  if (auto duplicate = contract::DuplicateStrings(tested, false))
    issues.push_back(fmt::format("duplicate replay test evidence operations {}", fmt::join(*duplicate, ",")));
}

// Starts from the catalog row and lets the matrix entry override it. A null `matrix` or `tests`
// means that source has no entry for the domain.
CoverageDomain CoverDomain(const contract::Domain& row, const nlohmann::json* matrix,
                           const nlohmann::json* tests) {
  CoverageDomain d;
  d.domain = row.domain;
  d.operations = row.operations;
  d.requiredTables = row.requiredTables;
  if (matrix != nullptr) {
    d.matrixStatus = contract::ParityEntryStatus(*matrix);
    auto included = matrix->find("queryIncluded");
    // Only a JSON true counts; an absent member, the string "true" or the number 1 leaves
    // queryIncluded false and so raises an issue.
    d.queryIncluded = included != matrix->end() && included->is_boolean() && included->get<bool>();
    d.setupSvcReferences = contract::ParityEntryList(*matrix, "setupSvcReferences");
    d.runtimeEffects = contract::ParityEntryList(*matrix, "runtimeEffects");
    d.queryReadbackExpectations = contract::ParityEntryList(*matrix, "queryReadbackExpectations");
    // An absent or empty matrix list keeps the catalog's tables, so "missing requiredTables"
    // appears only when both are empty. Operations follow the same rule.
    if (auto tables = contract::ParityEntryList(*matrix, "requiredTables"); tables && !tables->empty())
      d.requiredTables = *tables;
    if (auto ops = contract::ParityEntryList(*matrix, "operations"); ops && !ops->empty())
      d.operations = *ops;
  } else {
    d.matrixStatus = "missing";
    // Set to empty rather than left absent, so that a domain without a matrix entry shows [] and
    // not null in the JSON.
    d.setupSvcReferences = d.runtimeEffects = d.queryReadbackExpectations = contract::StringList{};
  }
  if (tests != nullptr) d.testEvidenceOperations = contract::TestEvidenceOperations(*tests);
  // Must come after the override above: the canonical check, the variants and the test comparison
  // all use the operations in effect, not the catalog's.
  d.hasCanonicalCrudQuery = contract::HasCanonicalCRUDQ(d.operations);
  for (const std::string& op : d.operations) {
    if (!contract::IsCanonicalOperation(op)) d.variantOperations.push_back(op);
  }

  contract::StringList& issues = d.blockingIssues;
  // A missing entry brings its consequences along: with complete catalog data and matching tests,
  // the domain still lists five issues, this one plus queryIncluded and the three empty lists.
  if (matrix == nullptr) issues.push_back("missing parity matrix domain");
  if (tests != nullptr) {
    TestEvidenceIssues(issues, d.operations, d.testEvidenceOperations);
  } else {
    issues.push_back("missing parity replay test evidence");
  }
  if (!d.hasCanonicalCrudQuery)
    issues.push_back("missing canonical create/update/delete/query operation coverage");
  if (!d.queryIncluded) issues.push_back("queryIncluded must be true");
  if (d.requiredTables.empty()) issues.push_back("missing requiredTables");
  if (Size(d.setupSvcReferences) == 0) issues.push_back("missing setupSvcReferences");
  if (Size(d.runtimeEffects) == 0) issues.push_back("missing runtimeEffects");
  if (Size(d.queryReadbackExpectations) == 0) issues.push_back("missing queryReadbackExpectations");
  // The matrix status plays no part here; it matters only when Count sorts the passed domains.
  d.status = issues.empty() ? "passed" : "blocked";
  return d;
}

// `tested` says whether the domain has a test evidence entry at all, which an empty
// testEvidenceOperations cannot show.
void Count(CoverageResult& result, const CoverageDomain& d, bool tested) {
  CoverageTotals& t = result.totals;
  if (d.blockingIssues.empty()) {
    // The conditional picks which counter to increment. A domain with issues is counted as blocked
    // even if the matrix calls it "verified", so covered, verified and blocked domains add up to
    // `domains`.
    ++(d.matrixStatus == "verified" ? t.verifiedDomains : t.coveredDomains);
  } else {
    ++t.blockedDomains;
    // One entry per domain, its issues joined, such as "x: missing runtimeEffects; queryIncluded
    // must be true" for a domain x.
    result.blockingIssues.push_back(fmt::format("{}: {}", d.domain, fmt::join(d.blockingIssues, "; ")));
  }
  ++t.domains;
  t.operations += static_cast<int64_t>(d.operations.size());
  t.requiredTables += static_cast<int64_t>(d.requiredTables.size());
  t.setupSvcReferences += static_cast<int64_t>(Size(d.setupSvcReferences));
  t.runtimeEffects += static_cast<int64_t>(Size(d.runtimeEffects));
  t.queryReadbackExpectations += static_cast<int64_t>(Size(d.queryReadbackExpectations));
  t.testEvidenceOperations += static_cast<int64_t>(d.testEvidenceOperations.size());
  if (tested) ++t.testEvidenceDomains;
  if (d.hasCanonicalCrudQuery) ++t.canonicalCrudQueryDomains;

  OperationFamilies& f = result.operationFamilies;
  for (const std::string& op : d.operations) {
    std::string element = d.domain + "/" + op;
    // No `continue` here: a variant is listed under variants and then counted again as a query or
    // a write. Variants are thus a subset, and queryOperations plus writeOperations equals
    // operations.
    if (!contract::IsCanonicalOperation(op)) {
      f.variants.push_back(element);
      ++t.variantOperations;
    }
    std::string family = contract::OperationFamily(op);
    if (family == "query") {
      f.query.push_back(element);
      ++t.queryOperations;
      continue;
    }
    // Whatever is not a query counts as a write, even when its family matches none of the three
    // lists below and it appears in none of them.
    ++t.writeOperations;
    if (family == "create") f.create.push_back(element);
    if (family == "update") f.update.push_back(element);
    if (family == "delete") f.del.push_back(element);
  }
}

// Variants, tested operations and issues are left out when empty, while the three reference lists
// are always present, as null if absent.
nlohmann::ordered_json DomainJSON(const CoverageDomain& d) {
  nlohmann::ordered_json out = nlohmann::ordered_json::object();
  out["domain"] = d.domain;
  out["status"] = d.status;
  out["matrixStatus"] = d.matrixStatus;
  out["hasCanonicalCrudQuery"] = d.hasCanonicalCrudQuery;
  out["queryIncluded"] = d.queryIncluded;
  out["operations"] = d.operations;
  if (!d.variantOperations.empty()) out["variantOperations"] = d.variantOperations;
  out["requiredTables"] = d.requiredTables;
  out["setupSvcReferences"] = ListOrNull(d.setupSvcReferences);
  out["runtimeEffects"] = ListOrNull(d.runtimeEffects);
  out["queryReadbackExpectations"] = ListOrNull(d.queryReadbackExpectations);
  if (!d.testEvidenceOperations.empty()) out["testEvidenceOperations"] = d.testEvidenceOperations;
  if (!d.blockingIssues.empty()) out["blockingIssues"] = d.blockingIssues;
  return out;
}

// Writes each counter even when it is 0, so the set of keys does not depend on the data.
nlohmann::ordered_json TotalsJSON(const CoverageTotals& t) {
  nlohmann::ordered_json out = nlohmann::ordered_json::object();
  out["domains"] = t.domains;
  out["operations"] = t.operations;
  out["canonicalCrudQueryDomains"] = t.canonicalCrudQueryDomains;
  out["queryOperations"] = t.queryOperations;
  out["writeOperations"] = t.writeOperations;
  out["variantOperations"] = t.variantOperations;
  out["requiredTables"] = t.requiredTables;
  out["setupSvcReferences"] = t.setupSvcReferences;
  out["runtimeEffects"] = t.runtimeEffects;
  out["queryReadbackExpectations"] = t.queryReadbackExpectations;
  out["testEvidenceDomains"] = t.testEvidenceDomains;
  out["testEvidenceOperations"] = t.testEvidenceOperations;
  out["coveredDomains"] = t.coveredDomains;
  out["verifiedDomains"] = t.verifiedDomains;
  out["blockedDomains"] = t.blockedDomains;
  return out;
}

}  // namespace

nlohmann::ordered_json ToJSON(const CoverageResult& result) {
  nlohmann::ordered_json out = nlohmann::ordered_json::object();
  out["mode"] = contract::ScanWord(contract::Stage::kCoverage);
  out["project"] = result.project;
  out["readOnly"] = true;
  out["status"] = result.status;
  if (!result.matrixPath.empty()) out["matrixPath"] = result.matrixPath;
  out["matrixContract"] = ToJSON(result.matrixContract);
  out["testEvidenceContract"] = ToJSON(result.testEvidenceContract);
  out["totals"] = TotalsJSON(result.totals);
  const OperationFamilies& f = result.operationFamilies;
  // A reference into `out`, valid only until the next key is added to it; "domains" therefore
  // follows once the families are complete.
  nlohmann::ordered_json& families = out["operationFamilies"] = nlohmann::ordered_json::object();
  families["create"] = FamilyList(f.create);
  families["update"] = FamilyList(f.update);
  families["delete"] = FamilyList(f.del);
  families["query"] = FamilyList(f.query);
  // Left out when empty, whereas the four families above stay as null.
  if (!f.variants.empty()) families["variants"] = f.variants;
  nlohmann::ordered_json& domains = out["domains"] = nlohmann::ordered_json::array();
  for (const CoverageDomain& d : result.domains) domains.push_back(DomainJSON(d));
  if (!result.blockingIssues.empty()) out["blockingIssues"] = result.blockingIssues;
  out["notes"] = kNotes;
  return out;
}

// The contract checks run first because they supply the paths from which the domain entries are
// read. Their issues also come first in blockingIssues, prefixed with the source they belong to.
CoverageResult BuildCoverageResult(std::string_view project, const std::string& cwd) {
  CoverageResult result;
  result.project = project;
  result.matrixContract = contract::MatrixContractStatus(project, cwd);
  result.matrixPath = result.matrixContract.path;
  std::map<std::string, nlohmann::json> matrix = contract::MatrixDomainItems(result.matrixPath);
  result.testEvidenceContract = contract::TestEvidenceStatus(project, cwd);
  std::map<std::string, nlohmann::json> tests =
      contract::TestEvidenceDomainItems(result.testEvidenceContract.path);
  result.status = "passed";
  if (result.matrixContract.status != "passed") {
    for (const std::string& issue : result.matrixContract.issues)
      result.blockingIssues.push_back("parityMatrix: " + issue);
  }
  if (result.testEvidenceContract.status != "passed") {
    for (const std::string& issue : result.testEvidenceContract.issues)
      result.blockingIssues.push_back("testEvidence: " + issue);
  }
  // The catalog drives the loop: domains come out in its order, and a matrix or test entry for a
  // domain outside it gets no row here.
  for (const contract::Domain& row : contract::CatalogDomains()) {
    // The normalized name is used for lookup only; the row keeps the catalog's spelling.
    std::string key = metadata::NormalizeDomain(row.domain);
    auto m = matrix.find(key);
    auto t = tests.find(key);
    result.domains.push_back(
        CoverDomain(row, m == matrix.end() ? nullptr : &m->second, t == tests.end() ? nullptr : &t->second));
    // Count changes the totals, families and issues but not result.domains, so the reference from
    // back() stays valid during the call.
    Count(result, result.domains.back(), t != tests.end());
  }
  // Decided last, since both the contract checks and the domains add to this list.
  if (!result.blockingIssues.empty()) result.status = "blocked";
  return result;
}

}  // namespace vellora::livereplay::evidence
