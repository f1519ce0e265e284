// The verification of a stored evidence bundle and its read-only scan.
#include <map>
#include <nlohmann/json.hpp>

#include "base/error.h"
#include "base/files.h"
#include "base/paths.h"
#include "jsonx/jsonx.h"
#include "jsonx/number.h"
#include "livereplay/bundle/evidence_bundle.h"
#include "livereplay/contract/command_reads.h"
#include "livereplay/contract/identity.h"
#include "livereplay/contract/layout.h"
#include "livereplay/contract/tree_identity.h"

namespace vellora::livereplay::bundle {
namespace {

using nlohmann::json;
using nlohmann::ordered_json;

std::string Kind(const json& v) {
  if (v.is_array()) return "an array";
  if (v.is_object()) return "an object";
  if (v.is_string()) return "a string";
  if (v.is_boolean()) return "a boolean";
  if (v.is_null()) return "null";
  return "a number";
}

[[noreturn]] void WrongType(const std::string& key, std::string_view wanted, const json& v) {
  throw Error(key + ": expected " + std::string(wanted) + ", found " + Kind(v));
}

// The typed reading of one record: each Field call takes its key when present and not null.
class Fields {
 public:
  // `name` is the record's place in the document ("" for the document itself).
  Fields(const json& object, const std::string& name)
      : object_(object), prefix_(name.empty() ? "" : name + ".") {
    // null reads as an empty record, as a decoder into a record reads it.
    if (!object_.is_object() && !object_.is_null())
      WrongType(name.empty() ? "evidence bundle" : name, "an object", object_);
  }

  const json* Get(std::string_view key) const {
    auto it = object_.find(key);
    return it == object_.end() || it->is_null() ? nullptr : &*it;
  }
  std::string Name(std::string_view key) const { return prefix_ + std::string(key); }

  void Text(std::string_view key, std::string& out) const {
    if (const json* v = Get(key)) {
      if (!v->is_string()) WrongType(Name(key), "a string", *v);
      out = v->get<std::string>();
    }
  }
  void Bool(std::string_view key, bool& out) const {
    if (const json* v = Get(key)) {
      if (!v->is_boolean()) WrongType(Name(key), "a boolean", *v);
      out = v->get<bool>();
    }
  }
  void Int(std::string_view key, int64_t& out) const {
    if (const json* v = Get(key)) {
      jsonx::Whole whole = jsonx::WholeNumber(*v);
      if (whole.kind != jsonx::WholeKind::kWhole) WrongType(Name(key), "a 64-bit integer", *v);
      out = whole.value;
    }
  }
  void Texts(std::string_view key, contract::StringList& out) const {
    if (const json* v = Get(key)) {
      if (!v->is_array()) WrongType(Name(key), "an array", *v);
      out.clear();
      for (const json& item : *v) {
        if (item.is_null()) {
          out.emplace_back();
          continue;
        }
        if (!item.is_string()) WrongType(Name(key) + "[]", "a string", item);
        out.push_back(item.get<std::string>());
      }
    }
  }

