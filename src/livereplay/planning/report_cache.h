// What the planning reports derive from evidence files, kept with the command's reads
// (contract/command_reads.h). The worklist runs the gap report once per batch, and each report
// would read and verify every listed evidence file again. It keeps the answers (facts, codes,
// section statuses), never an evidence document, so memory stays that of one document however
// large the tree. With no command open, every call reads and computes afresh, exactly as the
// kept form would answer.
#pragma once

#include <functional>
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <vector>

#include "livereplay/contract/catalog.h"
#include "livereplay/evidence/sections.h"
#include "livereplay/verify/source_record.h"

namespace vellora::livereplay::planning {

// An evidence file as read: unreadable (missing, a folder, no access), not valid JSON, or its
// parsed document (any JSON value).
struct EvidenceRead {
  enum class State { kUnreadable, kOutsideRoot, kInvalidJSON, kParsed };
  State state = State::kUnreadable;
  std::shared_ptr<const nlohmann::json> document;  // set when kParsed
  std::string error;                               // the parser's message when kInvalidJSON
  // An object whose import record says it was written otherwise (verify/source_record.h): told
  // from the text as it was read.
  bool editedSinceImport = false;
};

// The file at `resolvedPath` read and parsed afresh. With a `root` (absolute, clean), a file that
// lies outside it once links are followed is not read (kOutsideRoot).
EvidenceRead ReadEvidence(const std::string& resolved_path, const std::string& root = "");

// As ReadEvidence, for a file read only to be judged (its facts, section statuses and codes): its
// document leaves out the members no judge reads (evidence/judged_read.h).
EvidenceRead ReadEvidenceToJudge(const std::string& resolved_path, const std::string& root = "");

// As ReadEvidence, and the document shared with every later reading of the manifest in the
// command, which every batch reads whole again. Evidence files are not kept this way: a large
// tree would be held in memory several times over as parsed documents.
EvidenceRead ReadManifestCached(const std::string& resolved_path);

// What the gap report derives from an evidence file before it verifies it, and what its import
// recorded of the capture source it took and of what it wrote (source_change.h asks).
struct EvidenceFacts {
  EvidenceRead::State state = EvidenceRead::State::kUnreadable;
  bool pending = false;  // an object whose artifact status is pending
  std::optional<verify::ImportedSource> importedSource;
  bool editedSinceImport = false;  // it no longer holds what its import wrote
};

// The facts of an evidence file as read.
EvidenceFacts EvidenceFactsOf(const EvidenceRead& read);

// `compute()`, remembered under `key` while a command is open. The key must name everything the
// answer depends on.
contract::StringList CachedCodes(const std::string& key,
                                 const std::function<contract::StringList()>& compute);
EvidenceFacts CachedEvidenceFacts(const std::string& key, const std::function<EvidenceFacts()>& compute);
std::vector<evidence::EvidenceSectionStatus> CachedSectionStatuses(
    const std::string& key, const std::function<std::vector<evidence::EvidenceSectionStatus>()>& compute);

}  // namespace vellora::livereplay::planning
