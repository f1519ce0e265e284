// A tab-aligning writer: columns padded with spaces to their widest cell plus 2, as the rules
// below say.
//
// Text is cut into cells at tab (and vertical tab) characters. A column is a block of
// consecutive lines that all have a tab-terminated cell at that position; a line with fewer
// cells ends the block. Each cell of a block is padded with spaces to the width of the block's
// widest cell plus 2 (widths count runes, each malformed UTF-8 byte as one). The last cell of a
// line is not tab-terminated, belongs to no column and is written unpadded. A form feed ends a
// line and flushes. Text between two 0xFF bytes is one piece of cell text (tabs in it do not cut
// cells) whose 0xFF bytes are written but not counted.
#pragma once

#include <cstddef>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace vellora::base {

class TabWriter {
 public:
  explicit TabWriter(std::ostream& out) : out_(out) { Reset(); }
  TabWriter(const TabWriter&) = delete;
  TabWriter& operator=(const TabWriter&) = delete;

  // Buffers `text`. Writes the aligned lines to the stream once they can no longer change: at a
  // line without tabs or at a form feed.
  void Write(std::string_view text);
  TabWriter& operator<<(std::string_view text) {
    Write(text);
    return *this;
  }

  // Writes everything buffered, including an unfinished last line. Call it when done: the
  // destructor writes nothing.
  void Flush();

 private:
  struct Cell {
    std::size_t size = 0;   // bytes of text
    std::size_t width = 0;  // runes of text
  };

  void Reset();
  void Append(std::string_view text);
  void UpdateWidth();
  void EndEscape();
  std::size_t TerminateCell();
  std::size_t Format(std::size_t pos, std::size_t line0, std::size_t line1);
  std::size_t WriteLines(std::size_t pos, std::size_t line0, std::size_t line1);

  std::ostream& out_;
  std::string buf_;         // cell texts without tabs and line breaks
  std::size_t pos_ = 0;     // end of the part of buf_ already counted in cell_.width
  Cell cell_;               // the unfinished cell
  bool in_escape_ = false;  // inside 0xFF ... 0xFF
  std::vector<std::vector<Cell>> lines_;
  std::vector<std::size_t> widths_;  // widths of the columns left of the one being formatted
};

}  // namespace vellora::base
