/*
 * Locates parity files by building an ordered list of candidates and taking the first that exists,
 * then reads the JSON and picks out its entries per domain. FindParityFile gathers the candidates
 * and FirstExisting makes them absolute and checks them; ReadParityFile, ParityDomainEntries and
 * ParityEntryDomain together feed ParityDomainItems. The state kept here is the override behind
 * SearchFoldersOverride. FindParitySearchFolders looks at it before asking the process, so it also
 * changes what FindParityFile and PathUnderRoot see.
 */
#include "livereplay/contract/parity_files.h"

#include <nlohmann/json.hpp>
#include <optional>
#include <set>

#include "base/env.h"
#include "base/files.h"
#include "base/paths.h"
#include "base/unicode.h"
#include "jsonx/jsonx.h"
#include "livereplay/contract/command_reads.h"
#include "metadata/domain_vocabulary.h"
#include "metadata/values.h"

namespace vellora::livereplay::contract {
namespace {

// An empty optional means no override, which differs from an override whose folders are both ""
// (unknown). Access is not synchronised.
std::optional<ParitySearchFolders>& SearchFoldersOverride() {
  static std::optional<ParitySearchFolders> value;
  return value;
}

// Without an absolute working folder a relative path comes back unchanged, not even cleaned.
// FirstExisting still checks such a path, while PathUnderRoot answers false for it.
std::string AbsoluteOrAsIs(const std::string& path, const std::string& working_dir) {
  if (base::IsAbsPath(path)) return base::CleanPath(path);
  if (working_dir.empty() || !base::IsAbsPath(working_dir)) return path;
  return base::AbsPath(path, working_dir);
}

enum class Want { kFile, kDirectory };

std::string FirstExisting(const StringList& candidates, const std::string& working_dir, Want want) {
  std::set<std::string> tried;
  for (const std::string& candidate : candidates) {
    std::string path = base::TrimSpace(candidate);
    if (path.empty()) continue;
    path = AbsoluteOrAsIs(path, working_dir);
    // Compared after the path is made absolute, so different spellings of one place cost one stat.
    // Repeats are common: a program in /w/build and a command run in /w both reach /w and /
    // through their ancestors.
    if (!tried.insert(path).second) continue;
    try {
      std::optional<base::FileInfo> info = base::StatIfExists(path);
      // An entry of the wrong kind does not end the search: a directory that bears the wanted
      // file's name is passed over.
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

StringList PathAncestors(std::string_view path) {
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

ParitySearchFolders FindParitySearchFolders(const std::string& cwd) {
  // The override wins over `cwd` as well; relative candidates still follow `cwd` through
  // ParityResolveFolder.
  if (SearchFoldersOverride()) return *SearchFoldersOverride();
  ParitySearchFolders folders;
  // Each lookup has its own try, so failing to find one folder still leaves the other to search.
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

// The initialisers save the current override before the body replaces it. `had_previous_` is
// needed because `previous_` alone cannot tell "no override" from one with empty folders.
ScopedParitySearchFoldersForTesting::ScopedParitySearchFoldersForTesting(std::string executable_path,
                                                                         std::string working_dir)
    : had_previous_(SearchFoldersOverride().has_value()),
      previous_(SearchFoldersOverride().value_or(ParitySearchFolders{})) {
  // An empty path skips PathDir so that the folder stays "", the mark for unknown.
  std::string dir = executable_path.empty() ? "" : base::PathDir(executable_path);
  SearchFoldersOverride() = ParitySearchFolders{std::move(dir), std::move(working_dir)};
}

// Puts back what the constructor found, so nested objects must end in the reverse order of their
// creation.
ScopedParitySearchFoldersForTesting::~ScopedParitySearchFoldersForTesting() {
  if (had_previous_) {
    SearchFoldersOverride() = previous_;
  } else {
    SearchFoldersOverride().reset();
  }
}

std::string FirstParityFile(const StringList& candidates, const std::string& working_dir) {
  return FirstExisting(candidates, working_dir, Want::kFile);
}

std::string FirstParityDirectory(const StringList& candidates, const std::string& working_dir) {
  return FirstExisting(candidates, working_dir, Want::kDirectory);
}

StringList ParityProjectCandidatePaths(std::string_view project, std::string_view file_name) {
  return {base::JoinPaths(project, "vl-metadata-service/src/test/resources/parity", file_name),
          base::JoinPaths(project, "src/test/resources/parity", file_name),
          base::JoinPaths(project, "test-fixtures/vador/parity", file_name),
          base::JoinPaths(project, "docs/specs", file_name),
          base::JoinPaths(project, "outputs/setup-svc-live-replay", file_name)};
}

// The order is the priority, as the first existing file wins. It differs from
// ParityProjectCandidatePaths: here test-fixtures comes before vl-metadata-service.
StringList ParitySearchCandidatePaths(std::string_view dir, std::string_view file_name) {
  return {base::JoinPaths(dir, "test-fixtures/vador/parity", file_name),
          base::JoinPaths(dir, "vl-metadata-service/src/test/resources/parity", file_name),
          base::JoinPaths(dir, "src/test/resources/parity", file_name)};
}

// The two can differ under an override: with `cwd` "/p" and an overridden working folder of "",
// relative candidates are read in /p although no ancestors of /p are searched.
std::string ParityResolveFolder(const std::string& cwd, const ParitySearchFolders& folders) {
  return cwd.empty() ? folders.workingDir : cwd;
}

std::string FindParityFile(std::string_view file_name, const char* variable, std::string_view project,
                           const std::string& cwd) {
  ParitySearchFolders folders = FindParitySearchFolders(cwd);
  StringList candidates;
  // The variable names the file itself, not a folder. A value that leads to no file is no error;
  // the search goes on with the places below.
  if (std::string named = base::TrimSpace(base::Getenv(variable)); !named.empty())
    candidates.push_back(std::move(named));
  if (!project.empty()) AppendAll(candidates, ParityProjectCandidatePaths(project, file_name));
  if (std::string skill = base::TrimSpace(base::Getenv(kParitySkillRootVariable)); !skill.empty())
    AppendAll(candidates, ParitySearchCandidatePaths(skill, file_name));
  // All ancestors of the program's folder come before the working folder, so a match far above the
  // program beats one right in the working folder. An unknown folder ("") has no ancestors and
  // adds nothing.
  for (const std::string* start : {&folders.executableDir, &folders.workingDir}) {
    for (const std::string& dir : PathAncestors(*start))
      AppendAll(candidates, ParitySearchCandidatePaths(dir, file_name));
  }
  return FirstParityFile(candidates, ParityResolveFolder(cwd, folders));
}

bool PathUnderRoot(std::string_view path, std::string_view root, const std::string& cwd) {
  std::string p = base::TrimSpace(path);
  std::string r = base::TrimSpace(root);
  if (p.empty() || r.empty()) return false;
  std::string working_dir = ParityResolveFolder(cwd, FindParitySearchFolders(cwd));
  p = AbsoluteOrAsIs(p, working_dir);
  r = AbsoluteOrAsIs(r, working_dir);
  if (!base::IsAbsPath(p) || !base::IsAbsPath(r)) return false;
  try {
    // Comparing by relative path respects folder boundaries: for root /a/b, the path /a/b/c gives
    // "c" and is inside, while /a/bc gives "../bc" and is not, though it starts with the same
    // text.
    std::string rel = base::RelPath(r, p);
    return rel == "." || (rel != ".." && !rel.starts_with("../"));
  } catch (const Error&) {
    return false;
  }
}

nlohmann::json ReadParityFile(const std::string& path, ParityReadFailure& failure, std::string& error) {
  // Both outputs are set before anything can fail, so callers may pass an uninitialised `failure`,
  // as ParityDomainItems does.
  failure = ParityReadFailure::kNone;
  error.clear();
  std::string content;
  try {
    // Read once per command: the preflight's checks each look at the matrix.
    content = *ReadTextOnce(path);
  } catch (const Error& e) {
    failure = ParityReadFailure::kUnreadable;
    error = e.what();
    return nlohmann::json::object();
  }
  try {
    nlohmann::json value = jsonx::Parse(content);
    if (value.is_null()) return nlohmann::json::object();
    if (value.is_object()) return value;
    // No return here: a value of another type and a text that does not parse both reach the
    // kNotObject line below, each with its own reason in `error`.
    error = jsonx::NotAnObjectText(value);
  } catch (const Error& e) {
    error = e.what();
  }
  failure = ParityReadFailure::kNotObject;
  return nlohmann::json::object();
}

// The pointers lead into `file`, which must outlive them and stay unchanged while they are used;
// never pass a temporary.
std::vector<const nlohmann::json*> ParityDomainEntries(const nlohmann::json& file) {
  std::vector<const nlohmann::json*> entries;
  auto domains = file.find("domains");
  if (domains == file.end() || !domains->is_array()) return entries;
  for (const nlohmann::json& item : *domains) {
    if (item.is_object()) entries.push_back(&item);
  }
  return entries;
}

std::string ParityEntryDomain(const nlohmann::json& entry) {
  std::string name = metadata::StringValue(entry, "domain");
  if (name.empty()) name = metadata::StringValue(entry, "name");
  return metadata::NormalizeDomain(name);
}

std::string ParityEntryStatus(const nlohmann::json& entry) {
  std::string status = metadata::StringValue(entry, "status");
  if (status.empty()) status = metadata::StringValue(entry, "currentStatus");
  return base::ToLower(base::TrimSpace(status));
}

// An empty array gives an empty list, not nullopt, so a caller can tell "nothing listed" from "no
// list".
std::optional<StringList> ParityEntryList(const nlohmann::json& entry, std::string_view key) {
  auto it = entry.find(key);
  if (it == entry.end() || !it->is_array()) return std::nullopt;
  return metadata::ToStringList(*it);
}

std::map<std::string, nlohmann::json> ParityDomainItems(std::string_view path) {
  std::map<std::string, nlohmann::json> items;
  std::string trimmed = base::TrimSpace(path);
  if (trimmed.empty()) return items;
  ParityReadFailure failure;
  std::string error;
  nlohmann::json file = ReadParityFile(trimmed, failure, error);
  if (failure != ParityReadFailure::kNone) return items;
  for (const nlohmann::json* entry : ParityDomainEntries(file)) {
    std::string domain = ParityEntryDomain(*entry);
    // The entry is copied because `file` ends with this function, and the pointers into it end
    // too.
    if (!domain.empty()) items[domain] = *entry;
  }
  return items;
}

}  // namespace vellora::livereplay::contract
