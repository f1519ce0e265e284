#include "livereplay/contract/tree_identity.h"

#include <sys/stat.h>

#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>

#include "base/contained.h"
#include "base/crypto.h"
#include "base/error.h"
#include "base/files.h"
#include "base/unicode.h"
#include "jsonx/jsonx.h"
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

template <class Json>
void Stamp(Json& doc, std::string_view tree) {
  if (base::TrimSpace(tree).empty() || !doc.is_object()) return;
  doc[std::string(kTreeIdKey)] = std::string(tree);
}

// What a manifest file looked like when its identity was read: a rewrite changes one of these.
// Kept by the file itself (device and inode), so every spelling of its path finds it.
struct Seen {
  off_t size = 0;
  int64_t modifiedNs = 0;
  std::string tree;
};

using FileKey = std::pair<dev_t, ino_t>;

int64_t ModifiedNs(const struct stat& st) {
  return static_cast<int64_t>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec;
}

std::mutex& SeenMutex() {
  static std::mutex mu;
  return mu;
}

std::map<FileKey, Seen>& SeenFiles() {
  static auto* const kSeen = new std::map<FileKey, Seen>();
  return *kSeen;
}

std::optional<std::string> SeenTree(const struct stat& st) {
  std::lock_guard lock(SeenMutex());
  auto it = SeenFiles().find({st.st_dev, st.st_ino});
  if (it == SeenFiles().end() || it->second.size != st.st_size || it->second.modifiedNs != ModifiedNs(st))
    return std::nullopt;
  return it->second.tree;
}

void RememberTree(const struct stat& st, std::string tree) {
  std::lock_guard lock(SeenMutex());
  SeenFiles()[{st.st_dev, st.st_ino}] = Seen{st.st_size, ModifiedNs(st), std::move(tree)};
}

}  // namespace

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
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return "";
  if (std::optional<std::string> seen = SeenTree(st)) return *seen;
  std::string tree;
  try {
    tree = TreeIdOf(jsonx::Parse(base::ReadFile(path)));
  } catch (const Error&) {
    return "";  // an unreadable manifest is reported by the stage that reads it
  }
  RememberTree(st, tree);
  return tree;
}

ManifestReadMark MarkManifestRead(const std::string& path) {
  ManifestReadMark mark;
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
    mark.valid = true;
    mark.device = st.st_dev;
    mark.inode = st.st_ino;
    mark.size = st.st_size;
    mark.modifiedNs = ModifiedNs(st);
  }
  return mark;
}

void NoteManifestRead(const ManifestReadMark& before, const std::string& path, const nlohmann::json& doc) {
  if (!before.valid) return;
  const ManifestReadMark after = MarkManifestRead(path);
  // Changed while it was read: what was parsed may be neither version.
  if (!after.valid || after.device != before.device || after.inode != before.inode ||
      after.size != before.size || after.modifiedNs != before.modifiedNs)
    return;
  std::lock_guard lock(SeenMutex());
  SeenFiles()[{after.device, after.inode}] = Seen{after.size, after.modifiedNs, TreeIdOf(doc)};
}

nlohmann::json ReadManifestFile(const std::string& path) {
  const ManifestReadMark mark = MarkManifestRead(path);
  nlohmann::json manifest = metadata::ReadJSONFile(path);
  NoteManifestRead(mark, path, manifest);
  return manifest;
}

namespace {

using ScopedReads = std::map<FileKey, std::pair<ManifestReadMark, ManifestRead>>;

thread_local ScopedReads* scoped_reads = nullptr;

bool SameMark(const ManifestReadMark& a, const ManifestReadMark& b) {
  return a.valid && b.valid && a.device == b.device && a.inode == b.inode && a.size == b.size &&
         a.modifiedNs == b.modifiedNs;
}

std::optional<ManifestRead> Scoped(const ManifestReadMark& mark) {
  if (scoped_reads == nullptr || !mark.valid) return std::nullopt;
  auto it = scoped_reads->find({mark.device, mark.inode});
  if (it == scoped_reads->end() || !SameMark(it->second.first, mark)) return std::nullopt;
  return it->second.second;
}

}  // namespace

ManifestReadScope::ManifestReadScope() {
  if (scoped_reads != nullptr) return;
  scoped_reads = new ScopedReads();
  owner_ = true;
}

ManifestReadScope::~ManifestReadScope() {
  if (!owner_) return;
  delete scoped_reads;
  scoped_reads = nullptr;
}

std::optional<ManifestRead> ScopedManifestRead(const std::string& path) {
  if (scoped_reads == nullptr) return std::nullopt;
  return Scoped(MarkManifestRead(path));
}

ManifestRead ReadManifestShared(const std::string& path, bool digest) {
  const ManifestReadMark mark = MarkManifestRead(path);
  if (std::optional<ManifestRead> seen = Scoped(mark)) return *seen;
  const std::string text = base::ReadFile(path);
  ManifestRead read;
  read.document = std::make_shared<const nlohmann::json>(metadata::DecodeJSONFileText(path, text));
  read.bytes = static_cast<int64_t>(text.size());
  if (digest || scoped_reads != nullptr) read.sha256 = "sha256:" + base::Sha256Hex(text);
  NoteManifestRead(mark, path, *read.document);
  // Kept only when the file did not change while it was read.
  if (scoped_reads != nullptr && SameMark(mark, MarkManifestRead(path)))
    (*scoped_reads)[{mark.device, mark.inode}] = {mark, read};
  return read;
}

Belonging BelongingOf(std::string_view project, std::string_view recorded, std::string_view recorded_tree,
                      const std::string& cwd) {
  const std::string tree = base::TrimSpace(recorded_tree);
  const std::string anchor = ProjectTreeId(project, cwd);
  if (!anchor.empty()) {
    if (tree.empty()) return Belonging::kUnstamped;
    return tree == anchor ? Belonging::kSame : Belonging::kOtherTree;
  }
  if (!tree.empty()) return Belonging::kOtherTree;
  if (base::TrimSpace(recorded).empty()) return Belonging::kMissing;
  return SameProject(project, recorded, cwd) ? Belonging::kSame : Belonging::kOtherPath;
}

namespace {

// The first of "project", "projectPath" that is a text not blank, as recorded.
std::string RecordedPath(const nlohmann::json& doc) {
  for (const char* key : {"project", "projectPath"}) {
    auto it = doc.is_object() ? doc.find(key) : doc.end();
    if (it != doc.end() && it->is_string() && !base::TrimSpace(it->get_ref<const std::string&>()).empty())
      return it->get<std::string>();
  }
  return "";
}

}  // namespace

std::optional<std::string> BatchOfAnotherProject(std::string_view project, const nlohmann::json& batch,
                                                 const std::string& cwd) {
  const std::string recorded = RecordedPath(batch);
  const std::string tree = RecordedTreeId(batch);
  if (tree.empty() && recorded.empty()) return std::nullopt;
  const bool same = tree.empty() ? SameProject(project, recorded, cwd)
                                 : BelongingOf(project, recorded, tree, cwd) == Belonging::kSame;
  if (same) return std::nullopt;
  std::string out = "belongs to project " + (recorded.empty() ? std::string("(not recorded)") : recorded);
  if (!tree.empty()) out += " (evidence tree " + tree + ")";
  return out;
}

std::optional<StringList> DocumentProjectIssues(std::string_view project, const nlohmann::json& doc,
                                                const std::string& cwd) {
  const std::string tree = RecordedTreeId(doc);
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
