// A folder of records that appears whole or not at all, and never in place of an existing one.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/temp_guard.h"

namespace vellora::testgovernance {

// Builds the folder under a temporary name, ".tmp-<name>-<pid>-" and random digits, in the
// folder it will live in, then moves it to its name in one step that refuses to replace anything.
// Until Publish succeeds, the destructor removes exactly what was created, entry by entry, and so
// does SIGINT, SIGTERM or SIGHUP that ends the program (base/temp_guard.h); the temporary folder
// of the same name that a killed run left is removed, with what it holds, before this one is made.
// Folders end with mode 0755 and files with 0644.
class NewFolder {
 public:
  // Creates `parent` with its missing parents and the temporary folder inside it. Throws
  // vellora::Error (a base::PathError for a failed system call).
  NewFolder(const std::string& parent, const std::string& name);
  ~NewFolder();
  NewFolder(const NewFolder&) = delete;
  NewFolder& operator=(const NewFolder&) = delete;

  // Creates the folder `rel` (its parent must exist) inside the new folder.
  void AddDir(std::string_view rel);
  // Writes the file `rel` inside the new folder and syncs it to disk.
  void AddFile(std::string_view rel, std::string_view data);

  // Moves the folder to <parent>/<name>. Throws vellora::Error(`exists_message`) when something
  // is there already (also one that appeared after the caller last looked), the system's error
  // otherwise; the temporary folder is removed in both cases.
  void Publish(const std::string& exists_message);

  // <parent>/<name>.
  const std::string& path() const { return final_; }

 private:
  std::string final_;
  std::string temp_;
  void Guard(const std::string& path, base::PendingTemp::Kind kind);

  std::vector<std::string> created_;  // inside temp_, in creation order
  std::vector<std::unique_ptr<base::PendingTemp>> guards_;
  bool published_ = false;
};

// What one record folder holds: its folders, then its files with their contents, each made in
// this order.
struct FolderContents {
  std::vector<std::string_view> dirs;
  std::vector<std::pair<std::string_view, std::string>> files;
};

// Makes <parent>/<name> holding `contents` with NewFolder. Anything already there, whatever it
// holds, throws Error(`exists_message`) and is left as it is, as does a folder that another run
// publishes between the look-up and the rename. A failed look-up throws base::PathError.
void PublishRecordFolder(const std::string& parent, const std::string& name, const FolderContents& contents,
                         const std::string& exists_message);

}  // namespace vellora::testgovernance
