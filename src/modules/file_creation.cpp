#include "modules/file_creation.h"

#include <fmt/format.h>

#include <utility>

#include "base/contained.h"
#include "base/error.h"
#include "base/files.h"
#include "base/gotext.h"
#include "base/paths.h"
#include "base/unicode.h"
#include "base/words.h"

namespace vellora::modules {

namespace {

// A name this run gives a file or folder below `root` comes from the command line: bytes that are
// not valid UTF-8 would be recorded as U+FFFD wherever the name is written down (a config.json, a
// class declaration, a later publish), so they are refused before anything is made.
void CheckCreatedName(const std::string& root, const std::string& path) {
  const std::string prefix = root == "/" ? root : root + "/";
  if (!path.starts_with(prefix)) return;
  const std::string_view below = std::string_view(path).substr(prefix.size());
  if (base::ValidUTF8(below)) return;
  throw Error(base::CarriesForeignWord(below) ? base::ForeignWordRefusal(below)
                                              : fmt::format("{} is not valid UTF-8", base::Quote(path)));
}

}  // namespace

FileCreation::FileCreation(std::string root, std::function<void(const std::string&)> before_write)
    : root_(std::move(root)), before_write_(std::move(before_write)) {
  undo_.Claim(root_);
}

void FileCreation::MakeDirs(const std::string& dir) {
  // The root and the folders above it are the ones the user named; below it a folder that exists
  // must not be a link that leads elsewhere, or everything made in it would land there. The
  // deepest folder's check covers those above it, as the links of its existing part are followed.
  CheckCreatedName(root_, dir);
  if (dir.starts_with(root_ == "/" ? root_ : root_ + "/")) base::ContainedPath(root_, dir, "write");
  undo_.MakeDirs(dir, 0755, before_write_);
}

void FileCreation::WriteNewFile(const std::string& path, std::string_view data) {
  CheckCreatedName(root_, path);
  base::ContainedPath(root_, path, "write");
  if (before_write_) before_write_(path);
  // The file gets its name only when whole, so a run killed while writing leaves no part of it
  // that a retry would refuse as existing.
  base::WriteNewFile(path, data, 0644, &undo_);
}

void CreateResourceFiles(const std::string& root, const std::string& dir, const std::vector<NewFile>& files,
                         const std::function<void()>& report) {
  CheckCreatedName(root, dir);
  for (const NewFile& file : files) {
    CheckCreatedName(root, file.path);
    base::RemoveNewFileLeftovers(file.path);
  }
  // Claimed before the look, so that of two runs that create the same resource at once one
  // refuses here and the other finds nothing of it.
  FileCreation creation(root);
  for (const NewFile& file : files) {
    if (base::LstatIfExists(file.path)) {
      throw Error(fmt::format("{} already exists; create never overwrites an existing resource", file.path));
    }
  }
  creation.MakeDirs(dir);
  for (const NewFile& file : files) {
    creation.MakeDirs(base::PathDir(file.path));
    creation.WriteNewFile(file.path, file.content);
  }
  if (report) report();
  creation.Commit();
}

}  // namespace vellora::modules
