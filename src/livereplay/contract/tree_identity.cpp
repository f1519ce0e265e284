/*
 * Decides whether a stored document belongs to the project at hand, by comparing the identity
 * stamped in it with the one in the project's manifest. ProjectTreeId takes the manifest's
 * identity through ReadManifestShared, BelongingOf weighs it against what the document recorded,
 * and BatchOfAnotherProject and DocumentProjectIssues turn the verdict into text. When the
 * manifest yields no identity, for whatever reason, an unstamped document is judged by its
 * recorded path instead.
 */
#include "livereplay/contract/tree_identity.h"

#include <map>
#include <nlohmann/json.hpp>
#include <optional>

#include "base/contained.h"
#include "base/crypto.h"
#include "base/error.h"
#include "base/files.h"
#include "base/paths.h"
#include "base/unicode.h"
#include "jsonx/jsonx.h"
#include "livereplay/contract/command_reads.h"
#include "livereplay/contract/identity.h"
#include "livereplay/contract/layout.h"
#include "metadata/values.h"

namespace vellora::livereplay::contract {
namespace {

template <class Json>
std::string TreeIdOf(const Json& doc) {
  if (!doc.is_object()) return "";
  auto it = doc.find(kTreeIdKey);
  if (it == doc.end() || !it->is_string()) return "";
  return base::TrimSpace(it->template get_ref<const std::string&>());
}

// A blank tree leaves the document untouched, including an identity already there; otherwise an
// existing one is overwritten. The text is stored untrimmed, and TreeIdOf trims it on reading.
template <class Json>
void Stamp(Json& doc, std::string_view tree) {
  if (base::TrimSpace(tree).empty() || !doc.is_object()) return;
  doc[std::string(kTreeIdKey)] = std::string(tree);
}

}  // namespace

// 16 random bytes become 32 hex digits, so an identity is 36 characters long with its prefix.
std::string MintTreeId() { return "lrt-" + base::HexEncode(base::RandomBytes(16)); }

std::string RecordedTreeId(const nlohmann::json& doc) { return TreeIdOf(doc); }
std::string RecordedTreeId(const nlohmann::ordered_json& doc) { return TreeIdOf(doc); }

void StampTree(nlohmann::json& doc, std::string_view tree) { Stamp(doc, tree); }
void StampTree(nlohmann::ordered_json& doc, std::string_view tree) { Stamp(doc, tree); }

std::string ProjectTreeId(std::string_view project, const std::string& cwd) {
  std::string path;
  try {
    const std::string root = RecordedProject(project);
    path = base::ContainedPath(root, ManifestPathFor(root, ""), "read", cwd);
  } catch (const Error&) {
    return "";  // a manifest linked in from elsewhere is not this project's
  }
  try {
    // ReadManifestShared needs an absolute path, hence the fallback to the current folder. The
    // shared document outlives the call because the temporary lasts to the end of the expression,
    // and TreeIdOf returns its own string.
    return TreeIdOf(*ReadManifestShared(base::AbsPath(path, cwd.empty() ? base::CurrentDir() : cwd)).document);
  } catch (const Error&) {
    return "";  // an unreadable manifest is reported by the stage that reads it
  }
}

ManifestRead ReadManifestShared(const std::string& path) {
  // The bytes are needed only while the document is not yet parsed: a manifest too large to keep
  // is then not read again for its digest, which was taken while it was read.
  std::optional<FileRead> read;
  ManifestRead out;
  // The lambda fills `read` as a side effect when it has to parse, so `read` still being empty
  // afterwards means the document was remembered. The "manifest" prefix keeps this entry apart
  // from other values remembered for the same path.
  out.document = Remembered<std::shared_ptr<const nlohmann::json>>("manifest\n" + path, [&] {
    read = DigestOnce(path);
    if (read->error) throw *read->error;
    return std::make_shared<const nlohmann::json>(metadata::DecodeJSONFileText(path, *read->text));
  });
  if (!read) read = DigestOnlyOnce(path);
  // Needed for the remembered case, where DigestOnlyOnce may have failed; after a fresh parse the
  // lambda has already thrown on an error.
  if (read->error) throw *read->error;
  out.sha256 = read->sha256;
  out.bytes = read->bytes;
  return out;
}

nlohmann::json ReadManifestFile(const std::string& path) { return *ReadManifestShared(path).document; }

Belonging BelongingOf(std::string_view project, std::string_view recorded, std::string_view recorded_tree,
                      const std::string& cwd) {
  const std::string tree = base::TrimSpace(recorded_tree);
  const std::string anchor = ProjectTreeId(project, cwd);
  // With an identity in the manifest the recorded path plays no part: a document recorded under an
  // old folder is kSame if its identity matches, and one with the right path but no identity is
  // kUnstamped.
  if (!anchor.empty()) {
    if (tree.empty()) return Belonging::kUnstamped;
    return tree == anchor ? Belonging::kSame : Belonging::kOtherTree;
  }
  // Must precede the path rule, or a stamped document whose path happens to match would pass as
  // this project's.
  if (!tree.empty()) return Belonging::kOtherTree;
  if (base::TrimSpace(recorded).empty()) return Belonging::kMissing;
  return SameProject(project, recorded, cwd) ? Belonging::kSame : Belonging::kOtherPath;
}

namespace {

// The first of "project", "projectPath" that is a text not blank, as recorded.
std::string RecordedPath(const nlohmann::json& doc) {
  // A blank "project" does not end the search: "projectPath" is tried next. The text is returned
  // untrimmed.
  for (const char* key : {"project", "projectPath"}) {
    auto it = doc.is_object() ? doc.find(key) : doc.end();
    if (it != doc.end() && it->is_string() && !base::TrimSpace(it->get_ref<const std::string&>()).empty())
      return it->get<std::string>();
  }
  return "";
}

}  // namespace

std::optional<std::string> BatchOfAnotherProject(std::string_view project, const nlohmann::json& batch,
                                                 const std::string& cwd, std::string_view batch_file) {
  const std::string recorded = RecordedPath(batch);
  const std::string tree = RecordedTreeId(batch);
  if (tree.empty() && recorded.empty()) return std::nullopt;
  // An unstamped batch bypasses BelongingOf, so a matching path is enough even when the manifest
  // has an identity. DocumentProjectIssues is stricter and answers "project mismatch" there.
  const bool same = tree.empty() ? SameProject(project, recorded, cwd) ||
                                       !PacketTypedFrom(project, recorded, batch_file, cwd).empty()
                                 : BelongingOf(project, recorded, tree, cwd) == Belonging::kSame;
  if (same) return std::nullopt;
  std::string out = "belongs to project " + (recorded.empty() ? std::string("(not recorded)") : recorded);
  if (!tree.empty()) out += " (evidence tree " + tree + ")";
  return out;
}

std::optional<StringList> DocumentProjectIssues(std::string_view project, const nlohmann::json& doc,
                                                const std::string& cwd) {
  const std::string tree = RecordedTreeId(doc);
  // kMissing arises only when neither side has an identity; a document recording no project in a
  // tree that has one comes out as kUnstamped, hence "project mismatch".
  switch (BelongingOf(project, RecordedPath(doc), tree, cwd)) {
    case Belonging::kSame:
      return std::nullopt;
    case Belonging::kMissing:
      return StringList{"missing project"};
    case Belonging::kOtherTree:
      return StringList{"belongs to evidence tree " + tree};
    case Belonging::kUnstamped:
    case Belonging::kOtherPath:
      break;
  }
  return StringList{"project mismatch"};
}

}  // namespace vellora::livereplay::contract
