#include "livereplay/planning/report_cache.h"

#include <map>
#include <nlohmann/json.hpp>

#include "base/contained.h"
#include "base/error.h"
#include "base/files.h"
#include "jsonx/jsonx.h"
#include "livereplay/contract/tree_identity.h"
#include "livereplay/evidence/judged_read.h"

namespace vellora::livereplay::planning {
namespace {

using Read = EvidenceRead;
using Sections = std::vector<evidence::EvidenceSectionStatus>;

struct ReportCache {
  std::map<std::string, Read> manifests;
  std::map<std::string, EvidenceFacts> facts;
  std::map<std::string, contract::StringList> codes;
  std::map<std::string, Sections> sections;
};

// Per thread, so that commands run side by side in one process never share answers.
thread_local ReportCache* active = nullptr;

Read ReadAndParse(const std::string& path, const std::string& root,
                  nlohmann::json (*parse)(std::string_view text)) {
  Read read;
  // Where nothing stands there is nothing to follow; the check costs only files that exist.
  if (!root.empty() && base::LstatIfExists(path) && !base::StaysInside(root, path)) {
    read.state = Read::State::kOutsideRoot;
    return read;
  }
  base::FileContent file = base::ReadFileOrError(path);
  if (file.error) return read;
  try {
    read.document = std::make_shared<const nlohmann::json>(parse(file.content));
    read.state = Read::State::kParsed;
  } catch (const Error& e) {
    read.state = Read::State::kInvalidJSON;
    read.error = e.what();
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

namespace {

template <class Value>
Value Remembered(std::map<std::string, Value>* cache, const std::string& key,
                 const std::function<Value()>& compute) {
  if (cache == nullptr) return compute();
  auto found = cache->find(key);
  if (found == cache->end()) found = cache->emplace(key, compute()).first;
  return found->second;
}

}  // namespace

ReportCacheScope::ReportCacheScope() {
  if (active == nullptr) {
    active = new ReportCache();
    owner_ = true;
  }
}

ReportCacheScope::~ReportCacheScope() {
  if (!owner_) return;
  delete active;
  active = nullptr;
}

bool ReportCacheScope::Active() { return active != nullptr; }

Read ReadManifestCached(const std::string& resolved_path) {
  return Remembered<Read>(active == nullptr ? nullptr : &active->manifests, resolved_path, [&] {
    // A stage that ran before in the same scope (the audit's verdict) read it already.
    if (std::optional<contract::ManifestRead> shared = contract::ScopedManifestRead(resolved_path))
      return Read{Read::State::kParsed, shared->document, ""};
    // The stage's one read of the manifest also gives the tree's identity.
    const contract::ManifestReadMark mark = contract::MarkManifestRead(resolved_path);
    Read read = ReadEvidence(resolved_path);
    if (read.document) contract::NoteManifestRead(mark, resolved_path, *read.document);
    return read;
  });
}

EvidenceFacts EvidenceFactsOf(const Read& read) {
  EvidenceFacts facts{read.state, false, std::nullopt};
  if (read.document != nullptr && read.document->is_object()) {
    facts.pending = evidence::ArtifactPending(*read.document);
    facts.importedSource = import::RecordedImportedSource(*read.document);
    facts.editedSinceImport = facts.importedSource && !facts.importedSource->written.empty() &&
                              import::WrittenDigest(*read.document) != facts.importedSource->written;
  }
  return facts;
}

EvidenceFacts CachedEvidenceFacts(const std::string& key, const std::function<EvidenceFacts()>& compute) {
  return Remembered<EvidenceFacts>(active == nullptr ? nullptr : &active->facts, key, compute);
}

contract::StringList CachedCodes(const std::string& key,
                                 const std::function<contract::StringList()>& compute) {
  return Remembered<contract::StringList>(active == nullptr ? nullptr : &active->codes, key, compute);
}

Sections CachedSectionStatuses(const std::string& key, const std::function<Sections()>& compute) {
  return Remembered<Sections>(active == nullptr ? nullptr : &active->sections, key, compute);
}

}  // namespace vellora::livereplay::planning
