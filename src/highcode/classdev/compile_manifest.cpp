/*
 * Reads a compiler bundle's manifest.json and checks the files on disk against it.
 * VerifyClassCompilerBundle is the entry: it reads the text, digests it with SourceDigest, decodes
 * it, then tests each listed artifact's path, kind, size and SHA-256. The decoder and its JSON
 * helpers report by throwing Error; the verifier turns those throws into problem texts and carries
 * on where it still can.
 */
#include "highcode/classdev/compile_manifest.h"

#include <fmt/format.h>

#include <algorithm>
#include <nlohmann/json.hpp>
#include <set>

#include "base/ascii.h"
#include "base/crypto.h"
#include "base/error.h"
#include "base/files.h"
#include "base/paths.h"
#include "base/unicode.h"
#include "jsonx/jsonx.h"
#include "jsonx/number.h"

namespace vellora::highcode {
namespace {

using nlohmann::json;

// The value of `key` in `object`, or null when absent.
const json& Member(const json& object, const char* key) {
  // Static because a reference is returned: a local null would be gone before the caller reads it.
  static const json kNull;
  auto it = object.find(key);
  return it == object.end() ? kNull : *it;
}

// A whole number however it is written (22, 22.0, 2.2e1); 0 when absent.
int64_t WholeNumber(const json& value, const std::string& name) {
  // Null stands for an absent member too, since Member answers null for one.
  if (value.is_null()) return 0;
  const jsonx::Whole whole = jsonx::WholeNumber(value);
  if (whole.kind != jsonx::WholeKind::kWhole) throw Error(name + " must be a whole number");
  return whole.value;
}

std::string TextMember(const json& value, const std::string& name) {
  if (value.is_null()) return "";
  if (!value.is_string()) throw Error(name + " must be a text");
  return value.get<std::string>();
}

// The artifact path with "\" read as a separator, cleaned.
std::string CleanArtifactPath(std::string_view path) {
  std::string slashed(path);
  // Must come before the cleaning: "..\x.jar" becomes "../x.jar", which LeavesFolder refuses,
  // while the backslash form would not match its "../" test.
  std::replace(slashed.begin(), slashed.end(), '\\', '/');
  return base::CleanPath(slashed);
}

bool LeavesFolder(const std::string& cleaned) {
  // Expects a cleaned path, where ".." can remain only at the front. "..a/x.jar" passes, because
  // the prefix test includes the slash.
  return base::IsAbsPath(cleaned) || cleaned == "." || cleaned == ".." || cleaned.starts_with("../");
}

bool Inside(const std::string& path, const std::string& root) {
  // The added "/" keeps "/opt/kit2" from counting as inside "/opt/kit". The root "/" already ends
  // in one, and "//" would match no path.
  return path == root || path.starts_with(root == "/" ? root : root + "/");
}

// The folder that holds `joined`, links resolved, lies outside `real_home`. Unresolvable
// folders are left to the inspection that follows.
bool ParentEscapes(const std::string& joined, const std::string& real_home) {
  if (real_home.empty()) return false;
  try {
    // Only the folder is resolved. A link in the last element is left to CheckArtifact, which has
    // its own text for it.
    return !Inside(base::Realpath(base::PathDir(joined)), real_home);
  } catch (const Error&) {
    return false;
  }
}

// "" when the artifact is verified, else its problem.
std::string CheckArtifact(const std::string& joined, const ClassCompilerArtifact& artifact) {
  base::FileInfo info;
  try {
    // Lstat describes a link itself instead of its target, without which the symlink test below
    // could not fire.
    info = base::Lstat(joined);
  } catch (const Error&) {
    return "missing compiler artifact: " + artifact.path;
  }
  if (info.IsSymlink()) return "compiler artifact must be packaged, not symlinked: " + artifact.path;
  if (info.size != artifact.size) return "compiler artifact size mismatch: " + artifact.path;
  std::string digest;
  try {
    digest = base::Sha256File(joined);
  } catch (const Error&) {
    return "cannot read compiler artifact: " + artifact.path;
  }
  if (digest != base::AsciiToLower(artifact.sha256))
    return "compiler artifact SHA-256 mismatch: " + artifact.path;
  return "";
}

}  // namespace

void DecodeClassCompilerManifest(std::string_view bytes, ClassCompilerManifest& manifest) {
  json doc = jsonx::Parse(bytes);
  // The text "null" leaves `manifest` as it came; the verifier then reports format 0, Java target
  // 0 and a count mismatch.
  if (doc.is_null()) return;
  if (!doc.is_object()) throw Error(jsonx::NotAnObjectText(doc));
  const json& artifacts = Member(doc, "artifacts");
  // Sized before the reads that can throw, so a caller that catches the error still learns how
  // many artifacts were listed.
  if (artifacts.is_array()) manifest.Artifacts.resize(artifacts.size());
  manifest.FormatVersion = WholeNumber(Member(doc, "formatVersion"), "formatVersion");
  manifest.Compiler = TextMember(Member(doc, "compiler"), "compiler");
  manifest.JavaTarget = WholeNumber(Member(doc, "javaTarget"), "javaTarget");
  manifest.ArtifactCount = WholeNumber(Member(doc, "artifactCount"), "artifactCount");
  if (!artifacts.is_null() && !artifacts.is_array()) throw Error("artifacts must be a list");
  for (size_t i = 0; i < manifest.Artifacts.size(); ++i) {
    const json& entry = artifacts[i];
    const std::string name = fmt::format("artifacts[{}]", i);
    // A null entry keeps its slot with zero values, so the list's length still agrees with
    // artifactCount.
    if (entry.is_null()) continue;
    if (!entry.is_object()) throw Error(name + " must be an object");
    ClassCompilerArtifact& artifact = manifest.Artifacts[i];
    artifact.path = TextMember(Member(entry, "path"), name + ".path");
    artifact.size = WholeNumber(Member(entry, "size"), name + ".size");
    artifact.sha256 = TextMember(Member(entry, "sha256"), name + ".sha256");
  }
}

ClassBundleVerification VerifyClassCompilerBundle(const std::string& home) {
  ClassBundleVerification out;
  base::FileContent manifest = base::ReadFileOrError(base::JoinPaths(home, "manifest.json"));
  if (manifest.error) {
    out.problems.push_back(std::string("compiler manifest.json: ") + manifest.error->what());
    return out;
  }
  const std::string& bytes = manifest.content;
  // Taken before decoding, so the digest is reported even for a manifest that cannot be decoded.
  out.digest = SourceDigest(bytes);
  try {
    DecodeClassCompilerManifest(bytes, out.manifest);
  } catch (const Error& e) {
    out.problems.push_back(std::string("invalid compiler manifest.json: ") + e.what());
    return out;
  }
  const ClassCompilerManifest& m = out.manifest;
  if (m.FormatVersion != 1) {
    out.problems.push_back(fmt::format("unsupported compiler manifest format {}", m.FormatVersion));
  }
  if (m.JavaTarget != 21) {
    out.problems.push_back(fmt::format("compiler manifest Java target is {}, expected 21", m.JavaTarget));
  }
  // An empty list is a mismatch even when artifactCount is 0.
  if (m.Artifacts.empty() || static_cast<int64_t>(m.Artifacts.size()) != m.ArtifactCount) {
    out.problems.push_back("compiler manifest artifact count mismatch");
  }
  std::string real_home;
  try {
    real_home = base::Realpath(home);
  } catch (const Error&) {
  }
  // Holds cleaned paths, so "lib/a.jar" and "lib\a.jar" are one file and the second is refused as
  // an invalid path.
  std::set<std::string> seen;
  for (const ClassCompilerArtifact& artifact : m.Artifacts) {
    const std::string cleaned = CleanArtifactPath(artifact.path);
    const std::string joined = base::JoinPaths(home, cleaned);
    // A listed file must stay inside the bundle, also through a linked folder on its way.
    if (LeavesFolder(cleaned) || seen.contains(cleaned) || ParentEscapes(joined, real_home)) {
      out.problems.push_back("invalid compiler artifact path: " + artifact.path);
      continue;
    }
    seen.insert(cleaned);
    if (std::string problem = CheckArtifact(joined, artifact); !problem.empty()) {
      out.problems.push_back(std::move(problem));
    } else {
      out.verified.push_back(joined);
    }
  }
  std::sort(out.verified.begin(), out.verified.end());
  return out;
}

std::string SourceDigest(std::string_view text) {
  std::string lf;
  lf.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    // Only a CR directly before an LF is dropped: "a\r\r\nb" keeps its first CR.
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
    lf.push_back(text[i]);
  }
  return base::Sha256Hex(base::TrimSpace(lf));
}

}  // namespace vellora::highcode
