/*
 * Reads evidence files and the manifest into parsed documents and reduces a document to the few
 * facts the reports need. Both evidence readers share one path and differ only in the parser,
 * while the manifest comes from the command's shared reading. An unreadable, outside or malformed
 * file comes back as a state in the result, which EvidenceFactsOf carries on into its facts. The
 * Cached functions leave storage to contract::Remembered.
 */
#include "livereplay/planning/report_cache.h"

#include <nlohmann/json.hpp>

#include "base/contained.h"
#include "base/error.h"
#include "base/files.h"
#include "jsonx/jsonx.h"
#include "livereplay/contract/command_reads.h"
#include "livereplay/contract/tree_identity.h"
#include "livereplay/evidence/judged_read.h"

namespace vellora::livereplay::planning {
namespace {

using Read = EvidenceRead;
using Sections = std::vector<evidence::EvidenceSectionStatus>;

// When the parser throws, the assignment never happens and the document stays null, so callers can
// test the pointer instead of the state.
Read Parsed(const std::string& text, nlohmann::json (*parse)(std::string_view text)) {
  Read read;
  try {
    read.document = std::make_shared<const nlohmann::json>(parse(text));
    read.state = Read::State::kParsed;
  } catch (const Error& e) {
    read.state = Read::State::kInvalidJSON;
    read.error = e.what();
  }
  return read;
}

Read ReadAndParse(const std::string& path, const std::string& root,
                  nlohmann::json (*parse)(std::string_view text)) {
  // Where nothing stands there is nothing to follow; the check costs only files that exist.
  if (!root.empty() && base::LstatIfExists(path) && !base::StaysInside(root, path))
    return {Read::State::kOutsideRoot, nullptr, ""};
  const contract::FileRead file = contract::ReadFileOnce(path);
  // A default result already has the state kUnreadable.
  if (file.error) return {};
  Read read = Parsed(*file.text, parse);
  if (read.document != nullptr) {
    const std::optional<verify::ImportedSource> record = verify::RecordedImportedSource(*read.document);
    // The comparison uses the very text that was parsed, and it runs only when the document holds
    // an import record.
    read.editedSinceImport = record && verify::EditedSinceImport(*record, *file.text);
  }
  return read;
}

}  // namespace

Read ReadEvidence(const std::string& path, const std::string& root) {
  return ReadAndParse(path, root, jsonx::Parse);
}

Read ReadEvidenceToJudge(const std::string& path, const std::string& root) {
  return ReadAndParse(path, root, evidence::ParseJudged);
}

Read ReadManifestCached(const std::string& resolved_path) {
  // The one reading of the manifest every view shares (the scan's, the bundle's digest, the tree
  // identity), so that a manifest too large to keep is not read again for this one.
  Read read;
  // A path error is swallowed on purpose of the result's default: the state stays kUnreadable with
  // no message.
  try {
    read.document = contract::ReadManifestShared(resolved_path).document;
    read.state = Read::State::kParsed;
  } catch (const base::PathError&) {
  } catch (const Error& e) {
    const std::string prefix = resolved_path + ": JSON file is invalid: ";
    const std::string message = e.what();
    read.state = Read::State::kInvalidJSON;
    // Cuts the path and fixed wording off, leaving the parser's message alone as ReadAndParse
    // reports it. A message without that prefix is kept whole.
    read.error = message.starts_with(prefix) ? message.substr(prefix.size()) : message;
  }
  return read;
}

EvidenceFacts EvidenceFactsOf(const Read& read) {
  EvidenceFacts facts{read.state, false, std::nullopt};
  // An array or a plain value parses too; it keeps the state kParsed but has no pending mark and
  // no import record.
  if (read.document != nullptr && read.document->is_object()) {
    facts.pending = evidence::ArtifactPending(*read.document);
    facts.importedSource = verify::RecordedImportedSource(*read.document);
    facts.editedSinceImport = read.editedSinceImport;
  }
  return facts;
}

EvidenceFacts CachedEvidenceFacts(const std::string& key, const std::function<EvidenceFacts()>& compute) {
  // The prefix differs for facts, codes and sections, so the same caller key can be used for all
  // three without their answers meeting.
  return contract::Remembered<EvidenceFacts>("facts\n" + key, compute);
}

contract::StringList CachedCodes(const std::string& key,
                                 const std::function<contract::StringList()>& compute) {
  return contract::Remembered<contract::StringList>("codes\n" + key, compute);
}

Sections CachedSectionStatuses(const std::string& key, const std::function<Sections()>& compute) {
  return contract::Remembered<Sections>("sections\n" + key, compute);
}

}  // namespace vellora::livereplay::planning
