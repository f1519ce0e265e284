// What an import took and wrote: every evidence file it writes from a capture source records that
// source's digest and, as a quick answer, its size and time as the import saw them, and the digest
// of what it wrote ("importedSource"). A source is then "changed since import" exactly when its
// bytes differ from what was taken, however the tree was copied, cloned or touched since: a file
// whose size and time are still those recorded is not read again, any other is hashed. An evidence
// file is changed since import when what it holds is no longer what the import wrote, whatever its
// size and time. Pure functions: no I/O, no failure.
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
  std::string written;  // WrittenDigest of the evidence as written; "" in records made before it was kept
};

// {"digest", "modifiedNs", "size", "written"} ("written" left out when empty).
nlohmann::json ToJSON(const ImportedSource& source);

// The digest of an evidence document as its judges read it: without its import record and the
// operator-only members (evidence/judged_read.h), encoded compactly with its keys in order. The
// same for the document an import writes and for that file read back to be judged, so a file
// whose judged content was edited (its size and time kept or not) is told by this alone, and a
// change in the texts for the operator alone is not one.
std::string WrittenDigest(const nlohmann::json& evidence);

// The record an evidence document carries, nullopt when it has none (imported before imports
// recorded their sources, inline, or written by hand) or its digest is not a text.
std::optional<ImportedSource> RecordedImportedSource(const nlohmann::json& evidence);

}  // namespace vellora::livereplay::import
