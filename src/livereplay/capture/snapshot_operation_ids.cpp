/*
 * Collects operation ids from a packet, from the files and folders it names or from the default
 * result folder, and digs the change list out of nested answers. The walkers of OperationIDBuilder
 * all end in Record, where a later id replaces an earlier one, so the order in which
 * SnapshotFromChangesOperationIDs visits the sources decides which one wins. Lookup builds its
 * keys with the same two functions as the builder, for candidate keys and for key normalisation,
 * and would miss entries if the two sides drifted apart.
 */
#include "livereplay/capture/snapshot_operation_ids.h"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "base/error.h"
#include "base/files.h"
#include "base/paths.h"
#include "base/unicode.h"
#include "jsonx/jsonx.h"
#include "livereplay/capture/apply_capture.h"
#include "livereplay/contract/layout.h"
#include "livereplay/contract/safe_writer.h"
#include "livereplay/verify/predicates.h"
#include "metadata/values.h"

namespace vellora::livereplay::capture {
namespace {

using nlohmann::json;

// The order matters: the maps are read in this order and later ones win, so an id under
// "operationResultsByKey" replaces one for the same key under "operationIds".
constexpr std::string_view kOperationIDMapKeys[] = {"operationIds", "operationIDs", "operationIdMap",
                                                    "operationIDMap", "operationResultsByKey"};
constexpr std::string_view kOperationResultKeys[] = {"operationResults", "metadataServiceOperations",
                                                     "applyResults", "results"};
constexpr std::string_view kOperationRecordKeyKeys[] = {"key", "operationKey", "artifactKey", "targetKey"};
constexpr std::string_view kOperationWrapperKeys[] = {
    "operationResponse", "operation", "metadataServiceOperation", "setupSvcOperation", "result", "response"};

// How deep a result folder is walked.
constexpr size_t kOperationFolderDepth = 64;

// The single-text keys, then the list keys, of `packet`; blank entries and "<nil>" dropped.
contract::StringList OperationPacketPaths(const json& packet, std::initializer_list<std::string_view> single,
                                          std::initializer_list<std::string_view> lists) {
  contract::StringList out;
  for (std::string_view key : single) out.push_back(metadata::StringValue(packet, key));
  for (std::string_view key : lists) {
    if (packet.is_object() && packet.contains(key)) {
      for (std::string& path : metadata::ToStringList(packet.at(std::string(key))))
        out.push_back(std::move(path));
    }
  }
  return metadata::NonEmptyStrings(out);
}

struct OperationIDBuilder {
  std::string_view project;
  const std::string& cwd;
  OperationIDMap map;

  // Files one id under one key in normal form: " Sales/Create " with " op-7 " becomes
  // "sales/create" with "op-7". A blank key or id is dropped, so a blank id cannot wipe out an
  // earlier one.
  void Record(std::string_view key, std::string_view id) {
    std::string k = SnapshotFromChangesOperationIDKey(key);
    std::string v = base::TrimSpace(id);
    if (!k.empty() && !v.empty()) map.ids[k] = v;
  }

  // Files the object's id under all its candidate keys and its own key texts. The short
  // domain/operation key is shared by records of different types, so there the record visited last
  // wins, while keys with the type stay apart.
  void VisitResultRecord(const json& object) {
    const std::string id = SnapshotFromChangesOperationID(object);
    if (id.empty()) return;
    CaptureRecordFields f = ReadCaptureRecord(object);
    for (const std::string& key : SnapshotFromChangesOperationIDCandidateKeys(
             f.domain, f.operation, f.artifactType, f.sourcePath, f.targetPath)) {
      Record(key, id);
    }
    for (std::string_view key : kOperationRecordKeyKeys) Record(metadata::StringValue(object, key), id);
  }

  // An object is filed before its nested result lists are walked, so an inner record replaces the
  // outer one where their keys meet. An object without an id is still searched for nested results.
  // Values nested deeper than the limit are left out without an error.
  void Visit(const json& value, size_t depth) {
    if (depth > jsonx::kMaxDepth) return;
    if (value.is_array()) {
      for (const json& element : value) Visit(element, depth + 1);
      return;
    }
    if (!value.is_object()) return;
    VisitResultRecord(value);
    for (std::string_view key : kOperationResultKeys) {
      if (auto it = value.find(key); it != value.end()) Visit(*it, depth + 1);
    }
  }

