// Shared pieces of the layout tests: a project folder with its resolved path, real git
// repositories, fake git programs and a listing of a whole tree to show that nothing changed.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "base/files.h"
#include "base/process.h"
#include "support/golden.h"
#include "support/temp_dir.h"

namespace vellora::test {

// The text of a file under tests/projectlayout/testdata.
inline std::string Testdata(const std::string& name) {
  std::ifstream in(SourcePath("tests/projectlayout/testdata/" + name), std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Runs git in `dir` with a fixed identity; fails the test when git fails.
inline std::string Git(const std::string& dir, std::vector<std::string> args) {
  base::ProcessOptions options;
  options.argv = {"git", "-c", "user.name=Layout Test", "-c", "user.email=layout@example.com", "-C", dir};
  options.argv.insert(options.argv.end(), args.begin(), args.end());
  base::ProcessResult r = base::RunProcess(options);
  EXPECT_TRUE(r.Success()) << "git " << ::testing::PrintToString(args) << ": " << r.err;
  return r.out;
}

inline void GitInit(const std::string& dir) { Git(dir, {"init", "-q", "-b", "main"}); }

// Every entry under `dir` with its kind and, for files, content and mode; links by target.
inline std::map<std::string, std::string> Tree(const std::string& dir) {
  std::map<std::string, std::string> tree;
  namespace fs = std::filesystem;
  for (auto it = fs::recursive_directory_iterator(dir); it != fs::recursive_directory_iterator(); ++it) {
    std::string rel = fs::relative(it->path(), dir).string();
    if (rel == ".git" || rel.starts_with(".git/")) continue;
    if (it->is_symlink()) {
      tree[rel] = "link " + fs::read_symlink(it->path()).string();
    } else if (it->is_directory()) {
      tree[rel] = "dir";
    } else {
      struct stat st {};
      ::stat(it->path().c_str(), &st);
      tree[rel] = "file " + std::to_string(st.st_mode & 07777) + " " + base::ReadFile(it->path().string());
    }
  }
  return tree;
}

// A folder holding a "git" program (a shell script) to put first on PATH.
class FakeGitBin : public TempDir {
 public:
  explicit FakeGitBin(const std::string& script) : TempDir("vellora-fakegit-*") {
    Write("git", "#!/bin/sh\n" + script, 0755);
  }
  std::string SearchPath() const { return path() + ":/usr/bin:/bin"; }
};

// The error report of a routed command.
inline std::string Routed(const std::string& message) {
  return "\n\u8bf7\u67e5\u770b\u5e2e\u52a9\uff1avellora --help " + message + "\n\n";
}

// The issues of one list of a printed report as "code path" texts.
inline std::vector<std::string> IssueCodes(const nlohmann::json& issues) {
  std::vector<std::string> codes;
  if (issues.is_array()) {
    for (const auto& i : issues) codes.push_back(i.value("code", "") + " " + i.value("path", ""));
  }
  return codes;
}

}  // namespace vellora::test
