/*
 * Reads the front matter at the head of Markdown files and finds such files in folders.
 * ParseFrontMatter is a line-based reader of flat "key: value" pairs, not a YAML parser;
 * FindProcessIndex uses it to recognise a file by its kind. The path helpers turn backslashes into
 * slashes, so that paths have one form.
 */
#include <algorithm>

#include "base/error.h"
#include "base/files.h"
#include "base/paths.h"
#include "base/unicode.h"
#include "governance/governance.h"
#include "testgovernance/evidence.h"

namespace vellora::governance {
namespace {

bool IsMarkdown(std::string_view name) {
  // The last dot decides: "notes.MD" counts, "notes.md.bak" does not.
  size_t dot = name.rfind('.');
  return dot != std::string_view::npos && base::ToLower(name.substr(dot)) == ".md";
}

// Strips whole runs of either quote character from each end without pairing them, so "draft' also
// becomes draft.
std::string_view StripQuotes(std::string_view v) {
  while (!v.empty() && (v.front() == '"' || v.front() == '\'')) v.remove_prefix(1);
  while (!v.empty() && (v.back() == '"' || v.back() == '\'')) v.remove_suffix(1);
  return v;
}

}  // namespace

std::map<std::string, std::string> ParseFrontMatter(std::string_view text) {
  std::map<std::string, std::string> front;
  std::vector<std::string_view> lines;
  for (size_t start = 0;;) {
    size_t nl = text.find('\n', start);
    std::string_view line =
        text.substr(start, nl == std::string_view::npos ? std::string_view::npos : nl - start);
    // Lets files with Windows line ends parse like the others.
    if (line.ends_with('\r')) line.remove_suffix(1);
    lines.push_back(line);
    if (nl == std::string_view::npos) break;
    start = nl + 1;
  }
  if (lines.empty() || base::TrimSpace(lines[0]) != "---") return front;
  for (size_t i = 1; i < lines.size(); ++i) {
    std::string line = base::TrimSpace(lines[i]);
    // A missing closing line is no error; the rest of the text is then read as fields.
    if (line == "---") break;
    if (line.empty() || line.starts_with('#')) continue;
    // The first colon splits the line: "title: Release: phase 2" gives title the value "Release:
    // phase 2". A repeated key keeps its last value.
    size_t colon = line.find(':');
    if (colon == std::string::npos) continue;
    std::string value = base::TrimSpace(std::string_view(line).substr(colon + 1));
    front[base::TrimSpace(std::string_view(line).substr(0, colon))] = std::string(StripQuotes(value));
  }
  return front;
}

std::vector<std::string> MarkdownFilesUnder(const std::string& dir) {
  std::vector<std::string> files;
  // The order in which this stack is worked off does not matter, because the result is sorted at
  // the end.
  std::vector<std::string> pending = {dir};
  while (!pending.empty()) {
    std::string folder = std::move(pending.back());
    pending.pop_back();
    for (const base::DirEntry& entry : base::ReadDir(folder)) {
      std::string path = base::JoinPaths(folder, entry.name);
      if (entry.IsDir()) {
        pending.push_back(path);
      } else if (IsMarkdown(entry.name)) {
        files.push_back(path);
      }
    }
  }
  std::sort(files.begin(), files.end());
  return files;
}

std::string FindProcessIndex(const std::string& dir) {
  for (const base::DirEntry& entry : base::ReadDirOrError(dir).entries) {
    if (entry.IsDir() || !IsMarkdown(entry.name)) continue;
    std::string path = base::JoinPaths(dir, entry.name);
    // A link to a folder gets past the IsDir test above, so its target is checked here.
    if (base::IsDirectory(path)) continue;
    base::FileContent file = base::ReadFileOrError(path, base::kSmallFileLimit);
    // An unreadable file is skipped without a report and the search goes on.
    if (file.error) continue;
    auto front = ParseFrontMatter(file.content);
    auto kind = front.find("kind");
    if (kind != front.end() && kind->second == "process-diagram-index") return path;
  }
  return "";
}

std::string FirstPathSegment(std::string_view path) {
  std::string p(path);
  std::replace(p.begin(), p.end(), '\\', '/');
  // Without a slash the whole text is returned: "archive/old.md" gives "archive", "old.md" gives
  // "old.md".
  return p.substr(0, p.find('/'));
}

std::string Rel(std::string_view base, std::string_view target) {
  std::string out = testgovernance::RelPath(base, target);
  std::replace(out.begin(), out.end(), '\\', '/');
  return out;
}

}  // namespace vellora::governance
