/*
 * Turns operation names, listed evidence entries and command arguments into the path strings that
 * live replay stages compare, open and print. Two forms run side by side: EvidencePathForContract
 * gives the form in which lists are compared, ResolveEvidenceFile the form in which a file is
 * opened. The functions share no mutable state and need no order of calls. Those that read the
 * disk turn an Error into nullopt or false, so a caller sees a plain "not there" instead of an
 * exception.
 */
#include "livereplay/contract/layout.h"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "base/contained.h"
#include "base/error.h"
#include "base/files.h"
#include "base/paths.h"
#include "base/unicode.h"
#include "console/request_note.h"
#include "livereplay/contract/command_reads.h"
#include "livereplay/contract/identity.h"
#include "metadata/values.h"

namespace vellora::livereplay::contract {
namespace {

// EvidenceFiles lists the names in this order, and the order carries through to the `missing` list
// of EvidenceFileContractIssues. cleanup.json stays out because it is added only on request.
constexpr std::string_view kEvidenceFileNames[] = {"setup-svc.json", "metadata-service.json",
                                                   "query-readback.json", "normalized-diff.json"};

std::string Slashes(std::string_view text) {
  std::string out(text);
  std::replace(out.begin(), out.end(), '\\', '/');
  return out;
}

// The result is a view into `text`, so the caller must keep that string alive; both callers hold
// the trimmed text in a named local for this. Only one "@" goes: "@@a" gives "@a".
std::string_view DropAt(std::string_view text) {
  if (!text.empty() && text.front() == '@') text.remove_prefix(1);
  return text;
}

}  // namespace

std::string ManifestPathFor(std::string_view project, std::string_view manifest_arg) {
  std::string arg = base::TrimSpace(manifest_arg);
  if (arg.empty()) return base::JoinPaths(project, "outputs", "setup-svc-live-replay", "manifest.json");
  std::string_view rest = DropAt(arg);
  if (base::IsAbsPath(rest)) return std::string(rest);
  // Printed commands name the manifest as this function gave it, so for a project named relative
  // to the working folder the argument already starts with the project: joining it again would
  // point under <project>/<project>.
  if (!base::IsAbsPath(project)) {
    std::string folder = base::CleanPath(project);
    std::string path = base::CleanPath(rest);
    // The added "/" makes the match stop at a folder boundary. With project "demo", "demo/m.json"
    // is returned as it is, while "demo2/m.json" goes on to the join and gives
    // "demo/demo2/m.json".
    if (folder != "." && path.starts_with(folder + "/")) return path;
  }
  return base::JoinPaths(project, rest);
}

StringList EvidenceFiles(std::string_view domain, std::string_view operation, bool with_cleanup) {
  // The folder cleaned once: a plain file name appended to a clean relative folder stays clean.
  const std::string folder = base::JoinPaths("outputs", "setup-svc-live-replay", domain, operation);
  // The folder can clean down to ".": domain ".." and operation ".." cancel both leading folders.
  // A "./" prefix would then break the clean form in which these paths are compared, so the bare
  // name is used.
  auto file = [&](std::string_view name) {
    return folder == "." ? std::string(name) : folder + "/" + std::string(name);
  };
  StringList files;
  files.reserve(std::size(kEvidenceFileNames) + 1);
  for (std::string_view name : kEvidenceFileNames) files.push_back(file(name));
  if (with_cleanup) files.push_back(file("cleanup.json"));
  return files;
}

std::string EvidencePathForContract(std::string_view project, std::string_view path) {
  std::string trimmed = base::TrimSpace(path);
  if (trimmed.empty()) return "";
  // Both branches end up as a string_view. The string Slashes makes lives until the end of this
  // statement, long enough for CleanPath; keeping the view in a variable of its own would leave it
  // dangling.
  std::string cleaned =
      base::CleanPath(trimmed.find('\\') == std::string::npos ? std::string_view(trimmed) : Slashes(trimmed));
  if (base::IsAbsPath(cleaned)) {
    try {
      std::string rel = base::RelPath(project, cleaned);
      // The slash in "../" matters: an entry named "..data" inside the project is still inside,
      // while "../x" is not. The project folder itself (".") keeps its absolute form.
      if (rel != "." && rel != ".." && !rel.starts_with("../")) return rel;
    } catch (const Error&) {
      // No relative form (a relative project path): the absolute path stands.
    }
  }
  return cleaned;
}

std::map<std::string, std::string> EvidenceFileMap(std::string_view project, const StringList& paths) {
  std::map<std::string, std::string> map;
  for (const std::string& path : paths) {
    std::string key = EvidencePathForContract(project, path);
    if (!key.empty()) map[key] = path;
  }
  return map;
}

EvidenceFileIssues EvidenceFileContractIssues(std::string_view project, const StringList& expected,
                                              const StringList& listed) {
  auto contract = [&](const StringList& paths) {
    StringList out;
    for (const std::string& path : paths) out.push_back(EvidencePathForContract(project, path));
    return out;
  };
  StringList want = contract(expected);
  StringList have = contract(listed);
  // Repeats in `values` are kept: want {a, b} and have {a, c, c} give missing {b} and unexpected
  // {c, c}. Blank paths have become "" by now and are skipped, so they count on neither side.
  auto not_in = [](const StringList& values, const StringList& others) {
    StringList out;
    for (const std::string& value : values) {
      if (!value.empty() && std::find(others.begin(), others.end(), value) == others.end())
        out.push_back(value);
    }
    return out;
  };
  EvidenceFileIssues issues;
  issues.missing = not_in(want, have);
  issues.unexpected = not_in(have, want);
  // Works on the paths as listed, not on `have`.
  issues.duplicate = DuplicateStrings(listed, true).value_or(StringList{});
  return issues;
}

std::string ArtifactType(std::string_view path) {
  std::string base = base::PathBase(Slashes(path));
  // Only the last extension goes: "cleanup.v2.json" gives "cleanup.v2". A name whose only dot
  // comes first, such as ".json", gives "".
  size_t dot = base.rfind('.');
  if (dot != std::string::npos) base.erase(dot);
  return NormalizeArtifactType(base);
}

std::string NormalizeArtifactType(std::string_view type) {
  // Trimming has to come first, or outer blanks would turn into "-". Runs are not merged, unlike
  // in RepairQueueSlug: "a__b" gives "a--b".
  std::string out = base::ToLower(base::TrimSpace(type));
  std::replace(out.begin(), out.end(), '_', '-');
  std::replace(out.begin(), out.end(), ' ', '-');
  return out;
}

StringList EvidenceFileList(const nlohmann::json& value) {
  StringList files;
  if (!value.is_array()) return files;
  for (const nlohmann::json& item : value) {
    std::string path;
    if (item.is_string()) {
      path = base::TrimSpace(item.get_ref<const std::string&>());
    } else if (item.is_object()) {
      for (std::string_view key : {"path", "file", "name"}) {
        path = metadata::StringValue(item, key);
        if (!path.empty()) break;
      }
    }
    // Entries without a usable path are dropped, so a position in the result need not be the
    // position in the array.
    if (!path.empty()) files.push_back(std::move(path));
  }
  return files;
}

std::string FindEvidenceFile(const StringList& listed, std::string_view wanted) {
  std::string want = base::CleanPath(Slashes(wanted));
  std::string want_base = base::PathBase(want);
  // A path match anywhere in the list beats an earlier match by base name, hence two passes. For
  // "user/setup-svc.json", the list {"old/setup-svc.json", "x/user/setup-svc.json"} gives the
  // second entry. The entry is returned as listed, not in its cleaned form.
  for (const std::string& entry : listed) {
    std::string form = base::CleanPath(Slashes(base::TrimSpace(entry)));
    if (form == want || form.ends_with("/" + want)) return entry;
  }
  for (const std::string& entry : listed) {
    if (base::PathBase(Slashes(base::TrimSpace(entry))) == want_base) return entry;
  }
  return "";
}

std::string ResolveEvidenceFile(std::string_view project, std::string_view path) {
  std::string trimmed = Slashes(base::TrimSpace(path));
  if (base::IsAbsPath(trimmed)) return trimmed;
  return base::JoinPaths(project, trimmed);
}

std::optional<nlohmann::json> ReadArtifactMap(std::string_view project, std::string_view path) {
  // One try covers both reading and decoding, so the caller cannot tell an absent file from one
  // that raised an Error.
  try {
    // Most artifacts of a project being planned are not there yet: their absence is no error.
    const std::string file = ResolveEvidenceFile(project, path);
    const std::shared_ptr<const std::string> text = ReadTextIfExistsOnce(file);
    if (!text) return std::nullopt;
    nlohmann::json object = metadata::DecodeJSONFileText(file, *text);
    if (object.is_null()) return nlohmann::json::object();
    return object;
  } catch (const Error&) {
    return std::nullopt;
  }
}

std::string ShellPath(std::string_view path) {
  // Trimming serves only this test: a path with outer blanks reaches ShellWord with them, since
  // they are part of the name.
  if (base::TrimSpace(path).empty()) return ".";
  return console::ShellWord(path);
}

std::string ShellPathArgument(std::string_view path) {
  return path.starts_with('-') ? ShellPath("./" + std::string(path)) : ShellPath(path);
}

std::string RepairQueueSlug(std::string_view name) {
  std::string lowered = base::ToLower(base::TrimSpace(name));
  std::string out;
  bool gap = false;
  for (char c : lowered) {
    if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) {
      // The "-" is written only once a kept character follows the gap, so none can end the slug,
      // and the test for an empty `out` keeps one from starting it: "../User  Group!" gives
      // "user-group".
      if (gap && !out.empty()) out += '-';
      gap = false;
      out += c;
    } else {
      gap = true;
    }
  }
  return out;
}

std::string FilenameToken(std::string_view text) {
  // Only blank text becomes "all"; "--" is not blank and has an empty slug, so a caller must
  // expect "" too.
  if (base::TrimSpace(text).empty()) return "all";
  return RepairQueueSlug(text);
}

std::string WorklistSuggestedSourcePath(std::string_view artifact_path) {
  std::string trimmed = base::TrimSpace(artifact_path);
  return base::JoinPaths("captures", DropAt(trimmed));
}

bool WorklistSuggestedSourceExists(std::string_view project_path, std::string_view source_path) {
  if (base::TrimSpace(source_path).empty()) return false;
  try {
    const std::string path = base::JoinPaths(project_path, source_path);
    std::optional<base::FileInfo> info = base::StatIfExists(path);
    if (!info.has_value() || info->IsDir()) return false;
    // A capture source counts only inside the project: one that a link leads out of is someone
    // else's file. Checked only for what exists, so a fresh project pays one stat per artifact.
    base::ContainedPath(std::string(project_path), path, "read");
    // Reached only when ContainedPath did not throw; its result is not needed, as the throw is the
    // answer.
    return true;
  } catch (const Error&) {
    return false;
  }
}

}  // namespace vellora::livereplay::contract