  void VisitFile(const std::string& path) {
    json value;
    try {
      value = ReadJSONAnyFile(path);
    } catch (const Error&) {
      // One broken or unreadable file must not stop the walk of a whole folder.
      return;
    }
    Visit(value, 0);
  }

  // The packet-named path resolved inside the project (a folder may be the project itself), or
  // nullopt with the refusal among the blocking issues.
  std::optional<std::string> Contained(const std::string& path, bool folder) {
    std::string resolved = contract::ResolveEvidenceFile(project, path);
    // Both sides are made absolute from one directory; otherwise a relative project would not
    // equal the absolute path of the same folder.
    std::string dir = cwd.empty() ? base::CurrentDir() : cwd;
    if (folder && base::AbsPath(resolved, dir) == base::AbsPath(std::string(project), dir)) {
      return base::AbsPath(resolved, dir);
    }
    try {
      return base::ContainedPath(std::string(project), resolved, "read", cwd);
    } catch (const Error& e) {
      map.blockingIssues.push_back(std::string("packet: ") + e.what());
      return std::nullopt;
    }
  }

  // The apply capture's own folder, when the packet names none: read only inside the project,
  // and passed over in silence when it is missing or leads out, since the operator never named it.
  void WalkDefaultApplyResults() {
    std::string folder;
    try {
      folder = base::ContainedPath(std::string(project),
                                   contract::ResolveEvidenceFile(project, kDefaultApplyResultsDir), "read", cwd);
    } catch (const Error&) {
      return;
    }
    WalkFolder(folder, 0);
  }

