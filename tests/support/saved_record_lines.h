// What a command says of a record it saved when a later step fails or is stopped
// (httpclient::SavedRecord), followed as a user would follow it.
#pragma once

#include <string>
#include <vector>

namespace vellora::test {

struct SavedRecordLines {
  std::string id;                   // from "saved with id <id>: <what>"
  std::string keep;                 // the "keep it: " line, "" when there is none
  std::vector<std::string> goOn;    // the words of the "go on with: " command, "vellora" left out
};

// The lines of the first "saved with id" head in `text` (standard error or a stop's note); an
// empty id when there is none. The command's words are split as a shell splits them ('...' quotes).
SavedRecordLines ReadSavedRecordLines(const std::string& text);

// The words of a printed command line: blanks split, '...' quotes (with '\'' for a quote inside).
std::vector<std::string> ShellWords(const std::string& line);

// Does what a keep line "put "<member>": <JSON text> in <file>" asks: sets the member in the JSON
// object of that file (relative paths from `cwd`). Throws vellora::Error for any other line.
void FollowKeepLine(const std::string& keep, const std::string& cwd);

}  // namespace vellora::test
