// Temporary folders for tests, removed with everything in them when the object goes away.
#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>
#include <vector>

namespace vellora::test {

class TempDir {
 public:
  // Creates a new folder under the system's temporary folder; "*" in `pattern` becomes a
  // random text. Throws vellora::Error when it cannot.
  explicit TempDir(std::string_view pattern = "vellora-test-*");
  // Removes the folder recursively (also read-only subfolders); never throws.
  virtual ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  // The folder's absolute path.
  const std::string& path() const { return root_; }
  // The path of `rel` inside the folder (`rel` is relative; "" gives the folder itself).
  std::string Path(std::string_view rel = "") const;

  // Writes `content` to `rel`, creating its parent folders; the file gets exactly `mode`,
  // whatever the umask or the mode of a file it replaces. Returns the file's path.
  std::string Write(std::string_view rel, std::string_view content, mode_t mode = 0644) const;
  // The content of the file `rel`; throws vellora::Error when it cannot be read.
  std::string Read(std::string_view rel) const;
  // True when something exists at `rel` (symbolic links are not followed).
  bool Exists(std::string_view rel) const;
  // Creates the folder `rel` and its parents; returns its path.
  std::string MakeDir(std::string_view rel) const;
  // The permission bits of `rel` (symbolic links are followed).
  mode_t Mode(std::string_view rel) const;
  // The names of the entries of the folder `rel`, sorted.
  std::vector<std::string> Names(std::string_view rel = "") const;

 private:
  std::string root_;
};

// A temporary folder used as a project folder.
class TempProject : public TempDir {
 public:
  static constexpr std::string_view kConfigFile = "vellora-cli.config.json";

  TempProject();
  // Also writes `config_json` (taken as it is) to vellora-cli.config.json.
  explicit TempProject(std::string_view config_json);

  // Writes `json` as it is to vellora-cli.config.json; returns the file's path.
  std::string WriteConfig(std::string_view json) const;
  std::string ReadConfig() const;
  std::string ConfigPath() const { return Path(kConfigFile); }
};

}  // namespace vellora::test
