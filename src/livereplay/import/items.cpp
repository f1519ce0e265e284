/*
 * Turns the records of an import packet into items and then into rows that can be judged.
 * EvidenceImportItems resolves each record's source path and loads its artifact, inline or from a
 * file; NormalizeEvidenceImportItem then fills gaps from the target path, matches the item to the
 * catalog and collects issues on its row. Problems with a record travel as issue texts instead of
 * exceptions, so one bad record does not hide the others. The duplicate test compares two items
 * aimed at the same path. Nothing here writes a file.
 */
#include "livereplay/import/items.h"

#include <fmt/format.h>

#include <algorithm>

#include "base/error.h"
#include "base/files.h"
#include "base/paths.h"
#include "base/unicode.h"
#include "jsonx/writer.h"
#include "livereplay/contract/command_reads.h"
#include "livereplay/contract/layout.h"
#include "livereplay/contract/safe_writer.h"
#include "livereplay/import/records.h"
#include "livereplay/verify/artifact.h"
#include "livereplay/verify/predicates.h"
#include "metadata/domain_vocabulary.h"
#include "metadata/values.h"

namespace vellora::livereplay::import {
namespace {

using Json = nlohmann::json;

// Besides giving an item its target path, these keys stand in for the source name when the packet
// has a source root and the record names no source.
constexpr std::string_view kTargetKeys[] = {"path", "targetPath", "file", "evidenceFile"};
constexpr std::string_view kSourceKeys[] = {"sourcePath",   "sourceFile", "capturedPath",
                                            "capturedFile", "inputPath",  "inputFile"};

// Removes a single leading '@', the mark of a file argument, so "@a.json" and "a.json" resolve
// alike.
std::string DropAt(std::string text) {
  if (text.starts_with('@')) text.erase(0, 1);
  return text;
}

// Inner slashes stay: "/cap/in/" becomes "cap/in", and text made only of slashes becomes empty.
std::string TrimSlashes(std::string_view text) {
  size_t begin = text.find_first_not_of('/');
  if (begin == std::string_view::npos) return "";
  size_t end = text.find_last_not_of('/');
  return std::string(text.substr(begin, end - begin + 1));
}

// Empty segments are kept, so the count is the number of slashes plus one: "a//b" gives three
// parts and "" gives one empty part. The caller's test on the part count relies on this.
contract::StringList SplitSlash(std::string_view path) {
  contract::StringList parts;
  size_t start = 0;
  while (true) {
    size_t at = path.find('/', start);
    parts.emplace_back(
        path.substr(start, at == std::string_view::npos ? std::string_view::npos : at - start));
    if (at == std::string_view::npos) return parts;
    start = at + 1;
  }
}

// The first of the inline artifact keys whose value is an object.
const Json* InlineArtifact(const Json& record) {
  // The order is the precedence. A key holding a string or an array is passed over, so a later key
  // can still supply the object.
  for (std::string_view key : {"artifact", "evidence", "content", "payload"}) {
    auto found = record.find(key);
    if (found != record.end() && found->is_object()) return &*found;
  }
  return nullptr;
}

// The source file's object, read only inside the project; a problem becomes a load issue. What
// was read is recorded in `taken` (its size and time looked at before the bytes are read, so a
// source written meanwhile is hashed again, never taken as unchanged).
std::optional<Json> LoadSource(std::string_view project, const std::string& path,
                               contract::StringList& issues, std::optional<verify::ImportedSource>& taken,
                               const std::string& cwd) {
  std::string readable;
  try {
    readable = base::ContainedPath(project.empty() ? "." : std::string(project), path, "read", cwd);
  } catch (const Error&) {
    // A path that leaves the project has its own issue code, apart from the one for a file that
    // cannot be read or parsed.
    issues.push_back("sourceFileOutsideProject:" + path);
    return std::nullopt;
  }
  try {
    const std::optional<base::FileInfo> info = base::StatIfExists(readable);
    // Digest and text come from one read, so the recorded hash describes the very bytes that are
    // parsed below.
    const contract::FileRead read = contract::DigestOnce(readable);
    if (read.error) throw *read.error;
    Json object = metadata::DecodeJSONFileText(readable, *read.text);
    // A JSON null adds no load issue; the item stays without an artifact and normalization reports
    // the missing payload.
    if (object.is_null()) return std::nullopt;
    // Without file information no source record is kept, yet the artifact is still returned for
    // import.
    if (info) taken = verify::ImportedSource{read.sha256, info->size, info->mtime_ns, ""};
    return object;
  } catch (const Error&) {
    issues.push_back("sourceFileInvalidJSONOrUnreadable:" + path);
    return std::nullopt;
  }
}

// An inline object wins over a source path, and then no file is read and item.Source stays empty.
// Once a source path is set, a failed load does not fall back to the record itself. Needs
// item.SourcePath to be filled in beforehand.
std::optional<Json> Artifact(std::string_view project, const Json& record, EvidenceImportItem& item,
                             const std::string& cwd) {
  if (const Json* inlined = InlineArtifact(record)) return *inlined;
  if (!item.SourcePath.empty())
    return LoadSource(project, item.SourcePath, item.LoadIssues, item.Source, cwd);
  // A record that carries an artifact's own identity is the artifact.
  if (!verify::FirstText(record, {"contractVersion", "project", "projectPath", "status", "evidenceStatus"})
           .empty())
    return record;
  return std::nullopt;
}

// False for a null domain, so an unknown domain also makes any operation unexpected. Case and
// surrounding spaces do not count.
bool DomainHasOperation(const contract::Domain* domain, std::string_view operation) {
  if (domain == nullptr) return false;
  const std::string wanted = base::TrimSpace(operation);
  return std::any_of(domain->operations.begin(), domain->operations.end(),
                     [&](const std::string& op) { return base::EqualFold(base::TrimSpace(op), wanted); });
}

// Places a path-less item at its type's contract file and checks the path against the files.
void CheckContract(std::string_view project, NormalizedImportItem& n) {
  // n.catalog is dereferenced without a check: the caller gets here only when the row has no
  // issues, which means a domain was matched.
  auto& item = n.item;
  contract::StringList files =
      contract::EvidenceFiles(n.catalog->domain, item.Operation, item.Operation != "query");
  // The item's path went through the same function, so the comparisons below can be exact string
  // matches.
  for (std::string& file : files) file = contract::EvidencePathForContract(project, file);
  if (item.Path.empty()) {
    auto found = std::find_if(files.begin(), files.end(), [&](const std::string& file) {
      return contract::ArtifactType(file) == item.ArtifactType;
    });
    // The row's path is replaced too, since until now it held the "artifact[n]" placeholder.
    if (found != files.end()) item.Path = n.row.path = *found;
  }
  const bool allowed = !item.Path.empty() && std::find(files.begin(), files.end(), item.Path) != files.end();
  if (!allowed) {
    n.row.issues.push_back("artifact path is not in the operation evidenceFiles contract");
  } else if (contract::ArtifactType(item.Path) != item.ArtifactType) {
    n.row.issues.push_back("artifactType does not match artifact path");
  }
}

}  // namespace

nlohmann::ordered_json ToJSON(const EvidenceImportResult& row) {
  nlohmann::ordered_json j = {{"domain", row.domain},
                              {"operation", row.operation},
                              {"artifactType", row.artifactType},
                              {"path", row.path}};
  if (!row.sourcePath.empty()) j["sourcePath"] = row.sourcePath;
  j["status"] = row.status;
  if (!row.issues.empty()) j["issues"] = row.issues;
  return j;
}

// A source named by the record is returned as it stands. Otherwise, and only with a source root,
// the target path is reused as a path below that root. An absolute target is first made relative
// to the project: with project "/p", "/p/outputs/x.json" gives "outputs/x.json". A target outside
// the project gives an empty result.
std::string EvidenceImportRecordSourcePath(std::string_view project, const Json& record,
                                           std::string_view source_root) {
  std::string source = verify::FirstText(record, kSourceKeys);
  if (!source.empty()) return source;
  if (base::TrimSpace(source_root).empty()) return "";
  const std::string target = DropAt(verify::FirstText(record, kTargetKeys));
  if (!base::IsAbsPath(target)) return target;
  try {
    std::string relative = base::RelPath(project, target);
    if (relative.starts_with("..") || base::IsAbsPath(relative)) return "";
    return relative;
  } catch (const Error&) {
    return "";
  }
}

// With project "proj" and root "cap", both "a.json" and "cap/a.json" resolve to "proj/cap/a.json".
// An absolute source ignores the root, and an absolute root ignores the project. Containment is
// not checked here but when LoadSource opens the file.
std::string EvidenceImportSourcePath(std::string_view project, std::string_view source_path,
                                     std::string_view source_root) {
  const std::string source = DropAt(base::TrimSpace(source_path));
  const std::string root = DropAt(base::TrimSpace(source_root));
  if (source.empty()) return "";
  if (base::IsAbsPath(source)) return source;
  if (root.empty()) return base::JoinPaths(project, source);
  if (base::IsAbsPath(root)) return base::JoinPaths(root, source);
  // A source path already under the root is not put under it a second time.
  if (source.starts_with(TrimSlashes(root) + "/")) return base::JoinPaths(project, source);
  return base::JoinPaths(project, root, source);
}

std::vector<EvidenceImportItem> EvidenceImportItems(std::string_view project, const Json& packet,
                                                    const std::string& cwd) {
  const std::string root =
      verify::FirstText(packet, {"sourceRoot", "captureRoot", "evidenceRoot", "inputRoot"});
  std::vector<EvidenceImportItem> items;
  for (const Json* record : EvidenceImportRecords(packet)) {
    EvidenceImportItem item;
    // Must precede the Artifact call, which reads SourcePath and may fill LoadIssues and Source on
    // the same item.
    item.SourcePath =
        EvidenceImportSourcePath(project, EvidenceImportRecordSourcePath(project, *record, root), root);
    item.Artifact = Artifact(project, *record, item, cwd);
    item.Domain = verify::FirstText(*record, {"domain", "vadorDomain", "metadataDomain"});
    item.Operation = verify::FirstText(*record, {"operation", "operationType", "action"});
    item.ArtifactType =
        contract::NormalizeArtifactType(verify::FirstText(*record, {"artifactType", "evidenceType"}));
    item.Path = verify::FirstText(*record, kTargetKeys);
    items.push_back(std::move(item));
  }
  return items;
}

NormalizedImportItem NormalizeEvidenceImportItem(std::string_view project, EvidenceImportItem item,
                                                 size_t position,
                                                 const std::vector<contract::Domain>& catalog) {
  NormalizedImportItem n;
  item.Path = contract::EvidencePathForContract(project, item.Path);
  const contract::StringList parts = SplitSlash(item.Path);
  if (parts.size() >= 5 && parts[0] == "outputs" && parts[1] == "setup-svc-live-replay") {
    if (base::TrimSpace(item.Domain).empty()) item.Domain = parts[2];
    if (base::TrimSpace(item.Operation).empty()) item.Operation = parts[3];
    if (base::TrimSpace(item.ArtifactType).empty()) item.ArtifactType = contract::ArtifactType(item.Path);
  }
  // Done after the gaps are filled, so values taken from the path are normalized like those from
  // the record.
  item.Domain = metadata::NormalizeDomain(item.Domain);
  item.Operation = base::ToLower(base::TrimSpace(item.Operation));
  item.ArtifactType = contract::NormalizeArtifactType(item.ArtifactType);

  auto& row = n.row;
  // Load issues are copied in from the start, so a source that failed to load also skips the
  // contract check at the end.
  row = {item.Domain,     item.Operation, item.ArtifactType, item.Path,
         item.SourcePath, "ready",        item.LoadIssues};
  // Gives path-less rows distinct names by zero-based position; the importer finds duplicates by
  // row path, and empty paths would all collide.
  if (row.path.empty()) row.path = fmt::format("artifact[{}]", position);
  for (const contract::Domain& record : catalog)
    if (metadata::NormalizeDomain(record.domain) == item.Domain) n.catalog = &record;

  if (item.Domain.empty()) {
    row.issues.push_back("missing domain");
  } else if (n.catalog == nullptr) {
    row.issues.push_back("unexpected domain");
  }
  if (item.Operation.empty()) {
    row.issues.push_back("missing operation");
  } else if (!DomainHasOperation(n.catalog, item.Operation)) {
    row.issues.push_back("unexpected operation");
  }
  if (item.ArtifactType.empty()) row.issues.push_back("missing artifactType");
  if (!item.Artifact) row.issues.push_back("missing artifact payload or sourcePath");
  // The item moves into n before CheckContract, which reads and may change n.item. n.catalog
  // points into the caller's catalog, which must outlive the result.
  n.item = std::move(item);
  if (row.issues.empty()) CheckContract(project, n);
  return n;
}

// Decides whether a repeated path is skipped quietly or reported as a conflict. If either item has
// a source path, only the two paths are compared, so an inline artifact never matches one from a
// file, even with equal content.
bool EvidenceImportDuplicateCompatible(const EvidenceImportItem& first, const EvidenceImportItem& later) {
  const std::string a = base::TrimSpace(first.SourcePath);
  const std::string b = base::TrimSpace(later.SourcePath);
  if (!a.empty() || !b.empty()) return a == b;
  if (!first.Artifact || !later.Artifact) return !first.Artifact && !later.Artifact;
  try {
    // Integers are encoded by their digits, so two ids that differ only past a double's
    // precision never compare equal.
    return jsonx::Marshal(*first.Artifact) == jsonx::Marshal(*later.Artifact);
  } catch (const Error&) {
    // An artifact that cannot be encoded counts as a conflict, so the repeat is reported and not
    // dropped.
    return false;
  }
}

}  // namespace vellora::livereplay::import
