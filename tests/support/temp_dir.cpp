#include "support/temp_dir.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <stdexcept>

#include "base/error.h"
#include "base/files.h"

namespace vellora::test {
namespace fs = std::filesystem;
namespace {

// Gives the owner every right on `dir` and on every folder below it (links are not followed).
void GrantOwnerAll(const fs::path& dir) {
  std::error_code ec;
  fs::permissions(dir, fs::perms::owner_all, fs::perm_options::add, ec);
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code entry_ec;
    if (it->symlink_status(entry_ec).type() == fs::file_type::directory) GrantOwnerAll(it->path());
  }
}

}  // namespace

TempDir::TempDir(std::string_view pattern) {
  root_ = fs::weakly_canonical(base::MakeTempDir("", pattern)).string();
}

TempDir::~TempDir() {
  std::error_code ec;
  fs::remove_all(root_, ec);
  if (!ec) return;
  // A test may have taken away the rights on a folder inside: give them back and retry.
  GrantOwnerAll(root_);
  fs::remove_all(root_, ec);
}

std::string TempDir::Path(std::string_view rel) const {
  if (!rel.empty() && rel.front() == '/')
    throw std::invalid_argument("TempDir: absolute path " + std::string(rel));
  if (rel.empty()) return root_;
  return root_ + "/" + std::string(rel);
}

std::string TempDir::Write(std::string_view rel, std::string_view content, mode_t mode) const {
  std::string p = Path(rel);
  base::MakeDirs(fs::path(p).parent_path().string());
  // A fixture is written as given: credentials that an earlier command of the test registered
  // stay in it.
  base::WriteFile(
      p, [content](const base::ContentSink& write) { write(content); }, mode, false);
  if (::chmod(p.c_str(), mode) != 0) throw Error("chmod " + p + ": " + std::strerror(errno));
  return p;
}

std::string TempDir::Read(std::string_view rel) const { return base::ReadFile(Path(rel)); }

bool TempDir::Exists(std::string_view rel) const { return base::PathExists(Path(rel)); }

std::string TempDir::MakeDir(std::string_view rel) const {
  std::string p = Path(rel);
  base::MakeDirs(p);
  return p;
}

TempProject::TempProject() : TempDir("vellora-project-*") {}

TempProject::TempProject(std::string_view config_json) : TempProject() { WriteConfig(config_json); }

std::string TempProject::WriteConfig(std::string_view json) const { return Write(kConfigFile, json); }

std::string TempProject::ReadConfig() const { return Read(kConfigFile); }

mode_t TempDir::Mode(std::string_view rel) const { return base::Stat(Path(rel)).Perm(); }

std::vector<std::string> TempDir::Names(std::string_view rel) const {
  std::vector<std::string> names;
  for (const auto& e : base::ReadDir(Path(rel))) names.push_back(e.name);
  return names;
}

}  // namespace vellora::test
