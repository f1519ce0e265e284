// The normalized-diff.json record of an operation: the comparison of its two snapshots
// (verify/snapshot_compare.h, which the evidence scan computes again to hold a stored diff to
// it) with the record's identity and time. Pure: reads no file, never throws.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "livereplay/contract/catalog.h"
#include "livereplay/verify/snapshot_compare.h"

namespace vellora::livereplay::diff {

using verify::ComparedTables;
using verify::DiffTableResult;
using verify::DiffTotals;

// normalized-diff.json, fields in this order.
struct DiffArtifact {
  std::string status;
  std::string project;
  std::string contractVersion;
  std::string contractFingerprint;
  std::string domain;
  std::string operation;
  std::string artifactType;
  std::string generatedAt;
  DiffTotals totals;
  std::optional<std::vector<DiffTableResult>> tables;  // null without required tables
  // Snapshot artifact type -> digest of the snapshot's bytes (verify/artifact.h); written after
  // "tables" when not empty.
  std::map<std::string, std::string> snapshotDigests;
};

nlohmann::ordered_json ToJSON(const DiffArtifact& artifact);

// The diff of the two snapshot objects over `tables` (blank names skipped); `generatedAt` read
// once from the clock.
DiffArtifact CompareSnapshotArtifacts(std::string_view project, std::string_view domain,
                                      std::string_view operation, const contract::StringList& tables,
                                      const nlohmann::json& setup_svc,
                                      const nlohmann::json& metadata_service);
// The same from the snapshots' tables as ComparedSnapshotTables reads them for `tables`.
DiffArtifact CompareSnapshotArtifacts(std::string_view project, std::string_view domain,
                                      std::string_view operation, const contract::StringList& tables,
                                      const ComparedTables& setup_svc,
                                      const ComparedTables& metadata_service);

}  // namespace vellora::livereplay::diff
