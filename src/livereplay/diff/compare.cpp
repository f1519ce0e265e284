/*
 * Builds the record of a comparison between two snapshots and turns such a record into ordered
 * JSON. Snapshot objects are first reduced to the tables the caller names, so both overloads end
 * in the one that takes reduced tables. That one adds identity and time and takes status, totals
 * and table results from the verify layer. It leaves snapshotDigests empty, so a caller that knows
 * the bytes sets them before calling ToJSON.
 */
#include "livereplay/diff/compare.h"

#include <nlohmann/json.hpp>

#include "base/clock.h"
#include "base/timefmt.h"
#include "livereplay/contract/identity.h"
#include "livereplay/verify/artifact.h"

namespace vellora::livereplay::diff {

using Json = nlohmann::json;

nlohmann::ordered_json ToJSON(const DiffArtifact& a) {
  // Stays null when the optional is unset, whereas a set but empty vector is written as an empty
  // array.
  nlohmann::ordered_json tables = nullptr;
  if (a.tables) {
    tables = nlohmann::ordered_json::array();
    for (const auto& t : *a.tables) tables.push_back(verify::ToJSON(t));
  }
  nlohmann::ordered_json out = {{"status", a.status},
          {"project", a.project},
          {"contractVersion", a.contractVersion},
          {"contractFingerprint", a.contractFingerprint},
          {"domain", a.domain},
          {"operation", a.operation},
          {"artifactType", a.artifactType},
          {"generatedAt", a.generatedAt},
          {"totals", verify::ToJSON(a.totals)},
          {"tables", std::move(tables)}};
  // Added after the initializer because ordered_json keeps insertion order: the key lands between
  // "tables" and "normalization", and is absent when there are no digests.
  if (!a.snapshotDigests.empty()) {
    nlohmann::ordered_json digests = nlohmann::ordered_json::object();
    for (const auto& [type, digest] : a.snapshotDigests) digests[type] = digest;
    out[std::string(verify::kSnapshotDigestsKey)] = std::move(digests);
  }
  out["normalization"] = {{"dynamicValues", "source snapshots must already contain normalized stable values"},
                          {"rowOrder", "ignored; rows are compared by canonical JSON value"}};
  return out;
}

DiffArtifact CompareSnapshotArtifacts(std::string_view project, std::string_view domain,
                                      std::string_view operation, const contract::StringList& tables,
                                      const Json& setup_svc, const Json& metadata_service) {
  return CompareSnapshotArtifacts(project, domain, operation, tables,
                                  verify::ComparedSnapshotTables(setup_svc, tables),
                                  verify::ComparedSnapshotTables(metadata_service, tables));
}

DiffArtifact CompareSnapshotArtifacts(std::string_view project, std::string_view domain,
                                      std::string_view operation, const contract::StringList& tables,
                                      const ComparedTables& source, const ComparedTables& target) {
  DiffArtifact a;
  a.project = project;
  a.contractVersion = contract::kContractVersion;
  a.contractFingerprint = contract::ExpectedContractFingerprint();
  a.domain = domain;
  a.operation = operation;
  a.artifactType = "normalized-diff";
  // The clock makes two records of the same snapshots differ in this field.
  a.generatedAt = base::FormatRFC3339(base::Now());
  verify::SnapshotComparison comparison = verify::CompareSnapshotTables(tables, source, target);
  // The comparison is a local used only here, so its status and tables are moved out, not copied.
  a.status = std::move(comparison.status);
  a.totals = comparison.totals;
  a.tables = std::move(comparison.tables);
  return a;
}

}  // namespace vellora::livereplay::diff
