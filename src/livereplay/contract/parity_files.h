// How the live replay finds and reads the parity files that live outside the evidence tree: the
// parity matrix and the replay test evidence (both kept with the MetadataService parity tests)
// and the folder of the parity test sources. A search tries an environment variable, fixed
// places in the project, the skill root, then the running program's folder and the working
// folder with each of their ancestors; the first usable candidate wins. Nothing here writes or
// throws.
#pragma once

#include <map>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "livereplay/contract/catalog.h"

namespace vellora::livereplay::contract {

inline constexpr const char* kParitySkillRootVariable = "VELLORA_VADOR_SKILL_ROOT";

// The path itself, then the folder of the last element (cleaned) until an element is its own
// folder ("/" or "."): "/a/b" gives /a/b, /a, /; "a/b" gives a/b, a, ".". "" gives [].
StringList PathAncestors(std::string_view path);

// The two folders a search looks at beyond the project: the running program's folder and the
// working folder; "" when unknown. The working folder is `cwd` (the command's), else the
// process's; the program's folder comes from the running executable.
struct ParitySearchFolders {
  std::string executableDir;
  std::string workingDir;
};
ParitySearchFolders FindParitySearchFolders(const std::string& cwd);

// The folder relative candidates are read in: the command's working folder `cwd` when given (a
// project typed as "." is that folder, whatever the search looks at), else `folders.workingDir`.
std::string ParityResolveFolder(const std::string& cwd, const ParitySearchFolders& folders);

// While alive, FindParitySearchFolders gives the executable's folder (`executablePath`'s folder) and
// `workingDir` instead, "" meaning unknown (that step of a search is left out, and relative
// candidates stay relative). For tests: no stray parity file above a build tree is found. Not
// thread-safe.
class ScopedParitySearchFoldersForTesting {
 public:
  ScopedParitySearchFoldersForTesting(std::string executable_path, std::string working_dir);
  ~ScopedParitySearchFoldersForTesting();
  ScopedParitySearchFoldersForTesting(const ScopedParitySearchFoldersForTesting&) = delete;
  ScopedParitySearchFoldersForTesting& operator=(const ScopedParitySearchFoldersForTesting&) = delete;

 private:
  bool had_previous_;
  ParitySearchFolders previous_;
};

// The first of `candidates` that names an existing entry (links followed) of the wanted kind: a
// file that is not a directory, or a directory. Each is trimmed (blank ones skipped) and made
// absolute against `workingDir` (kept as it is when that is ""); one already tried is skipped.
// "" when none qualifies.
std::string FirstParityFile(const StringList& candidates, const std::string& working_dir);
std::string FirstParityDirectory(const StringList& candidates, const std::string& working_dir);

// The five places of `fileName` in a project: vl-metadata-service/src/test/resources/parity,
// src/test/resources/parity, test-fixtures/vador/parity, docs/specs, outputs/setup-svc-live-replay.
StringList ParityProjectCandidatePaths(std::string_view project, std::string_view file_name);

// The three places of `fileName` under a search folder: test-fixtures/vador/parity,
// vl-metadata-service/src/test/resources/parity, src/test/resources/parity.
StringList ParitySearchCandidatePaths(std::string_view dir, std::string_view file_name);

// The whole file search: the trimmed value of `variable`, the project's five places (when
// `project` is not empty), the skill root's three, then the three of the program's folder and of
// the working folder, each with its ancestors, nearest first. The first existing file, or "".
std::string FindParityFile(std::string_view file_name, const char* variable, std::string_view project,
                           const std::string& cwd);

// True when `path` lies inside `root` (both trimmed and non-empty, cleaned and made absolute
// against the working folder): the relative path from root to path is "." or does not climb out.
bool PathUnderRoot(std::string_view path, std::string_view root, const std::string& cwd = "");

enum class ParityReadFailure { kNone, kUnreadable, kNotObject };

// The JSON object in the file at `path` (a file holding null gives {}). On failure: {} with
// `failure` set and `error` the reason (the file system's or the JSON reader's words).
nlohmann::json ReadParityFile(const std::string& path, ParityReadFailure& failure, std::string& error);

// The elements of the file's "domains" array that are JSON objects, in order; [] when there is
// no such array.
std::vector<const nlohmann::json*> ParityDomainEntries(const nlohmann::json& file);

// NormalizeDomain of the entry's "domain" text, else its "name" text.
std::string ParityEntryDomain(const nlohmann::json& entry);

// The entry's "status" text, else its "currentStatus" text, trimmed and lower-cased.
std::string ParityEntryStatus(const nlohmann::json& entry);

// The list under `key` when it is a JSON array (ToStringList of it); nullopt otherwise.
std::optional<StringList> ParityEntryList(const nlohmann::json& entry, std::string_view key);

// Normalised domain -> entry for every object element of "domains" of the file at `path` whose
// domain is not empty; a later entry replaces an earlier one, domains outside the catalog kept.
// Empty for a blank path or a file that cannot be read or is no JSON object.
std::map<std::string, nlohmann::json> ParityDomainItems(std::string_view path);

}  // namespace vellora::livereplay::contract
