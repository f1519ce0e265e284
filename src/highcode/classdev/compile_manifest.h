// The class compiler bundle's manifest.json and the check of a bundle against it: every archive
// it lists must sit, as a plain file and not a link, inside the bundle with the listed size and
// SHA-256 digest.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vellora::highcode {

struct ClassCompilerArtifact {
  std::string path;  // as written; "/" or "\" separated, relative to the bundle
  int64_t size = 0;
  std::string sha256;  // hex, either letter case
};

struct ClassCompilerManifest {
  int64_t FormatVersion = 0;
  std::string Compiler;
  int64_t JavaTarget = 0;
  int64_t ArtifactCount = 0;
  std::vector<ClassCompilerArtifact> Artifacts;
};

// Reads manifest.json's text into `manifest`. Absent members and null keep their zero value;
// other members are ignored. Throws vellora::Error with the reader's reason, "expected a JSON
// object, found ...", or "<member> must be a whole number|a text|a list|an object" for a value of
// the wrong JSON type; `manifest.Artifacts` then still has one entry per listed artifact.
void DecodeClassCompilerManifest(std::string_view text, ClassCompilerManifest& manifest);

struct ClassBundleVerification {
  ClassCompilerManifest manifest;     // as far as it was read
  std::vector<std::string> verified;  // the verified artifacts joined to the home, byte order
  std::string digest;                 // SourceDigest of manifest.json; "" when unreadable
  std::vector<std::string> problems;
};

// Reads and checks `home`'s manifest.json and every artifact it lists, collecting every problem
// in order (format, target, count, then each artifact). An unreadable or undecodable manifest
// is the single problem. Never throws.
ClassBundleVerification VerifyClassCompilerBundle(const std::string& home);

// Lower-case hex SHA-256 of `text` with every CR LF turned into LF and surrounding white space
// trimmed: the digest of class sources and of the bundle's manifest.
std::string SourceDigest(std::string_view text);

}  // namespace vellora::highcode