 private:
  const json& object_;
  std::string prefix_;
};

EvidenceBundleFile DecodeFile(const json& v) {
  EvidenceBundleFile f;
  Fields in(v, "files[]");
  in.Text("path", f.path);
  in.Text("artifactType", f.artifactType);
  in.Text("domain", f.domain);
  in.Text("operation", f.operation);
  in.Text("sha256", f.sha256);
  in.Int("bytes", f.bytes);
  return f;
}

bool SameEntry(const EvidenceBundleFile& a, const EvidenceBundleFile& b) {
  return a.artifactType == b.artifactType && a.domain == b.domain && a.operation == b.operation &&
         a.sha256 == b.sha256 && a.bytes == b.bytes;
}

bool SameTotals(const EvidenceBundleTotals& a, const EvidenceBundleTotals& b) {
  return a.manifestFiles == b.manifestFiles && a.artifactFiles == b.artifactFiles &&
         a.evidenceFiles == b.evidenceFiles && a.verifiedDomains == b.verifiedDomains &&
         a.verifiedOperations == b.verifiedOperations && a.totalBytes == b.totalBytes;
}

// True when the stored record's `stored_path` and the expected `expected_path` are the same file of
// their projects: each was made by joining its project as it was typed, so they are compared as
// they lie under it, never as typed.
bool SamePlace(const EvidenceBundleApplyResult& stored, std::string_view stored_path,
               std::string_view project, std::string_view expected_path) {
  return contract::ProjectRelativePath(stored.project, stored_path) ==
         contract::ProjectRelativePath(project, expected_path);
}

// The checks of the stored record's head and totals against the expected bundle, in order. The
// stored bundle belongs to the project by its evidence tree identity (the path rule for a tree
// without one), so a tree sealed from one folder or spelling verifies from any other, and in a
// copy or clone.
void CheckHead(contract::StringList& issues, const EvidenceBundleApplyResult& stored,
               const EvidenceBundleApplyResult& expected, std::string_view project, const std::string& cwd) {
  if (stored.mode != kEvidenceBundleMode) issues.push_back("evidenceBundle: unexpected mode " + stored.mode);
  if (stored.status != "applied") issues.push_back("evidenceBundle: status must be applied");
  if (!SamePlace(stored, stored.manifestPath, project, expected.manifestPath))
    issues.push_back("evidenceBundle: manifestPath mismatch");
  if (!SamePlace(stored, stored.bundlePath, project, expected.bundlePath))
    issues.push_back("evidenceBundle: bundlePath mismatch");
  if (contract::BelongingOf(project, stored.project, stored.evidenceTreeId, cwd) !=
      contract::Belonging::kSame)
    issues.push_back("evidenceBundle: project mismatch");
  if (stored.contractVersion != expected.contractVersion)
    issues.push_back("evidenceBundle: contractVersion mismatch");
  if (stored.contractFingerprint != expected.contractFingerprint)
    issues.push_back("evidenceBundle: contractFingerprint mismatch");
  if (stored.evidenceStatus != "passed") issues.push_back("evidenceBundle: evidenceStatus must be passed");
  if (!SameTotals(stored.totals, expected.totals)) issues.push_back("evidenceBundle: totals mismatch");
  if (stored.totals.writtenFiles != 1) issues.push_back("evidenceBundle: writtenFiles must be 1");
}

// The key an entry is matched by: its path, except for the manifest's, which was made from the
// project as typed (the artifacts' are the manifest's own, project-relative, listings).
std::string EntryKey(const EvidenceBundleFile& f, std::string_view project) {
  return f.artifactType == "manifest" ? contract::ProjectRelativePath(project, f.path) : f.path;
}

// Missing and stale files in ascending order of their keys, then unexpected ones likewise; each
// named by its path as recorded.
void CheckFiles(contract::StringList& issues, const EvidenceBundleApplyResult& stored,
                const EvidenceBundleApplyResult& expected, std::string_view project) {
  std::map<std::string, const EvidenceBundleFile*> want;
  std::map<std::string, const EvidenceBundleFile*> have;
  for (const auto& f : expected.files) want[EntryKey(f, project)] = &f;
  for (const auto& f : stored.files) have[EntryKey(f, stored.project)] = &f;  // the later of two counts
  for (const auto& [key, entry] : want) {
    auto it = have.find(key);
    if (it == have.end()) {
      issues.push_back("evidenceBundle: missing file " + entry->path);
    } else if (!SameEntry(*entry, *it->second)) {
      issues.push_back("evidenceBundle: stale file " + entry->path);
    }
  }
  for (const auto& [key, entry] : have)
    if (!want.contains(key)) issues.push_back("evidenceBundle: unexpected file " + entry->path);
}

}  // namespace

EvidenceBundleApplyResult DecodeEvidenceBundle(const json& value) {
  EvidenceBundleApplyResult r;
  // A stored bundle without these flags reads them as false.
  r.readOnly = false;
  r.approvalRequired = false;
  Fields in(value, "");
  in.Text("mode", r.mode);
  in.Text("project", r.project);
  in.Bool("readOnly", r.readOnly);
  in.Bool("execute", r.execute);
  in.Bool("approvalRequired", r.approvalRequired);
  in.Bool("approved", r.approved);
  in.Text("status", r.status);
  in.Text("manifestPath", r.manifestPath);
  in.Text("bundlePath", r.bundlePath);
  in.Text("contractVersion", r.contractVersion);
  in.Text("contractFingerprint", r.contractFingerprint);
  in.Text(contract::kTreeIdKey, r.evidenceTreeId);
  in.Text("evidenceStatus", r.evidenceStatus);
  if (const json* t = in.Get("totals")) {
    Fields totals(*t, "totals");
    totals.Int("manifestFiles", r.totals.manifestFiles);
    totals.Int("artifactFiles", r.totals.artifactFiles);
    totals.Int("evidenceFiles", r.totals.evidenceFiles);
    totals.Int("verifiedDomains", r.totals.verifiedDomains);
    totals.Int("verifiedOperations", r.totals.verifiedOperations);
    totals.Int("totalBytes", r.totals.totalBytes);
    totals.Int("writtenFiles", r.totals.writtenFiles);
  }
  if (const json* files = in.Get("files")) {
    if (!files->is_array()) WrongType("files", "an array", *files);
    for (const json& f : *files) r.files.push_back(DecodeFile(f));
  }
  in.Texts("blockingIssues", r.blockingIssues);
  in.Texts("warnings", r.warnings);
  if (const json* c = in.Get("nextCommands")) {
    Fields commands(*c, "nextCommands");
    commands.Text("writeBundle", r.nextCommands.writeBundle);
    commands.Text("verifyEvidence", r.nextCommands.verifyEvidence);
    commands.Text("promotionAudit", r.nextCommands.promotionAudit);
    commands.Text("completionAudit", r.nextCommands.completionAudit);
  }
  in.Texts("notes", r.notes);
  return r;
}

ordered_json ToJSON(const EvidenceBundleVerification& v) {
  ordered_json out = {{"status", v.status}, {"bundlePath", v.bundlePath}, {"manifestPath", v.manifestPath}};
  if (!v.evidenceStatus.empty()) out["evidenceStatus"] = v.evidenceStatus;
  if (!v.issues.empty()) out["issues"] = v.issues;
  return out;
}

ordered_json ToJSON(const EvidenceBundleScanResult& r) {
  ordered_json out = {{"mode", r.mode},
                      {"project", r.project},
                      {"readOnly", r.readOnly},
                      {"status", r.status},
                      {"manifestPath", r.manifestPath},
                      {"bundlePath", r.bundlePath},
                      {"bundle", ToJSON(r.bundle)}};
  if (!r.blockingIssues.empty()) out["blockingIssues"] = r.blockingIssues;
  out["nextCommands"] = ToJSON(r.nextCommands);
  out["notes"] = r.notes;
  return out;
}

namespace {

// The verification with the dry run over `given`, or over a fresh evidence scan when it is null.
EvidenceBundleVerification VerifyBundle(std::string_view project, std::string_view manifest_arg,
                                        const verify::EvidenceResult* given, const std::string& cwd) {
  // The stored bundle, the scan and the recomputed digests take each file from one read.
  const contract::CommandReads reads;
  EvidenceBundleVerification v;
  v.status = "passed";
  v.manifestPath = contract::ManifestPathFor(project, manifest_arg);
  v.bundlePath = EvidenceBundlePath(project);
  auto block = [&](std::string status, std::string issue) {
    v.status = std::move(status);
    v.issues.push_back(std::move(issue));
    return v;
  };

  std::string text;
  try {
    text = *contract::ReadTextOnce(base::AbsPath(v.bundlePath, cwd.empty() ? base::CurrentDir() : cwd));
  } catch (const Error&) {
    return block("missing", "evidenceBundle: missing " + v.bundlePath);
  }
  EvidenceBundleApplyResult stored;
  try {
    stored = DecodeEvidenceBundle(jsonx::Parse(text));
  } catch (const Error& e) {
    return block("blocked", std::string("evidenceBundle: invalid JSON ") + e.what());
  }
  EvidenceBundleApplyResult expected;
  try {
    expected = given != nullptr
                   ? BuildEvidenceBundleApplyResult(project, manifest_arg, false, "", *given, cwd)
                   : BuildEvidenceBundleApplyResult(project, manifest_arg, false, "", cwd);
  } catch (const Error& e) {
    return block("blocked", std::string("evidenceBundle: cannot compute expected bundle ") + e.what());
  }
  v.evidenceStatus = expected.evidenceStatus;
  if (expected.status != "dry_run_ready" || expected.evidenceStatus != "passed") {
    block("blocked", "evidenceBundle: evidence is not ready for bundle verification");
    v.issues.insert(v.issues.end(), expected.blockingIssues.begin(), expected.blockingIssues.end());
    return v;
  }
  CheckHead(v.issues, stored, expected, project, cwd);
  CheckFiles(v.issues, stored, expected, project);
  if (!v.issues.empty()) v.status = "stale";
  return v;
}

}  // namespace

EvidenceBundleVerification VerifyEvidenceBundle(std::string_view project, std::string_view manifest_arg,
                                                const std::string& cwd) {
  return VerifyBundle(project, manifest_arg, nullptr, cwd);
}

EvidenceBundleVerification VerifyEvidenceBundle(std::string_view project, std::string_view manifest_arg,
                                                const verify::EvidenceResult& evidence,
                                                const std::string& cwd) {
  return VerifyBundle(project, manifest_arg, &evidence, cwd);
}

EvidenceBundleScanResult BuildEvidenceBundleScanResult(std::string_view project,
                                                       std::string_view manifest_arg,
                                                       const std::string& cwd) {
  EvidenceBundleScanResult r;
  r.project = project;
  r.bundle = VerifyEvidenceBundle(project, manifest_arg, cwd);
  r.status = r.bundle.status;
  r.manifestPath = r.bundle.manifestPath;
  r.bundlePath = r.bundle.bundlePath;
  if (r.status != "passed") r.blockingIssues = r.bundle.issues;
  r.nextCommands = EvidenceBundleNextCommands(project, r.manifestPath);
  r.notes = {
      "This read-only scan verifies that evidence-bundle.json matches the current manifest and evidence "
      "artifact SHA-256 set.",
      "It does not execute setup-svc, MetadataService, promotion, matrix writes, or bundle writes.",
      "Run it before matrix promotion to preflight missing, stale, or blocked checksum evidence."};
  return r;
}

}  // namespace vellora::livereplay::bundle
