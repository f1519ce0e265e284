// The contract identity every live replay document carries (version and fingerprint), the project
// identity that ties a document to its project folder, the manifest status fields an operation
// must carry, the passed status words, and the three comparisons of string lists (missing,
// unexpected, duplicate entries) that the validators share. Nothing here fails or writes.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "livereplay/contract/catalog.h"

namespace vellora::livereplay::contract {

inline constexpr std::string_view kContractVersion = "setup-svc-live-replay-contract/v1";

// The compact JSON text that the fingerprint hashes: {"version","domains":[{"domain",
// "requiredTables","runtimeEffects","queryReadbackExpectations","operations":[{"operation",
// "requiredEvidence","evidenceFiles"}]}]}, every key present, evidence paths with "/".
std::string ContractText(const std::vector<Domain>& rows);

// "sha256:" and the 64 lower-case hex digits of the SHA-256 of ContractText(rows).
// Evidence texts, status and approval flag of the rows do not take part.
std::string ContractFingerprint(const std::vector<Domain>& rows);

// The fingerprint of the built-in catalog; computed once per process (it depends on built-in
// data only).
const std::string& ExpectedContractFingerprint();

// The identity issues of a recorded pair, in order: "missing contractVersion" or
// "contractVersion mismatch", then "missing contractFingerprint" or "contractFingerprint
// mismatch"; both compared exactly after trimming. nullopt when there are none.
std::optional<StringList> ContractIdentityIssues(std::string_view version, std::string_view fingerprint);

// "setupSvcEvidenceStatus", "metadataServiceEvidenceStatus", "queryEvidenceStatus",
// "normalizedDiffStatus", and "cleanupStatus" unless the trimmed, lower-cased operation is "query".
StringList RequiredEvidence(std::string_view operation);

// True when `status`, trimmed and lower-cased, is "passed", "success", "verified" or "successful".
bool PassedStatus(std::string_view status);

// The path rule by which a project recorded in a document (manifests, evidence files, normalized
// diffs, bundles, packets) is the project at hand, where no evidence tree identity decides it
// (tree_identity.h: packets, and trees laid out before trees had one). Both are taken as paths:
// trimmed, cleaned ("\" read as "/"), made absolute against `cwd` (the process's folder when
// empty) and compared exactly, letter case included; a blank `current` is the working folder. So
// "." recorded matches "." typed in the same folder, and a trailing separator makes no difference,
// but a tree copied elsewhere keeps paths that name its first home.

// The form a project is recorded in: `path` trimmed, "." when blank.
std::string RecordedProject(std::string_view path);

// True when `recorded` (not blank) is the project `current` by the path rule above.
bool SameProject(std::string_view current, std::string_view recorded, const std::string& cwd = "");

// The folder a saved packet's or batch's relative project was typed from: the file's own folder
// when the recorded project names the project from there (a printed save writes the file where
// the project was typed), or, for a file inside the project, the folder above it whose spelling
// the recorded project is ("." typed inside it, "proj" from its parent). A packet kept where it
// was saved, or in the project it was saved for, is that project's from wherever the project is
// typed now. "" otherwise (no file, a blank or absolute recorded project, or another project's).
std::string PacketTypedFrom(std::string_view project, std::string_view recorded, std::string_view packet_file,
                            const std::string& cwd = "");

// nullopt when `recorded` is the same project as `current`; otherwise {"missing project"} for a
// blank `recorded` (even when `current` is blank too) or {"project mismatch"}.
std::optional<StringList> ProjectIdentityIssues(std::string_view current, std::string_view recorded,
                                                const std::string& cwd = "");

// A path recorded beside a project (a manifest or bundle path made by joining the project as
// typed), in a form that does not depend on how the project was typed: the lexical path from
// `project` to `path` (both trimmed, "\" read as "/", cleaned, blank project ".") when `path`
// lies inside it, else `path` cleaned. "proj/outputs/m.json" beside "proj", "outputs/m.json"
// beside "." and "/home/dev/proj/outputs/m.json" beside "/home/dev/proj" all give
// "outputs/m.json".
std::string ProjectRelativePath(std::string_view project, std::string_view path);

// `text` trimmed; in path mode also cleaned lexically with "\" read as a separator and written
// with "/" (leading ".." kept). Empty stays empty.
std::string ComparableString(std::string_view text, bool path_mode);

// A test seam: the non-empty comparable forms of `values`, sorted, each once: the set MissingStrings
// and UnexpectedStrings compare against. Nothing shipped calls it.
std::vector<std::string> StringSetForTesting(const StringList& values, bool path_mode);

// Each expected entry whose form is not among the actual forms, in expected order (repeats
// reported again); nullopt when none. Entries with an empty form are skipped.
std::optional<StringList> MissingStrings(const StringList& expected, const StringList& actual,
                                         bool path_mode);

// Each actual entry whose form is not among the expected forms, in actual order, repeats kept.
std::optional<StringList> UnexpectedStrings(const StringList& expected, const StringList& actual,
                                            bool path_mode);

// Each repeated form once, in the order of its second occurrence; nullopt when none.
std::optional<StringList> DuplicateStrings(const StringList& values, bool path_mode);

}  // namespace vellora::livereplay::contract
