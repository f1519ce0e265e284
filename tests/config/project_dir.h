// A throwaway project folder for the configuration tests.
#pragma once

#include <sys/stat.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "base/files.h"
#include "jsonx/writer.h"

namespace vellora::config::testing {

// Owns a fresh temporary folder for as long as the object lives: the constructor makes it and the
// destructor removes it with its contents. Copying is deleted because two owners would remove the
// same folder. The helpers take names relative to that folder, and WriteJSON goes through Write,
// so both set permissions the same way.
class ProjectDir {
 public:
  ProjectDir() : path_(base::MakeTempDir("", "config-test-*")) {}
  ~ProjectDir() { base::RemoveAll(path_); }
  ProjectDir(const ProjectDir&) = delete;
  ProjectDir& operator=(const ProjectDir&) = delete;

  const std::string& path() const { return path_; }
  std::string File(const std::string& name) const { return path_ + "/" + name; }

  void Write(const std::string& name, const std::string& text, mode_t mode = 0644) const {
    // A mode given at creation is narrowed by the umask (0644 under umask 077 gives 0600), so the
    // chmod afterwards sets the exact bits.
    base::WriteFile(File(name), text, mode);
    ::chmod(File(name).c_str(), mode);
  }
  void WriteJSON(const std::string& name, const nlohmann::json& value, mode_t mode = 0644) const {
    Write(name, jsonx::MarshalIndent(value), mode);
  }
  std::string Read(const std::string& name) const { return base::ReadFile(File(name)); }
  nlohmann::json ReadJSON(const std::string& name) const { return nlohmann::json::parse(Read(name)); }
  bool Exists(const std::string& name) const { return base::PathExists(File(name)); }
  mode_t Mode(const std::string& name) const { return base::Stat(File(name)).Perm(); }
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (const auto& e : base::ReadDir(path_)) names.push_back(e.name);
    return names;
  }

 private:
  std::string path_;
};

}  // namespace vellora::config::testing
