// What an import took and wrote: every evidence file it writes from a capture source records that
// source's digest and, as a quick answer, its size and time as the import saw them, and the digest
// of what it wrote ("importedSource"). A source is then "changed since import" exactly when its
// bytes differ from what was taken, however the tree was copied, cloned or touched since: a file
// whose size and time are still those recorded is not read again, any other is hashed. An evidence
// file is changed since import when its bytes are no longer those the import wrote, whatever its
// size and time and whatever its kind. Pure functions: no I/O, no failure.
#pragma once

#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace vellora::livereplay::verify {

inline constexpr std::string_view kImportedSourceKey = "importedSource";

struct ImportedSource {
  std::string digest;  // verify::SnapshotDigest of the source's bytes ("sha256:<hex>")
  int64_t size = -1;
  int64_t modifiedNs = -1;
  std::string written;  // WrittenDigest of the file as written; "" in records made before it was kept
};

// {"digest", "modifiedNs", "size", "written"} ("written" left out when empty).
nlohmann::json ToJSON(const ImportedSource& source);

// The digest of an evidence file's bytes, its import record left out: SnapshotDigest of the text
// without the top-level "importedSource" member (its name through the end of its value). The
// record holds this digest, so it cannot be part of it; every other byte is, so any edit of the
// file (its size and time kept or not, a row, a count or a text) is told by this alone. The import
// takes it of the very text it writes, and every judge of the same text as it reads it: one pass
// of the text, nothing decoded. A text whose top level is no object is digested whole.
std::string WrittenDigest(std::string_view text);

// Whether the text of an evidence file that carries `record` is no longer what its import wrote.
// False for a record made before imports kept what they wrote.
bool EditedSinceImport(const ImportedSource& record, std::string_view text);

// The record an evidence document carries, nullopt when it has none (imported before imports
// recorded their sources, inline, or written by hand) or its digest is not a text.
std::optional<ImportedSource> RecordedImportedSource(const nlohmann::json& evidence);

}  // namespace vellora::livereplay::verify
