// The evidence tree under outputs/setup-svc-live-replay/ and the path rules every live replay
// stage shares: where the manifest is, which files an operation has, the contract path form in
// which evidence paths are compared and recorded, how a listed file is found and resolved, the
// artifact type of a path, how a path is quoted in a printed command, and slugs for file names.
// Only ReadArtifactMap and WorklistSuggestedSourceExists
// touch the file system; nothing here throws. Joins drop empty parts and clean the result, and
// an absolute later part does not replace the earlier ones.
#pragma once

#include <map>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "livereplay/contract/catalog.h"

namespace vellora::livereplay::contract {

// The default manifest location, relative to the project.
inline constexpr std::string_view kRoot = "outputs/setup-svc-live-replay";

// The file the printed packet save writes (in the working folder of the printed commands) and the
// printed packet runs read back with "@".
inline constexpr std::string_view kSavedPacketFile = "setup-svc-live-replay-packet.json";

// The manifest path: the default under `project` for a blank argument; otherwise the argument
// without one leading "@", used uncleaned when absolute, cleaned as it is when `project` is
// relative and the argument already lies under it (the form this function prints), else joined to
// `project` and cleaned (a lone "@" gives the project folder).
std::string ManifestPathFor(std::string_view project, std::string_view manifest_arg);

// outputs/setup-svc-live-replay/<domain>/<operation>/ with setup-svc.json, metadata-service.json,
// query-readback.json, normalized-diff.json and, when `withCleanup`, cleanup.json.
StringList EvidenceFiles(std::string_view domain, std::string_view operation, bool with_cleanup);

// The contract path of `path`: trimmed ("" when blank), "\" read as "/", cleaned; an absolute
// path inside the (absolute) project made relative to it. Separators are "/".
std::string EvidencePathForContract(std::string_view project, std::string_view path);

// Contract path -> path as listed; blank entries left out; a later entry with the same contract
// path replaces an earlier one.
std::map<std::string, std::string> EvidenceFileMap(std::string_view project, const StringList& paths);

struct EvidenceFileIssues {
  StringList missing;     // expected contract paths not listed, in expected order
  StringList unexpected;  // listed contract paths not expected, in listed order
  StringList duplicate;   // listed paths repeated (path mode of the string comparisons)
};

EvidenceFileIssues EvidenceFileContractIssues(std::string_view project, const StringList& expected,
                                              const StringList& listed);

// The base name of `path` ("\" read as "/") without its last extension, normalised:
// outputs\x\Query_Readback.JSON gives "query-readback".
std::string ArtifactType(std::string_view path);

// `type` trimmed, lower-cased, each "_" and blank turned into "-".
std::string NormalizeArtifactType(std::string_view type);

// The evidence file paths `value` holds: for an array, its texts trimmed (blank ones dropped) and
// for each object the first non-empty StringValue of "path", "file", "name"; otherwise [].
StringList EvidenceFileList(const nlohmann::json& value);

// The listed entry that matches `wanted`: first one that, cleaned with "/" separators, equals it
// or ends with "/" and it; then the first whose base name equals its base name; else "".
std::string FindEvidenceFile(const StringList& listed, std::string_view wanted);

// The path to open: trimmed, "\" read as "/" (as the contract path reads it, so that the file
// checked is the file opened); absolute as it is; relative joined to `project` and cleaned.
std::string ResolveEvidenceFile(std::string_view project, std::string_view path);

// The artifact's JSON object (a file holding null gives {}), or nullopt when the resolved file is
// missing, unreadable or not a JSON object.
std::optional<nlohmann::json> ReadArtifactMap(std::string_view project, std::string_view path);

// A path for a printed command line: "." when blank; as it is when made only of ASCII letters,
// digits and _ @ % + = : , . / -; otherwise inside single quotes, each "'" written as '\''.
std::string ShellPath(std::string_view path);
// ShellPath of a path given to a command other than vellora (mkdir, chmod, mv): a relative path
// that begins with "-" is written "./-…", so the command never reads it as an option.
std::string ShellPathArgument(std::string_view path);

// `name` trimmed and lower-cased, each run of characters other than a-z and 0-9 turned into one
// "-", "-" stripped at both ends. May be empty.
std::string RepairQueueSlug(std::string_view name);

// The slug of `text`, or "all" when `text` is blank after trimming: a name part that can never
// leave the folder it is put in ("../x" gives "x").
std::string FilenameToken(std::string_view text);

// "captures" joined with the artifact path (trimmed, one leading "@" dropped).
std::string WorklistSuggestedSourcePath(std::string_view artifact_path);

// True when `sourcePath` is not blank and the project path joined with it names an existing
// entry that is not a directory (links followed).
bool WorklistSuggestedSourceExists(std::string_view project_path, std::string_view source_path);

}  // namespace vellora::livereplay::contract
