// The files and folders one run of a creator makes, so that a run that fails half-way takes
// exactly those away again and nothing else: its files, then its folders deepest first, each
// folder only when it is empty (never recursively). A file or folder that existed before the run
// is never touched, and an existing file is never replaced. Everything is made inside one root
// folder (the project): a folder or file below it that a symbolic link would put elsewhere is
// refused ("refusing to write <path>: outside <root>") before anything is written there. A name
// below the root that is not valid UTF-8 is refused too (base::ForeignWordRefusal when it is a
// command-line word's, else "<path> is not valid UTF-8", the path quoted): the root is the user's
// folder and may be named with any bytes. A run that SIGINT, SIGTERM or SIGHUP ends is taken away
// in the same way (base::CreationUndo).
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "base/files.h"

namespace vellora::modules {

class FileCreation {
 public:
  // `root`: the folder everything is made in (absolute and clean), claimed for this run
  // (base::CreationUndo::Claim: made, claimed, when missing; another run's claim throws).
  // `before_write`, when set, is called with each path just before it is created; a throw stops
  // the run there as a failing write would (a test seam).
  explicit FileCreation(std::string root, std::function<void(const std::string&)> before_write = {});
  // Undoes the run unless Commit was called; never throws.
  ~FileCreation() = default;
  FileCreation(const FileCreation&) = delete;
  FileCreation& operator=(const FileCreation&) = delete;

  // Creates `dir` (0755) and its missing parents, remembering those it created. Throws
  // base::PathError "mkdir" (ENOTDIR when a file stands in the way), or the refusal for a folder
  // below the root that leads outside it.
  void MakeDirs(const std::string& dir);

  // Creates the new file `path` (0644) holding `data`, whole or not at all (base::WriteNewFile).
  // Throws the refusal for a path that is not inside the root once links are
  // followed, base::PathError "open" (an existing path: "file exists"), "write", "sync" or "close".
  void WriteNewFile(const std::string& path, std::string_view data);

  // Keeps everything created so far.
  void Commit() { undo_.Keep(); }

 private:
  std::string root_;
  std::function<void(const std::string&)> before_write_;
  base::CreationUndo undo_;
};

// One file a creator writes.
struct NewFile {
  std::string path;
  std::string content;
};

// Creates `dir` (and its missing parents) inside `root` holding `files` (each in `dir` or a folder
// below it, made as needed), none of which may exist yet. Throws, having written nothing, the
// refusal of a name that is not valid UTF-8, the refusal of a root that another run is writing in,
// or "<path> already exists; create never overwrites an existing resource" for the first file that
// exists (a symbolic link counts); then the first failure of a folder or file, after taking away
// what this call created. `report`, when set, is called once everything is made and before it is
// kept, so that a report that cannot be written (what it throws passes), or a signal while it is
// written, takes the run away again: a run is done only once it has said so.
void CreateResourceFiles(const std::string& root, const std::string& dir, const std::vector<NewFile>& files,
                         const std::function<void()>& report = {});

}  // namespace vellora::modules
