#include "livereplay/contract/parity_files.h"

#include <nlohmann/json.hpp>
#include <optional>
#include <set>

#include "base/env.h"
#include "base/files.h"
#include "base/paths.h"
#include "base/unicode.h"
#include "jsonx/jsonx.h"
#include "metadata/domain_vocabulary.h"
#include "metadata/values.h"

namespace vellora::livereplay {
namespace {

std::optional<ParitySearchFolders>& SearchFoldersOverride() {
  static std::optional<ParitySearchFolders> value;
  return value;
}

std::string AbsoluteOrAsIs(const std::string& path, const std::string& workingDir) {
  if (base::IsAbsPath(path)) return base::CleanPath(path);
  if (workingDir.empty() || !base::IsAbsPath(workingDir)) return path;
  return base::AbsPath(path, workingDir);
}

enum class Want { kFile, kDirectory };

std::string FirstExisting(const StringList& candidates, const std::string& workingDir, Want want) {
  std::set<std::string> tried;
  for (const std::string& candidate : candidates) {
    std::string path = base::TrimSpace(candidate);
    if (path.empty()) continue;
    path = AbsoluteOrAsIs(path, workingDir);
    if (!tried.insert(path).second) continue;
    try {
      std::optional<base::FileInfo> info = base::StatIfExists(path);
      if (info && info->IsDir() == (want == Want::kDirectory)) return path;
    } catch (const Error&) {
      // Not reachable (a file on the way, no permission): the next candidate is tried.
    }
  }
  return "";
}

void AppendAll(StringList& out, StringList more) {
  for (std::string& item : more) out.push_back(std::move(item));
}

}  // namespace

StringList setupSvcLiveReplayPathAncestors(std::string_view path) {
  StringList out;
  if (path.empty()) return out;
  out.emplace_back(path);
  for (;;) {
    std::string parent = base::PathDir(out.back());
    if (parent == out.back()) break;
    out.push_back(std::move(parent));
  }
  return out;
}

ParitySearchFolders paritySearchFolders(const std::string& cwd) {
  if (SearchFoldersOverride()) return *SearchFoldersOverride();
  ParitySearchFolders folders;
  try {
    folders.executableDir = base::PathDir(base::ExecutablePath());
  } catch (const Error&) {
    // Unknown: the program's folder is left out of the search.
  }
  folders.workingDir = cwd;
  if (folders.workingDir.empty()) {
    try {
      folders.workingDir = base::CurrentDir();
    } catch (const Error&) {
      // Unknown as well.
    }
  }
  return folders;
}

ScopedParitySearchFoldersForTesting::ScopedParitySearchFoldersForTesting(std::string executablePath,
                                                                         std::string workingDir)
    : had_previous_(SearchFoldersOverride().has_value()),
      previous_(SearchFoldersOverride().value_or(ParitySearchFolders{})) {
  std::string dir = executablePath.empty() ? "" : base::PathDir(executablePath);
  SearchFoldersOverride() = ParitySearchFolders{std::move(dir), std::move(workingDir)};
}

ScopedParitySearchFoldersForTesting::~ScopedParitySearchFoldersForTesting() {
  if (had_previous_) {
    SearchFoldersOverride() = previous_;
  } else {
    SearchFoldersOverride().reset();
  }
}

std::string firstParityFile(const StringList& candidates, const std::string& workingDir) {
  return FirstExisting(candidates, workingDir, Want::kFile);
}

std::string firstParityDirectory(const StringList& candidates, const std::string& workingDir) {
  return FirstExisting(candidates, workingDir, Want::kDirectory);
}

StringList parityProjectCandidatePaths(std::string_view project, std::string_view fileName) {
  return {base::JoinPaths(project, "vl-metadata-service/src/test/resources/parity", fileName),
          base::JoinPaths(project, "src/test/resources/parity", fileName),
          base::JoinPaths(project, "test-fixtures/vador/parity", fileName),
          base::JoinPaths(project, "docs/specs", fileName),
          base::JoinPaths(project, "outputs/setup-svc-live-replay", fileName)};
}

StringList paritySearchCandidatePaths(std::string_view dir, std::string_view fileName) {
  return {base::JoinPaths(dir, "test-fixtures/vador/parity", fileName),
          base::JoinPaths(dir, "vl-metadata-service/src/test/resources/parity", fileName),
          base::JoinPaths(dir, "src/test/resources/parity", fileName)};
}

std::string parityResolveFolder(const std::string& cwd, const ParitySearchFolders& folders) {
  return cwd.empty() ? folders.workingDir : cwd;
}

std::string findParityFile(std::string_view fileName, const char* variable, std::string_view project,
                           const std::string& cwd) {
  ParitySearchFolders folders = paritySearchFolders(cwd);
  StringList candidates;
  if (std::string named = base::TrimSpace(base::Getenv(variable)); !named.empty())
    candidates.push_back(std::move(named));
  if (!project.empty()) AppendAll(candidates, parityProjectCandidatePaths(project, fileName));
  if (std::string skill = base::TrimSpace(base::Getenv(kParitySkillRootVariable)); !skill.empty())
    AppendAll(candidates, paritySearchCandidatePaths(skill, fileName));
  for (const std::string* start : {&folders.executableDir, &folders.workingDir}) {
    for (const std::string& dir : setupSvcLiveReplayPathAncestors(*start))
      AppendAll(candidates, paritySearchCandidatePaths(dir, fileName));
  }
  return firstParityFile(candidates, parityResolveFolder(cwd, folders));
}

bool setupSvcLiveReplayPathUnderRoot(std::string_view path, std::string_view root, const std::string& cwd) {
  std::string p = base::TrimSpace(path);
  std::string r = base::TrimSpace(root);
  if (p.empty() || r.empty()) return false;
  std::string workingDir = parityResolveFolder(cwd, paritySearchFolders(cwd));
  p = AbsoluteOrAsIs(p, workingDir);
  r = AbsoluteOrAsIs(r, workingDir);
  if (!base::IsAbsPath(p) || !base::IsAbsPath(r)) return false;
  try {
    std::string rel = base::RelPath(r, p);
    return rel == "." || (rel != ".." && !rel.starts_with("../"));
  } catch (const Error&) {
    return false;
  }
}

nlohmann::json readParityFile(const std::string& path, ParityReadFailure& failure, std::string& error) {
  failure = ParityReadFailure::kNone;
  error.clear();
  std::string content;
  try {
    content = base::ReadFile(path);
  } catch (const Error& e) {
    failure = ParityReadFailure::kUnreadable;
    error = e.what();
    return nlohmann::json::object();
  }
  try {
    nlohmann::json value = jsonx::Parse(content);
    if (value.is_null()) return nlohmann::json::object();
    if (value.is_object()) return value;
    error = jsonx::NotAnObjectText(value);
  } catch (const Error& e) {
    error = e.what();
  }
  failure = ParityReadFailure::kNotObject;
  return nlohmann::json::object();
}

std::vector<const nlohmann::json*> parityDomainEntries(const nlohmann::json& file) {
  std::vector<const nlohmann::json*> entries;
  auto domains = file.find("domains");
  if (domains == file.end() || !domains->is_array()) return entries;
  for (const nlohmann::json& item : *domains) {
    if (item.is_object()) entries.push_back(&item);
  }
  return entries;
}

std::string parityEntryDomain(const nlohmann::json& entry) {
  std::string name = metadata::stringValue(entry, "domain");
  if (name.empty()) name = metadata::stringValue(entry, "name");
  return metadata::normalizeDomain(name);
}

std::string parityEntryStatus(const nlohmann::json& entry) {
  std::string status = metadata::stringValue(entry, "status");
  if (status.empty()) status = metadata::stringValue(entry, "currentStatus");
  return base::ToLower(base::TrimSpace(status));
}

std::optional<StringList> parityEntryList(const nlohmann::json& entry, std::string_view key) {
  auto it = entry.find(key);
  if (it == entry.end() || !it->is_array()) return std::nullopt;
  return metadata::stringList(*it);
}

std::map<std::string, nlohmann::json> parityDomainItems(std::string_view path) {
  std::map<std::string, nlohmann::json> items;
  std::string trimmed = base::TrimSpace(path);
  if (trimmed.empty()) return items;
  ParityReadFailure failure;
  std::string error;
  nlohmann::json file = readParityFile(trimmed, failure, error);
  if (failure != ParityReadFailure::kNone) return items;
  for (const nlohmann::json* entry : parityDomainEntries(file)) {
    std::string domain = parityEntryDomain(*entry);
    if (!domain.empty()) items[domain] = *entry;
  }
  return items;
}

}  // namespace vellora::livereplay
