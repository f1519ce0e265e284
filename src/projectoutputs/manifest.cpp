/*
 * Reads the outputs manifest and checks each entry in it. ReadManifest throws on a file it cannot
 * accept, whereas ValidateManifest records problems as issues in the DoctorRun and carries on, so
 * one run reports as many as it can. Every local reference passes through ValidateReferencePath,
 * and release artifacts then go on to a digest check in CheckArtifact. Whether an entry counts as
 * released decides how strict several of these rules are.
 */
#include <fmt/format.h>
#include <re2/re2.h>

#include <set>

#include "base/crypto.h"
#include "base/error.h"
#include "base/files.h"
#include "base/paths.h"
#include "base/unicode.h"
#include "jsonx/jsonx.h"
#include "jsonx/record_codec.h"
#include "projectoutputs/internal.h"

namespace vellora::projectoutputs {
namespace {

// Entries are compared with Normalized text, so new ones must be lower case and without outer
// blanks.
constexpr std::string_view kOutputKinds[] = {
    "document", "tool", "data-package", "deployment-package", "training-package", "integration-package",
    "other",
};
constexpr std::string_view kOutputStatuses[] = {"planned",  "draft",     "review",
                                                "approved", "delivered", "retired"};

const RE2& IdPattern() {
  // Compiled once, on first use. One leading letter or digit plus up to 127 more characters allows
  // 128 in all; "a.1" passes and ".a" does not.
  static const RE2 kPattern("^[A-Za-z0-9][A-Za-z0-9._-]{0,127}$");
  return kPattern;
}

const RE2& DigestPattern() {
  static const RE2 kPattern("^[a-fA-F0-9]{64}$");
  return kPattern;
}

template <size_t N>
bool OneOf(const std::string_view (&list)[N], std::string_view word) {
  return std::find(std::begin(list), std::end(list), word) != std::end(list);
}

// Works on the normalized status, so " Approved " counts as released too.
bool IsReleased(std::string_view status) {
  std::string s = Normalized(status);
  return s == "approved" || s == "delivered";
}

// The trimmed reference with "\\" turned into "/".
std::string Slashed(std::string_view reference) {
  std::string s = base::TrimSpace(reference);
  std::replace(s.begin(), s.end(), '\\', '/');
  return s;
}

// Expects the result of RelPath. "../x" is outside, while "..x" is an ordinary name inside the
// project, which is why the slash is part of the test.
bool IsInside(const std::string& inside) {
  return inside != ".." && !inside.starts_with("../") && !base::IsAbsPath(inside);
}

void CheckArtifact(DoctorRun& run, const ReleaseArtifact& a, std::string_view status,
                   const std::string& label) {
  // Counted before any check, so refused artifacts are part of the total as well.
  ++run.report.artifactCount;
  if (!ValidateReferencePath(run, a.path, status, label)) return;
  std::string sha = base::TrimSpace(a.sha256);
  // Only released entries must have a well-formed digest. A draft may leave it blank, but a
  // malformed one such as "abc" goes on to the comparison and is reported as a mismatch.
  if (IsReleased(status) && !RE2::FullMatch(sha, DigestPattern())) {
    run.Add(true, "release_sha256_required", a.path,
            "approved or delivered local artifacts require a SHA-256 digest");
    return;
  }
  if (sha.empty()) return;
  std::string digest;
  try {
    // Slashed and cleaned the same way as in ValidateReferencePath, so the file hashed is the one
    // that was just checked.
    digest = base::Sha256File(base::JoinPaths(run.root, base::CleanPath(Slashed(a.path))));
  } catch (const Error&) {
    return;  // an unreadable artifact has no digest to compare
  }
  // Compared with the value as written: blanks around a correct digest are still a mismatch.
  if (!base::EqualFold(digest, a.sha256)) {
    run.Add(true, "release_sha256_mismatch", a.path, "release artifact SHA-256 does not match the manifest");
  }
}

}  // namespace

bool ValidID(std::string_view text) { return RE2::FullMatch(base::TrimSpace(text), IdPattern()); }

std::string Normalized(std::string_view text) { return base::ToLower(base::TrimSpace(text)); }

Manifest ReadManifest(const std::string& root) {
  Manifest m;
  jsonx::DecodeRecord(jsonx::ParseInDocumentOrder(base::ReadFile(base::JoinPaths(root, kManifestPath), base::kSmallFileLimit)), m,
                      {.naming = jsonx::Naming::kRecordMembersArrays});
  // The version must match exactly, with no trimming or case folding, unlike the project code
  // below.
  if (m.schemaVersion != kSchemaVersion) throw Error(fmt::format("schemaVersion must be {}", kSchemaVersion));
  if (!ValidID(m.projectCode))
    throw Error("projectCode must use letters, digits, dot, underscore, or hyphen");
  return m;
}

bool ValidateReferencePath(DoctorRun& run, std::string_view reference, std::string_view status,
                           const std::string& label) {
  std::string trimmed = base::TrimSpace(reference);
  if (trimmed.empty()) {
    run.Add(true, "output_path_empty", label, "local reference path cannot be empty");
    return false;
  }
  // "/" and "\" separate elements on every system, so a reference written on either kind of
  // system means the same path here.
  std::string slashed = Slashed(trimmed);
  // Cleaning comes before the tests so that inner ".." elements are settled: "a/../b" becomes "b"
  // and passes, while "a/../../b" becomes "../b" and is refused.
  std::string clean = base::CleanPath(slashed);
  // Catches "C:/x" and "C:x" also on systems where a drive letter does not make a path absolute.
  bool drive = clean.size() >= 2 && clean[1] == ':' && std::isalpha(static_cast<unsigned char>(clean[0]));
  if (base::IsAbsPath(clean) || drive || clean == ".." || clean.starts_with("../")) {
    run.Add(true, "output_path_unsafe", trimmed,
            "local reference must be a project-relative path without traversal");
    return false;
  }
  std::string joined = base::JoinPaths(run.root, clean);
  try {
    if (!base::StatIfExists(joined)) {
      // A missing file is an error for approved or delivered entries and a warning for others.
      // Both return false, so CheckArtifact skips the digest.
      run.Add(IsReleased(status), "output_reference_missing", slashed,
              "referenced local output path does not exist");
      return false;
    }
  } catch (const Error&) {
    // Not known to be missing: the resolution below decides.
  }
  bool inside = false;
  try {
    // The root is resolved as well; otherwise a project reached through a link would seem to have
    // all its files outside. If either path cannot be resolved, inside stays false and the
    // reference is refused.
    inside = IsInside(base::RelPath(base::Realpath(run.root), base::Realpath(joined)));
  } catch (const Error&) {
  }
  if (!inside) {
    run.Add(true, "output_path_symlink_escape", slashed,
            "local reference must remain inside the project after resolving symbolic links");
  }
  return inside;
}

void ValidateManifest(DoctorRun& run, const Manifest& manifest) {
  run.report.outputCount = static_cast<int>(manifest.outputs.size());
  std::set<std::string> seen;
  for (size_t i = 0; i < manifest.outputs.size(); ++i) {
    const OutputEntry& e = manifest.outputs[i];
    // The index counts from 0, so the second entry is labelled "#/outputs/1".
    std::string label = fmt::format("outputs/output-manifest.json#/outputs/{}", i);
    if (!ValidID(e.outputId)) {
      run.Add(true, "output_id_invalid", label,
              "outputId must use letters, digits, dot, underscore, or hyphen");
    } else if (seen.count(e.outputId) > 0) {
      run.Add(true, "output_id_duplicate", label, "outputId must be unique");
    }
    seen.insert(e.outputId);
    if (!OneOf(kOutputKinds, Normalized(e.kind)))
      run.Add(true, "output_kind_invalid", label, "kind is not supported");
    if (!OneOf(kOutputStatuses, Normalized(e.status))) {
      run.Add(true, "output_status_invalid", label, "status is not supported");
    }
    if (base::TrimSpace(e.title).empty()) run.Add(true, "output_title_missing", label, "title is required");
    // The results are ignored because each refusal has already recorded its issue. externalRefs
    // are left out, as they do not name local files.
    for (const auto* list : {&e.workingPaths, &e.snapshotPaths, &e.evidenceRefs}) {
      for (const std::string& ref : *list) ValidateReferencePath(run, ref, e.status, label);
    }
    for (const ReleaseArtifact& a : e.releaseArtifacts) CheckArtifact(run, a, e.status, label);
    // An external reference is enough here: a delivered entry with one and no artifacts gets no
    // issue.
    if (IsReleased(e.status) && e.releaseArtifacts.empty() && e.externalRefs.empty()) {
      run.Add(true, "approved_output_release_missing", label,
              "approved or delivered output requires a local release artifact or external reference");
    }
  }
}

}  // namespace vellora::projectoutputs
