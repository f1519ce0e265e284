// Splits command output into its lines, for tests that check a layout line by line.
#pragma once

#include <sstream>
#include <string>
#include <vector>

namespace vellora::test {

// The lines of `text` without their "\n"; a final newline adds no empty line.
inline std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

}  // namespace vellora::test
