// What an import took: every evidence file it writes from a capture source records that source's
// digest and, as a quick answer, its size and time as the import saw them ("importedSource"). A
// source is then "changed since import" exactly when its bytes differ from what was taken, however
// the tree was copied, cloned or touched since: a file whose size and time are still those
// recorded is not read again, any other is hashed. Pure functions: no I/O, no failure.
#pragma once

#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace vellora::livereplay::import {

inline constexpr std::string_view kImportedSourceKey = "importedSource";

struct ImportedSource {
  std::string digest;  // verify::SnapshotDigest of the source's bytes ("sha256:<hex>")
  int64_t size = -1;
  int64_t modifiedNs = -1;
};

// {"digest", "modifiedNs", "size"}.
nlohmann::json ToJSON(const ImportedSource& source);

// The record an evidence document carries, nullopt when it has none (imported before imports
// recorded their sources, inline, or written by hand) or its digest is not a text.
std::optional<ImportedSource> RecordedImportedSource(const nlohmann::json& evidence);

}  // namespace vellora::livereplay::import