  void WalkFolder(const std::string& folder, size_t depth) {
    // The starting folder is depth 0, so folders up to 64 levels below it are read and deeper ones
    // are passed over.
    if (depth > kOperationFolderDepth) return;
    for (const base::DirEntry& entry : base::ReadDirOrError(folder).entries) {
      const std::string path = base::JoinPaths(folder, entry.name);
      // Entries of other types, such as symbolic links, match neither branch, so a link cannot
      // lead the walk in a circle.
      if (entry.type == base::DirEntry::Type::kDirectory) {
        WalkFolder(path, depth + 1);
      } else if (entry.type == base::DirEntry::Type::kRegular &&
                 base::ToLower(entry.name).ends_with(".json")) {
        VisitFile(path);
      }
    }
  }
};

}  // namespace

contract::StringList SnapshotFromChangesOperationResultPaths(const json& packet) {
  return OperationPacketPaths(
      packet,
      {"operationResultsFile", "operationResultsPath", "operationResultFile", "operationResultPath",
       "applyResultsFile", "applyResultsPath", "applyResultFile", "applyResultPath"},
      {"operationResultPaths", "operationResultsPaths", "applyResultPaths", "applyResultsPaths"});
}

contract::StringList SnapshotFromChangesOperationResultDirs(const json& packet) {
  return OperationPacketPaths(
      packet, {"operationResultsDir", "operationResultDir", "applyResultsDir", "applyResultDir"},
      {"operationResultDirs", "operationResultsDirs", "applyResultDirs", "applyResultsDirs"});
}

json ReadJSONAnyFile(const std::string& path) {
  std::string text = base::ReadFile(path);
  try {
    return jsonx::Parse(text);
  } catch (const Error& e) {
    throw Error(path + ": JSON file is invalid: " + e.what());
  }
}

// Sources run from weakest to strongest. If the default folder gives op-1 for a key,
// "operationIds" op-2 and a result file op-3, the lookup returns op-3.
OperationIDMap SnapshotFromChangesOperationIDs(std::string_view project, const json& packet,
                                               const std::string& cwd) {
  OperationIDBuilder b{project, cwd, {}};
  if (!packet.is_object()) return b.map;
  // Walked first, so every id the packet gives or names replaces one found there.
  const contract::StringList dirs = SnapshotFromChangesOperationResultDirs(packet);
  // Naming any result folder switches the default one off, even if the named one is then refused.
  if (dirs.empty()) b.WalkDefaultApplyResults();
  for (std::string_view key : kOperationIDMapKeys) {
    auto it = packet.find(key);
    if (it == packet.end() || !it->is_object()) continue;
    // nlohmann's object keeps its keys in ascending order, so a clash resolves the same way on
    // every run.
    for (const auto& [entry, value] : it->items()) {
      // An object entry is filed twice: under the entry's name, and under the keys its own fields
      // give, so a record can find it by target path too.
      if (value.is_object()) {
        b.Record(entry, SnapshotFromChangesOperationID(value));
        b.VisitResultRecord(value);
      } else if (value.is_string()) {
        b.Record(entry, value.get<std::string>());
      }
    }
  }
  for (std::string_view key : kOperationResultKeys) {
    if (auto it = packet.find(key); it != packet.end()) b.Visit(*it, 0);
  }
  for (const std::string& file : SnapshotFromChangesOperationResultPaths(packet)) {
    if (std::optional<std::string> path = b.Contained(file, false)) b.VisitFile(*path);
  }
  for (const std::string& dir : dirs) {
    if (std::optional<std::string> path = b.Contained(dir, true)) b.WalkFolder(*path, 0);
  }
  return b.map;
}

contract::StringList SnapshotFromChangesOperationIDCandidateKeys(std::string_view domain,
                                                                 std::string_view operation,
                                                                 std::string_view artifact_type,
                                                                 std::string_view source_path,
                                                                 std::string_view target_path) {
  contract::StringList keys;
  const std::string d(domain);
  const std::string o = base::ToLower(base::TrimSpace(operation));
  std::string t = contract::NormalizeArtifactType(artifact_type);
  // An empty type takes the default, so a result without a type and a record of that type meet
  // under the same key, such as "sales/create/metadata-service".
  if (t.empty()) t = "metadata-service";
  if (!base::TrimSpace(d).empty() && !o.empty()) {
    keys = {d + "/" + o, d + ":" + o, d + "/" + o + "/" + t, d + ":" + o + ":" + t};
  }
  if (!base::TrimSpace(target_path).empty()) keys.emplace_back(target_path);
  if (!base::TrimSpace(source_path).empty()) keys.emplace_back(source_path);
  return keys;
}

// Brings keys and paths to one spelling: ".\Outputs\Sales\A.JSON" becomes "outputs/sales/a.json".
// The backslashes are turned first, or the leading ".\" would not be seen as "./". Lower-casing
// makes paths that differ only in case share an entry.
std::string SnapshotFromChangesOperationIDKey(std::string_view text) {
  std::string key = base::TrimSpace(text);
  if (key.empty()) return "";
  std::replace(key.begin(), key.end(), '\\', '/');
  if (key.starts_with("./")) key.erase(0, 2);
  if (key.find('/') != std::string::npos) key = base::CleanPath(key);
  return base::ToLower(key);
}

std::string SnapshotFromChangesLookupOperationID(const OperationIDMap& map, const json& record,
                                                 const CaptureRecordFields& f) {
  contract::StringList keys = SnapshotFromChangesOperationIDCandidateKeys(
      f.domain, f.operation, f.artifactType, f.sourcePath, f.targetPath);
  for (std::string_view key : kOperationRecordKeyKeys) keys.push_back(metadata::StringValue(record, key));
  // The first key found decides, so an entry for "sales/create" answers before one for
  // "sales/create/metadata-service".
  for (const std::string& key : keys) {
    std::string k = SnapshotFromChangesOperationIDKey(key);
    if (k.empty()) continue;
    if (auto it = map.ids.find(k); it != map.ids.end()) return it->second;
  }
  return "";
}

namespace {

// An array is returned as it is, even empty, but an empty list found deeper is passed over and the
// search goes on. So {"changes": [], "result": {"changes": [x]}} gives [x], and {"changes": []}
// alone gives nullopt.
std::optional<json> ExtractChanges(const json& value, size_t depth) {
  if (depth > jsonx::kMaxDepth) return std::nullopt;
  if (value.is_array()) return value;
  if (!value.is_object()) return std::nullopt;
  for (std::string_view key : {"changes", "operationChanges", "changeItems"}) {
    auto it = value.find(key);
    if (it == value.end()) continue;
    if (auto list = ExtractChanges(*it, depth + 1); list && !list->empty()) return list;
  }
  // Wrappers are tried after the direct keys and must be objects: an array right under "result" is
  // not taken for a change list.
  for (std::string_view key : kOperationWrapperKeys) {
    auto it = value.find(key);
    if (it == value.end() || !it->is_object()) continue;
    if (auto list = ExtractChanges(*it, depth + 1); list && !list->empty()) return list;
  }
  return std::nullopt;
}

}  // namespace

std::optional<json> SnapshotFromChangesExtractChanges(const json& value) { return ExtractChanges(value, 0); }

}  // namespace vellora::livereplay::capture
