/*
 * Assembles a folder under a temporary name and renames it into place, so readers of the final
 * name see a complete folder or none. PublishRecordFolder drives the sequence: look-up,
 * construction, folders, files, Publish. Two lists carry the state: `created_` tells the
 * destructor what to remove, and `guards_` covers the same paths against ending signals.
 */
#include "testgovernance/folder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>

#include "base/error.h"
#include "base/files.h"
#include "base/paths.h"
#include "base/temp_guard.h"

namespace vellora::testgovernance {
namespace {

// Makes a rename or a new entry in `dir` survive a crash.
void SyncDir(const std::string& dir) {
  int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) throw base::PathError("open", dir, errno);
  int rc = ::fsync(fd);
  // Saved at once because close may overwrite errno. EINVAL is tolerated: some file systems cannot
  // sync a folder.
  int e = errno;
  ::close(fd);
  if (rc != 0 && e != EINVAL) throw base::PathError("sync", dir, e);
}

void Chmod(const std::string& path, mode_t mode) {
  if (::chmod(path.c_str(), mode) != 0) throw base::PathError("chmod", path, errno);
}

}  // namespace

void PublishRecordFolder(const std::string& parent, const std::string& name, const FolderContents& contents,
                         const std::string& exists_message) {
  const std::string target = base::JoinPaths(parent, name);
  // Saves building a folder that could not be published; MoveNoReplace still decides if another
  // run gets there first.
  if (base::LstatIfExists(target)) throw Error(exists_message);
  NewFolder folder(parent, name);
  for (std::string_view dir : contents.dirs) folder.AddDir(dir);
  for (const auto& [rel, data] : contents.files) folder.AddFile(rel, data);
  folder.Publish(exists_message);
}

NewFolder::NewFolder(const std::string& parent, const std::string& name)
    : final_(base::JoinPaths(parent, name)) {
  base::MakeDirs(parent);
  const std::string pattern = ".tmp-" + name + "-*";
  // What a killed run left of the same folder goes before this run starts its own.
  base::RemoveLeftoverTemps(parent, pattern, base::PendingTemp::Kind::kFolder);
  // Signals wait until the new folder is guarded, or one arriving in between would leave it
  // behind.
  const base::HeldSignals hold;
  temp_ = base::MakeTempDir(parent, base::PatternOfThisProcess(pattern));
  Guard(temp_, base::PendingTemp::Kind::kFolder);
}

NewFolder::~NewFolder() {
  if (published_) return;
  const base::HeldSignals hold;
  // Newest first, so a folder is emptied before rmdir, which refuses a folder with entries.
  for (auto it = created_.rbegin(); it != created_.rend(); ++it) {
    if (::unlink(it->c_str()) != 0 && errno == EISDIR) ::rmdir(it->c_str());
  }
  ::rmdir(temp_.c_str());
  guards_.clear();
}

void NewFolder::Guard(const std::string& path, base::PendingTemp::Kind kind) {
  guards_.push_back(std::make_unique<base::PendingTemp>(path, kind));
}

void NewFolder::AddDir(std::string_view rel) {
  std::string path = base::JoinPaths(temp_, rel);
  {
    const base::HeldSignals hold;
    if (::mkdir(path.c_str(), 0755) != 0) throw base::PathError("mkdir", path, errno);
    Guard(path, base::PendingTemp::Kind::kFolder);
  }
  created_.push_back(path);
  // The umask may have cut the mode given to mkdir.
  Chmod(path, 0755);
}

void NewFolder::AddFile(std::string_view rel, std::string_view data) {
  std::string path = base::JoinPaths(temp_, rel);
  created_.push_back(path);
  // Marked before it is there: a signal during the write finds nothing, or the whole file.
  Guard(path, base::PendingTemp::Kind::kFile);
  base::WriteFileAtomic(path, data, 0644, /*keep_existing_mode=*/false);
}

void NewFolder::Publish(const std::string& exists_message) {
  Chmod(temp_, 0755);
  // The entries reach the disk before the rename does; the parent is synced afterwards.
  SyncDir(temp_);
  {
    const base::HeldSignals hold;
    if (!base::MoveNoReplace(temp_, final_)) throw Error(exists_message);
    // From here the destructor must leave the folder alone, even if the last sync throws.
    published_ = true;
    guards_.clear();
  }
  SyncDir(base::PathDir(final_));
}

}  // namespace vellora::testgovernance
