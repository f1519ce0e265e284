// The one way live replay stages write: through the writer that holds the evidence tree's claim,
// inside a root folder, atomically, never through a symbolic link that leads out of the root.
#pragma once

#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/contained.h"
#include "base/files.h"

namespace vellora::livereplay::contract {

// The containment check of the writers, for readers too (base/contained.h).
using base::ContainedPath;

class AppendOnlyFile;

// One run at a time lays out or rewrites an evidence tree, and a stage writes only through the
// writer that holds the tree's claim: its members are the only way a live replay stage writes a
// file or makes a folder, so a write without the claim cannot be spelt. While a TreeWriter lives,
// this run holds the claim of the project's evidence folder (outputs/setup-svc-live-replay, made
// when missing) that the creators take of the folders they fill (base::CreationUndo::Claim).
// Another run's claim throws the creators' Error ("another vellora run is writing in <folder>;
// run this command again when it has finished") before anything is written; so does a folder
// that lies outside the project. Take it before the tree is read for the write (and before any
// request whose answer it writes), and only once per run.
//
// A write makes the command read its files afresh (contract/command_reads.h), so what it wrote
// is what the command reads after it. Every write lies inside a root folder (the project, or a folder the
// caller names, such as the folder of a manifest the user named outside the project) and never goes through a
// symbolic link that leads out of it. Relative roots and paths are taken from the writer's working folder.
class TreeWriter {
 public:
  // `cwd`: the command's working folder (the process's when empty).
  explicit TreeWriter(std::string_view project, const std::string& cwd = "");

  // Replaces the file at `path` with `data`: missing folders are made (0755), the content goes to
  // a temporary file in the target's folder and is renamed over the target (a new file 0644, an
  // existing one keeps its mode). What stands at `path` and holds no file of the tree gives way to
  // the file: a symbolic link in the root's folders is replaced by it, wherever it leads (never
  // written through: the file it leads to is an operator's, or nothing, or outside the root), an
  // empty folder too; a folder that is not empty is refused by name, with the way to move it
  // aside. Throws vellora::Error "refusing to write
  // <path>: outside <root>" when the target lies outside the root, lexically or once the symbolic
  // links of its existing part are followed, and the file system's error when the write fails;
  // the old content then stays and no temporary file is left.
  void WriteFile(const std::string& root, const std::string& path, std::string_view data) const;

  // WriteFile of the two-space-indented JSON text with a trailing line feed.
  void WriteJSON(const std::string& root, const std::string& path, const nlohmann::json& value) const;
  void WriteJSON(const std::string& root, const std::string& path, const nlohmann::ordered_json& value) const;

  // As WriteFile, but the file is put in place only when nothing is at `path` at that moment:
  // false, and nothing written, when something is, however late it appeared (a source a capture
  // or an operator put there is never replaced by a file decided on before it came).
  bool CreateFile(const std::string& root, const std::string& path, std::string_view data) const;
  bool CreateJSON(const std::string& root, const std::string& path, const nlohmann::json& value) const;
  bool CreateJSON(const std::string& root, const std::string& path,
                  const nlohmann::ordered_json& value) const;

  // Makes the folder `path` and its missing parents (0755); false when it existed already.
  bool MakeFolder(const std::string& root, const std::string& path) const;

  // Removes the file at `path`; nothing when there is none.
  void RemoveFile(const std::string& root, const std::string& path) const;

  // Makes the file at `path`, which must not exist, to be written at its end only (a run's
  // journal): what stands there, a link included, is refused, and the file is never replaced.
  // Throws the refusals of WriteFile and the file system's error.
  AppendOnlyFile CreateAppendOnly(const std::string& root, const std::string& path) const;

  const std::string& cwd() const { return cwd_; }

 private:
  std::string Target(const std::string& root, const std::string& path) const;
  // Target for a file's write, once what holds nothing at `path` has given way (WriteFile).
  std::string FileTarget(const std::string& root, const std::string& path) const;

  base::CreationUndo claim_;  // keeps what it made; holds the claim until it ends
  std::string cwd_;
};

// A file that grows only at its end: each Append writes its piece whole, in one write, after what
// is there, so a reader (or a run killed meanwhile) sees whole pieces and at most a last one cut
// short. Made by TreeWriter::CreateAppendOnly, so only the claim's holder appends.
class AppendOnlyFile {
 public:
  AppendOnlyFile(AppendOnlyFile&& other) noexcept;
  AppendOnlyFile& operator=(AppendOnlyFile&&) = delete;
  AppendOnlyFile(const AppendOnlyFile&) = delete;
  ~AppendOnlyFile();

  // Writes `piece` at the end; with `sync`, on the disk before it returns (fdatasync). Throws the
  // file system's error.
  void Append(std::string_view piece, bool sync) const;

 private:
  friend class TreeWriter;
  AppendOnlyFile(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}
  int fd_ = -1;
  std::string path_;
};

// What stands where TreeWriter::WriteFile would put `path` (relative ones taken from `cwd`):
// nothing or a file (written over), or what holds nothing and gives way to the file. Throws
// WriteFile's refusals (outside the root, a folder that is not empty, with the mv step that moves
// it aside); changes nothing and needs no claim, so a dry run meets the refusal its execute would.
enum class FilePlace : unsigned char { kOpen, kLink, kEmptyFolder };
FilePlace CheckFilePlace(const std::string& root, const std::string& path, const std::string& cwd);

// Whether a folder that is not empty stands at `path` (relative ones taken from `cwd`; a link is
// never followed): the write of a file there is refused, and MoveAsideCommand(path) clears it.
bool FolderFillsFilePlace(const std::string& path, const std::string& cwd);
// The name beside `path` (relative ones taken from `cwd`) where nothing stands yet:
// "<path>.aside", else "<path>.aside-2", "<path>.aside-3", ..., so that nothing set aside before
// is moved over.
std::string AsideName(const std::string& path, const std::string& cwd);
// The step, run from where `path` was typed, that moves such a folder (or a file) aside:
// "mv <path> <AsideName>".
std::string MoveAsideCommand(const std::string& path, const std::string& cwd);
// The printed line that runs that step while a folder stands at `path` and does nothing once it is
// gone, so that a road printed once (a saved script, then the same audit's next commands) runs
// through again: "test ! -d <path> || mv <path> <AsideName>".
std::string MoveAsideLine(const std::string& path, const std::string& cwd);

// Whether `path` (absolute, clean) is a symbolic link in a folder inside `root` (absolute, clean),
// wherever it leads: a file of the tree written there replaces it.
bool LinkStandsInside(const std::string& root, const std::string& path);

// For a stage that reports a refusal as its result: takes the claim into `writer`, or, when it is
// refused, sets `status` to `blocked` and appends the refusal to `issues` and gives false.
bool ClaimTreeOrBlock(std::optional<TreeWriter>& writer, std::string_view project, const std::string& cwd,
                      std::string& status, std::vector<std::string>& issues, std::string_view blocked);

}  // namespace vellora::livereplay::contract
