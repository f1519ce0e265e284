#include "base/tabwriter.h"

#include <algorithm>

#include "base/unicode.h"

namespace vellora::base {
namespace {

constexpr std::size_t kPadding = 2;
constexpr char kEscape = '\xff';

}  // namespace

void TabWriter::Reset() {
  buf_.clear();
  pos_ = 0;
  cell_ = Cell{};
  in_escape_ = false;
  lines_.assign(1, {});
  widths_.clear();
}

void TabWriter::Append(std::string_view text) {
  buf_ += text;
  cell_.size += text.size();
}

void TabWriter::UpdateWidth() {
  cell_.width += RuneCount(std::string_view(buf_).substr(pos_));
  pos_ = buf_.size();
}

void TabWriter::EndEscape() {
  UpdateWidth();
  // The two escape bytes take no room. (An escape left open at Flush has only one; that cell
  // is the last of its line, whose width is never used.)
  cell_.width = cell_.width >= 2 ? cell_.width - 2 : 0;
  in_escape_ = false;
}

std::size_t TabWriter::TerminateCell() {
  lines_.back().push_back(cell_);
  cell_ = Cell{};
  return lines_.back().size();
}

void TabWriter::Write(std::string_view text) {
  std::size_t n = 0;  // start of the text not yet appended
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char ch = text[i];
    if (in_escape_) {
      if (ch == kEscape) {
        Append(text.substr(n, i + 1 - n));
        n = i + 1;
        EndEscape();
      }
      continue;
    }
    if (ch == '\t' || ch == '\v' || ch == '\n' || ch == '\f') {
      Append(text.substr(n, i - n));
      UpdateWidth();
      n = i + 1;
      const std::size_t ncells = TerminateCell();
      if (ch == '\n' || ch == '\f') {
        lines_.emplace_back();
        // A line of one cell takes part in no column, so nothing before it can change.
        if (ch == '\f' || ncells == 1) Flush();
      }
    } else if (ch == kEscape) {
      Append(text.substr(n, i - n));
      UpdateWidth();
      n = i;  // the escape byte stays in the text
      in_escape_ = true;
    }
  }
  Append(text.substr(n));
}

void TabWriter::Flush() {
  if (cell_.size > 0) {
    if (in_escape_) EndEscape();
    TerminateCell();
  }
  Format(0, 0, lines_.size());
  Reset();
}

std::size_t TabWriter::Format(std::size_t pos, std::size_t line0, std::size_t line1) {
  const std::size_t column = widths_.size();
  for (std::size_t line = line0; line < line1; ++line) {
    if (column + 1 >= lines_[line].size()) continue;
    // This line has a cell in `column`: write the lines above, then find the block's width.
    pos = WriteLines(pos, line0, line);
    line0 = line;
    std::size_t width = 0;
    for (; line < line1 && column + 1 < lines_[line].size(); ++line) {
      width = std::max(width, lines_[line][column].width + kPadding);
    }
    // Format the columns to the right of this one within the block.
    widths_.push_back(width);
    pos = Format(pos, line0, line);
    widths_.pop_back();
    line0 = line;  // the line that ended the block has no cell here: the loop steps past it
  }
  return WriteLines(pos, line0, line1);
}

std::size_t TabWriter::WriteLines(std::size_t pos, std::size_t line0, std::size_t line1) {
  for (std::size_t i = line0; i < line1; ++i) {
    const auto& line = lines_[i];
    for (std::size_t j = 0; j < line.size(); ++j) {
      const Cell& c = line[j];
      out_ << std::string_view(buf_).substr(pos, c.size);
      pos += c.size;
      if (j < widths_.size() && widths_[j] > c.width) out_ << std::string(widths_[j] - c.width, ' ');
    }
    if (i + 1 == lines_.size()) {
      // The last buffered line has no line break yet: write its unfinished cell as it is.
      out_ << std::string_view(buf_).substr(pos, cell_.size);
      pos += cell_.size;
    } else {
      out_ << '\n';
    }
  }
  return pos;
}

}  // namespace vellora::base
