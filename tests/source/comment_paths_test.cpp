// A comment that names a file of the tree ("carried out by bulk_run.h", "see base/files.h") sends
// its reader there, so a move or a rename that leaves it behind is a fault: every such name in a
// comment of src/ or tests/ must name a file that exists. The check reads the checkout the tests
// were built from, and a small tree of its own that breaks it.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "source/source_text.h"
#include "support/build_paths.h"
#include "support/temp_dir.h"

namespace vellora::test {
namespace {

namespace fs = std::filesystem;

struct Comment {
  int line = 0;  // of its first character
  std::string text;
};

// The comments of a C++ source, one piece per line, with what string and character literals hold
// (a path written in a string is data, not a pointer for a reader) left out. A quote after a
// letter or digit is a digit separator (1'000), not a character literal.
std::vector<Comment> Comments(const std::string& text) {
  std::vector<Comment> comments;
  int line = 1;
  const size_t n = text.size();
  auto at = [&](size_t i) { return i < n ? text[i] : '\0'; };
  for (size_t i = 0; i < n;) {
    const char c = text[i];
    if (c == '\n') {
      ++line;
      ++i;
    } else if (c == '/' && (at(i + 1) == '/' || at(i + 1) == '*')) {
      const bool block = at(i + 1) == '*';
      i += 2;
      comments.push_back({line, ""});
      while (i < n) {
        if (block && text[i] == '*' && at(i + 1) == '/') {
          i += 2;
          break;
        }
        if (text[i] == '\n') {
          if (!block) break;
          ++line;
          comments.push_back({line, ""});
        } else {
          comments.back().text += text[i];
        }
        ++i;
      }
    } else if (c == 'R' && at(i + 1) == '"' &&
               (i == 0 || !IsIdentifierChar(text[i - 1]) ||
                std::string_view("8uUL").find(text[i - 1]) != std::string_view::npos)) {
      const size_t open = text.find('(', i + 2);
      if (open == std::string::npos) break;
      const std::string close = ")" + text.substr(i + 2, open - i - 2) + "\"";
      size_t end = text.find(close, open + 1);
      end = end == std::string::npos ? n : end + close.size();
      line += static_cast<int>(std::count(text.begin() + static_cast<std::ptrdiff_t>(i),
                                          text.begin() + static_cast<std::ptrdiff_t>(end), '\n'));
      i = end;
    } else if (c == '"' || (c == '\'' && (i == 0 || !IsIdentifierChar(text[i - 1])))) {
      for (++i; i < n && text[i] != c && text[i] != '\n'; ++i) {
        if (text[i] == '\\') ++i;
      }
      ++i;
    } else {
      ++i;
    }
  }
  return comments;
}

bool IsPathChar(char c) { return IsIdentifierChar(c) || c == '.' || c == '/' || c == '-'; }

// The files a comment names: words of path characters ending in ".h" or ".cpp", or in ".txt" or
// ".md" under a folder at the root of the tree (a bare "summary.md" is more often a file the
// program writes than one of the tree). Words next to a placeholder or a wildcard ("<id>.h",
// "*.cpp") name a pattern, absolute paths and those that climb ("..") a place outside the tree; a
// library's header is named as it is included, in angle brackets.
std::vector<std::string> NamedFiles(std::string_view comment, const fs::path& root) {
  std::vector<std::string> named;
  for (size_t i = 0; i < comment.size();) {
    if (!IsPathChar(comment[i])) {
      ++i;
      continue;
    }
    const size_t begin = i;
    while (i < comment.size() && IsPathChar(comment[i])) ++i;
    std::string_view word = comment.substr(begin, i - begin);
    while (!word.empty() && word.back() == '.') word.remove_suffix(1);
    const char before = begin > 0 ? comment[begin - 1] : ' ';
    const char after = i < comment.size() ? comment[i] : ' ';
    if (std::string_view("<>*{}$%").find(before) != std::string_view::npos ||
        std::string_view("<>*{}").find(after) != std::string_view::npos)
      continue;
    if (word.empty() || word.front() == '/' || word.find("..") != std::string_view::npos) continue;
    const std::string_view name = word.substr(word.rfind('/') + 1);
    const size_t dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0) continue;
    const std::string_view ext = name.substr(dot);
    if (ext == ".txt" || ext == ".md") {
      const size_t slash = word.find('/');
      if (slash == std::string_view::npos || !fs::is_directory(root / std::string(word.substr(0, slash))))
        continue;
    } else if (ext != ".h" && ext != ".cpp") {
      continue;
    }
    named.emplace_back(word);
  }
  return named;
}

// Every name in a comment of a .h or .cpp file under root/src and root/tests that names no file,
// one line each ("<file>:<line>: names <path>, which does not exist"). A bare name is found when
// any file of those folders has it; a path with folders relative to the root, to src/ or tests/
// (the include roots), to the commenting file's folder or any folder above it, or, from a test,
// to the same folders under src/ (the package it tests).
std::vector<std::string> DanglingCommentPaths(const fs::path& root) {
  std::vector<fs::path> files;
  std::set<std::string> names;
  for (const char* top : {"src", "tests"}) {
    if (!fs::is_directory(root / top)) continue;
    for (const auto& entry : fs::recursive_directory_iterator(root / top)) {
      if (!entry.is_regular_file()) continue;
      names.insert(entry.path().filename().string());
      const fs::path ext = entry.path().extension();
      if (ext == ".h" || ext == ".cpp") files.push_back(entry.path());
    }
  }
  std::sort(files.begin(), files.end());
  std::vector<std::string> faults;
  for (const fs::path& file : files) {
    const fs::path relative = fs::relative(file, root);
    std::vector<fs::path> bases = {root, root / "src", root / "tests"};
    for (fs::path folder = relative.parent_path(); !folder.empty(); folder = folder.parent_path()) {
      bases.push_back(root / folder);
      const fs::path below_top = fs::relative(folder, *folder.begin());
      if (*folder.begin() == "tests" && below_top != ".") bases.push_back(root / "src" / below_top);
    }
    for (const Comment& comment : Comments(ReadAll(file))) {
      for (const std::string& path : NamedFiles(comment.text, root)) {
        const bool found = path.find('/') == std::string::npos
                               ? names.contains(path)
                               : std::any_of(bases.begin(), bases.end(),
                                             [&](const fs::path& base) { return fs::exists(base / path); });
        if (!found) {
          faults.push_back(relative.generic_string() + ":" + std::to_string(comment.line) + ": names " +
                           path + ", which does not exist");
        }
      }
    }
  }
  return faults;
}

TEST(SourceCommentPaths, TheCheckoutsCommentsNameFilesThatExist) {
  EXPECT_EQ(Joined(DanglingCommentPaths(kSourceDirPath)), "");
}

// Every way a comment names an existing file passes; each broken name is found, and nothing in a
// string, a pattern or a file the program writes is taken for one.
TEST(SourceCommentPaths, EachDanglingNameIsFoundAndOnlyThose) {
  TempDir tree;
  tree.Write("docs/there.md", "");
  tree.Write("src/base/files.h", "");
  tree.Write("src/live/contract/layout.h", "");
  tree.Write("src/live/verify/rows.h",
             R"src(// Found: files.h, base/files.h, contract/layout.h (from the folder above), rows.h,
// src/base/files.h, docs/there.md; x.h is dangling.
/* A block: verify/rows.h
   and base/gone.cpp */
const char* a = "// base/in_string.h";
const char* b = R"x(// base/in_raw.h )" )x";
char c = '"';  // base/after_char.h
long n = 1'000'000;  // base/after_number.h
// Patterns, libraries and written files: <name>.h, *.cpp, run-*.md, <httplib.h>, outputs/summary.md, summary.md, a.json,
// /abs/file.h, ../up.h, .cpp files.
// At a sentence's end: base/files.h. And data_bulk_run.h.
)src");
  tree.Write("tests/live/verify_test.cpp",
             "// verify/rows.h and rows.h, from the tested package; verify/none.h\n");
  EXPECT_EQ(Joined(DanglingCommentPaths(tree.path())),
            "src/live/verify/rows.h:2: names x.h, which does not exist\n"
            "src/live/verify/rows.h:4: names base/gone.cpp, which does not exist\n"
            "src/live/verify/rows.h:7: names base/after_char.h, which does not exist\n"
            "src/live/verify/rows.h:8: names base/after_number.h, which does not exist\n"
            "src/live/verify/rows.h:11: names data_bulk_run.h, which does not exist\n"
            "tests/live/verify_test.cpp:1: names verify/none.h, which does not exist\n");
}

}  // namespace
}  // namespace vellora::test
