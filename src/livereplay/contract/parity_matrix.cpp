/*
 * Checks a project's parity matrix against the built-in catalog and reads per-domain statuses from
 * it. Both paths find the file through ParityMatrixPath, parse it with ReadParityFile and walk
 * ParityDomainEntries. MatrixContractStatus turns an absent or unreadable file into a blocked
 * result, while MatrixStatuses falls back to its defaults. On a repeated domain the check keeps
 * the first entry, whereas the statuses take the last one that has a status.
 */
#include "livereplay/contract/parity_matrix.h"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <algorithm>
#include <nlohmann/json.hpp>
#include <optional>

#include "jsonx/record_codec.h"
#include "livereplay/contract/identity.h"
#include "livereplay/contract/parity_files.h"
#include "metadata/domain_vocabulary.h"

namespace vellora::livereplay::contract {
namespace {

// The four list checks of one key against the catalog's list, each issue "<domain>: ...".
void CheckList(StringList& issues, std::string_view domain, std::string_view key, const StringList& expected,
               const StringList& actual) {
  // An empty list gets this bare issue and still goes through the comparisons below, so the
  // expected values can be reported as missing on a line of their own too.
  if (actual.empty()) issues.push_back(fmt::format("{}: missing {}", domain, key));
  if (auto missing = MissingStrings(expected, actual, false))
    issues.push_back(fmt::format("{}: missing {} {}", domain, key, fmt::join(*missing, ",")));
  if (auto unexpected = UnexpectedStrings(expected, actual, false))
    issues.push_back(fmt::format("{}: unexpected {} {}", domain, key, fmt::join(*unexpected, ",")));
  if (auto duplicate = DuplicateStrings(actual, false))
    issues.push_back(fmt::format("{}: duplicate {} {}", domain, key, fmt::join(*duplicate, ",")));
}

// An absent list becomes an empty one, so the checks report both in the same way.
StringList EntryList(const nlohmann::json& entry, std::string_view key) {
  return ParityEntryList(entry, key).value_or(StringList{});
}

}  // namespace

nlohmann::ordered_json ToJSON(const MatrixContract& contract) { return jsonx::EncodeRecord(contract); }

StringList MatrixDomainIssues(const nlohmann::json& entry, const Domain& row) {
  StringList issues;
  const std::string& domain = row.domain;
  if (EntryList(entry, "setupSvcReferences").empty())
    issues.push_back(fmt::format("{}: missing setupSvcReferences", domain));
  CheckList(issues, domain, "runtimeEffects", row.runtimeEffects, EntryList(entry, "runtimeEffects"));
  CheckList(issues, domain, "queryReadbackExpectations", row.queryReadbackExpectations,
            EntryList(entry, "queryReadbackExpectations"));
  // A value that is not a boolean, such as the string "true", counts as missing; false is present
  // but gets its own issue.
  auto included = entry.find("queryIncluded");
  if (included == entry.end() || !included->is_boolean()) {
    issues.push_back(fmt::format("{}: missing queryIncluded", domain));
  } else if (!included->get<bool>()) {
    issues.push_back(fmt::format("{}: queryIncluded must be true", domain));
  }
  if (ParityEntryStatus(entry).empty()) issues.push_back(fmt::format("{}: missing status", domain));
  CheckList(issues, domain, "operations", row.operations, EntryList(entry, "operations"));
  CheckList(issues, domain, "requiredTables", row.requiredTables, EntryList(entry, "requiredTables"));
  return issues;
}

MatrixContract MatrixContractStatus(std::string_view project, const std::string& cwd) {
  MatrixContract contract{ParityMatrixPath(project, cwd), "passed", {}};
  // Assigns the list instead of appending, so a failure to find or read the file stands as the
  // single issue.
  auto stop = [&](std::string issue) {
    contract.status = "blocked";
    contract.issues = {std::move(issue)};
    return contract;
  };
  if (contract.path.empty()) return stop("missing parity matrix file");
  ParityReadFailure failure;
  std::string error;
  nlohmann::json file = ReadParityFile(contract.path, failure, error);
  if (failure == ParityReadFailure::kUnreadable) return stop("cannot read " + contract.path);
  if (failure == ParityReadFailure::kNotObject) return stop("invalid JSON in " + contract.path);

  // The entries are held by pointer, here and in by_domain, so file has to stay alive and
  // unchanged until the last check is done.
  std::vector<const nlohmann::json*> entries = ParityDomainEntries(file);
  StringList& issues = contract.issues;
  if (entries.empty()) issues.push_back("missing domains");
  std::vector<Domain> rows = CatalogDomains();
  std::map<std::string, const nlohmann::json*> by_domain;
  for (const nlohmann::json* entry : entries) {
    std::string domain = ParityEntryDomain(*entry);
    // One entry adds at most one issue in this chain, and emplace, which does not overwrite, is
    // reached only for a catalog domain. With two entries for one domain, the first stays in the
    // map and is checked below; the second adds just the duplicate issue.
    if (domain.empty()) {
      issues.push_back("domain entry missing domain");
    } else if (std::none_of(rows.begin(), rows.end(), [&](const auto& row) {
                 return metadata::NormalizeDomain(row.domain) == domain;
               })) {
      issues.push_back(domain + ": unexpected domain");
    } else if (!by_domain.emplace(domain, entry).second) {
      issues.push_back(domain + ": duplicate domain");
    }
  }
  for (const Domain& row : rows) {
    auto it = by_domain.find(metadata::NormalizeDomain(row.domain));
    if (it == by_domain.end()) {
      issues.push_back(row.domain + ": missing from parity matrix");
      continue;
    }
    for (std::string& issue : MatrixDomainIssues(*it->second, row)) issues.push_back(std::move(issue));
  }
  if (!issues.empty()) contract.status = "blocked";
  return contract;
}

std::map<std::string, nlohmann::json> MatrixDomainItems(std::string_view path) {
  return ParityDomainItems(path);
}

std::map<std::string, std::string> MatrixStatuses(std::string_view project, const std::string& cwd) {
  std::map<std::string, std::string> statuses;
  // Seeding comes first, so an absent file or a failed read leaves the catalog domains at
  // "covered"; a caller that must tell those cases apart needs MatrixContractStatus.
  for (const Domain& row : CatalogDomains()) statuses[metadata::NormalizeDomain(row.domain)] = "covered";
  std::string path = ParityMatrixPath(project, cwd);
  if (path.empty()) return statuses;
  ParityReadFailure failure;
  std::string error;
  nlohmann::json file = ReadParityFile(path, failure, error);
  if (failure != ParityReadFailure::kNone) return statuses;
  for (const nlohmann::json* entry : ParityDomainEntries(file)) {
    std::string domain = ParityEntryDomain(*entry);
    std::string status = ParityEntryStatus(*entry);
    // A later entry replaces an earlier one: "covered" followed by "verified" for one domain ends
    // as "verified". An entry without a status leaves the value already there.
    if (!domain.empty() && !status.empty()) statuses[domain] = status;
  }
  return statuses;
}

std::string ParityMatrixPath(std::string_view project, const std::string& cwd) {
  return FindParityFile(kParityMatrixFile, kParityMatrixVariable, project, cwd);
}

StringList ParityMatrixCandidatePaths(std::string_view dir) {
  return ParitySearchCandidatePaths(dir, kParityMatrixFile);
}

}  // namespace vellora::livereplay::contract
