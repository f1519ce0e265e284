#include "support/golden.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <vector>

#include "base/env.h"
#include "support/build_paths.h"

namespace vellora::test {
namespace {

// Past this many cells the middle of the two texts is shown as removed then added instead of
// aligned line by line: the diff stays correct, only longer, and memory stays bounded.
constexpr size_t kMaxAlignCells = size_t{1} << 22;
constexpr int kContext = 3;
constexpr size_t kMaxDiffLines = 200;

// Lines with their line breaks: the last one lacks it when the text does not end with one.
std::vector<std::string_view> SplitLines(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    size_t end = text.find('\n');
    end = end == std::string_view::npos ? text.size() : end + 1;
    lines.push_back(text.substr(0, end));
    text.remove_prefix(end);
  }
  return lines;
}

// One line made visible: control bytes escaped, the line break dropped or its absence marked.
std::string Show(std::string_view line) {
  bool broken = line.ends_with('\n');
  if (broken) line.remove_suffix(1);
  std::string shown;
  for (unsigned char c : line) {
    if (c == '\t') {
      shown += "\\t";
    } else if (c == '\r') {
      shown += "\\r";
    } else if (c < 0x20 || c == 0x7f) {
      static constexpr char kHex[] = "0123456789abcdef";
      shown += "\\x";
      shown += kHex[c >> 4];
      shown += kHex[c & 15];
    } else if (c == '\\') {
      shown += "\\\\";
    } else {
      shown += static_cast<char>(c);
    }
  }
  if (!broken) shown += "  [no line break at the end]";
  return shown;
}

struct Edit {
  char op;      // ' ', '-' or '+'
  size_t line;  // 0-based line number in `want` (for ' ' and '-') or `got` (for '+')
};

// The edit script from `a` to `b`: common prefix and suffix first, then a longest common
// subsequence of the middle when it is small enough.
std::vector<Edit> Align(const std::vector<std::string_view>& a, const std::vector<std::string_view>& b) {
  size_t prefix = 0;
  while (prefix < a.size() && prefix < b.size() && a[prefix] == b[prefix]) ++prefix;
  size_t suffix = 0;
  while (suffix < a.size() - prefix && suffix < b.size() - prefix &&
         a[a.size() - 1 - suffix] == b[b.size() - 1 - suffix]) {
    ++suffix;
  }
  std::vector<Edit> edits;
  for (size_t i = 0; i < prefix; ++i) edits.push_back({' ', i});
  size_t n = a.size() - prefix - suffix, m = b.size() - prefix - suffix;
  if ((n + 1) * (m + 1) <= kMaxAlignCells) {
    // lcs[i][j]: length of the longest common subsequence of a[prefix+i..] and b[prefix+j..].
    std::vector<uint32_t> lcs((n + 1) * (m + 1), 0);
    auto at = [&](size_t i, size_t j) -> uint32_t& { return lcs[i * (m + 1) + j]; };
    for (size_t i = n; i-- > 0;) {
      for (size_t j = m; j-- > 0;) {
        at(i, j) =
            a[prefix + i] == b[prefix + j] ? at(i + 1, j + 1) + 1 : std::max(at(i + 1, j), at(i, j + 1));
      }
    }
    size_t i = 0, j = 0;
    while (i < n || j < m) {
      if (i < n && j < m && a[prefix + i] == b[prefix + j]) {
        edits.push_back({' ', prefix + i});
        ++i, ++j;
      } else if (j == m || (i < n && at(i + 1, j) >= at(i, j + 1))) {
        edits.push_back({'-', prefix + i++});
      } else {
        edits.push_back({'+', prefix + j++});
      }
    }
  } else {
    for (size_t i = 0; i < n; ++i) edits.push_back({'-', prefix + i});
    for (size_t j = 0; j < m; ++j) edits.push_back({'+', prefix + j});
  }
  for (size_t i = a.size() - suffix; i < a.size(); ++i) edits.push_back({' ', i});
  return edits;
}

}  // namespace

std::string SourcePath(std::string_view relative) {
  return (std::filesystem::path(kSourceDirPath) / relative).string();
}

std::string GoldenDiff(std::string_view want, std::string_view got) {
  if (want == got) return "";
  std::vector<std::string_view> a = SplitLines(want), b = SplitLines(got);
  std::vector<Edit> edits = Align(a, b);
  // Keep unchanged lines only within kContext of a change.
  std::vector<bool> keep(edits.size(), false);
  for (size_t k = 0; k < edits.size(); ++k) {
    if (edits[k].op == ' ') continue;
    size_t from = k >= kContext ? k - kContext : 0;
    size_t to = std::min(edits.size(), k + kContext + 1);
    std::fill(keep.begin() + from, keep.begin() + to, true);
  }
  std::ostringstream out;
  size_t printed = 0;
  size_t a_line = 0, b_line = 0;  // lines of each text passed so far
  for (size_t k = 0; k < edits.size(); ++k) {
    const Edit& e = edits[k];
    if (keep[k] && (k == 0 || !keep[k - 1])) {
      out << "@@ expected line " << a_line + 1 << ", got line " << b_line + 1 << " @@\n";
    }
    if (keep[k]) {
      if (printed++ == kMaxDiffLines) {
        out << "... (diff cut)\n";
        break;
      }
      out << e.op << Show(e.op == '+' ? b[e.line] : a[e.line]) << '\n';
    }
    if (e.op != '+') ++a_line;
    if (e.op != '-') ++b_line;
  }
  return out.str();
}

void ExpectGolden(std::string_view text, std::string_view golden_path, const char* caller_file,
                  int caller_line) {
  std::string path = SourcePath(golden_path);
  if (base::Getenv(kUpdateGoldenVariable) == "1") {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(text.data(), static_cast<std::streamsize>(text.size()));
    file.close();
    if (!file)
      ADD_FAILURE_AT(caller_file, caller_line)
          << "cannot write golden file " << path;
    return;
  }
  std::ifstream file(path, std::ios::binary);
  if (!file) {
    ADD_FAILURE_AT(caller_file, caller_line)
        << "golden file " << golden_path << " is missing; run the test with " << kUpdateGoldenVariable
        << "=1 to write it, then review it";
    return;
  }
  std::string want(std::istreambuf_iterator<char>(file), {});
  if (want == text) return;
  ADD_FAILURE_AT(caller_file, caller_line)
      << "output differs from golden file " << golden_path << " (" << want.size() << " bytes expected, "
      << text.size() << " got; - expected, + got):\n"
      << GoldenDiff(want, text) << "If the new output is right, rerun with " << kUpdateGoldenVariable
      << "=1 and review the rewritten file.";
}

}  // namespace vellora::test
