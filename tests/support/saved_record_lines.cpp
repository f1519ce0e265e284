/*
 * Picks the advice about a saved record out of printed text and applies it to a JSON file.
 * ReadSavedRecordLines finds the head, then passes the go-on line below it through ShellWords. The
 * keep text it stores has already lost its "keep it: " prefix, which is the form FollowKeepLine
 * accepts.
 */
#include "support/saved_record_lines.h"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "base/error.h"
#include "base/files.h"
#include "base/paths.h"
#include "jsonx/jsonx.h"
#include "jsonx/writer.h"

namespace vellora::test {
namespace {

// The text after `prefix` on the first line of `text` that begins with it, from `from` on.
std::string LineAfter(const std::string& text, const std::string& prefix, size_t from = 0) {
  for (size_t start = from; start < text.size();) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    // A prefix without a line break can match only inside this line, so the length left over never
    // goes below zero.
    if (text.compare(start, prefix.size(), prefix) == 0) return text.substr(start + prefix.size(), end - start - prefix.size());
    start = end + 1;
  }
  return "";
}


}  // namespace

SavedRecordLines ReadSavedRecordLines(const std::string& text) {
  SavedRecordLines lines;
  size_t at = text.find("saved with id ");
  if (at == std::string::npos) return lines;
  const size_t colon = text.find(": ", at);
  lines.id = text.substr(at + 14, colon - at - 14);
  const size_t next = text.find('\n', at);
  if (next == std::string::npos) return lines;
  // The lines that follow the head belong to it until the go-on line.
  const std::string rest = text.substr(next + 1);
  // Counts only directly under the head; the go-on line may come further down.
  if (rest.starts_with("keep it: ")) lines.keep = LineAfter(rest, "keep it: ");
  std::vector<std::string> words = ShellWords(LineAfter(rest, "go on with: "));
  if (!words.empty() && words.front() == "vellora") lines.goOn.assign(words.begin() + 1, words.end());
  return lines;
}

void FollowKeepLine(const std::string& keep, const std::string& cwd) {
  // put "<member>": <JSON text> in <file>
  const size_t colon = keep.find("\": ");
  // The last " in " is taken, because the JSON text may contain one itself.
  const size_t in = keep.rfind(" in ");
  if (!keep.starts_with("put \"") || colon == std::string::npos || in == std::string::npos || in < colon)
    throw Error("not a keep line: " + keep);
  // For put "a": 1 in f.json, colon is 6 and in is 10: the member is a, the value 1, and the file
  // name starts at 14.
  const std::string member = keep.substr(5, colon - 5);
  const nlohmann::json value = jsonx::Parse(keep.substr(colon + 3, in - colon - 3));
  const std::string file = base::AbsPath(keep.substr(in + 4), cwd);
  nlohmann::json object = jsonx::ReadObjectFile(file);
  object[member] = value;
  jsonx::WriteFile(file, object, {});
}

std::vector<std::string> ShellWords(const std::string& line) {
  std::vector<std::string> words;
  std::string word;
  bool in_word = false;
  for (size_t i = 0; i < line.size(); ++i) {
    if (line[i] == ' ') {
      if (in_word) words.push_back(word);
      word.clear();
      in_word = false;
    } else if (line[i] == '\'') {
      // Set even when the quotes hold nothing, so '' still gives an empty word.
      in_word = true;
      // An unclosed quote runs to the end of the line; npos here would make the compare below
      // throw.
      const size_t end = std::min(line.find('\'', i + 1), line.size());
      word += line.substr(i + 1, end - i - 1);
      i = end;
      if (line.compare(i, 4, "'\\''") == 0) {
        word += '\'';
        i += 3;
      }
    } else {
      in_word = true;
      word += line[i];
    }
  }
  if (in_word) words.push_back(word);
  return words;
}

}  // namespace vellora::test
