#include "livereplay/planning/json_stream.h"

#include <charconv>
#include <cstring>
#include <nlohmann/json.hpp>
#include <string>

#include "jsonx/plain_text.h"
#include "jsonx/writer.h"

namespace vellora::livereplay::planning {
namespace {

// The buffer goes out in pieces of about this size.
constexpr size_t kStreamPiece = 64 * 1024;

// Indentation is written this many spaces at a time; room is asked for one run beyond it.
constexpr size_t kSpaces = 8;

// `indent` spaces at `at` (which has room for kSpaces more); returns their end.
char* Indent(char* at, size_t indent) {
  constexpr char kRun[kSpaces + 1] = "        ";
  for (size_t done = 0; done < indent; done += kSpaces) std::memcpy(at + done, kRun, kSpaces);
  return at + indent;
}

}  // namespace

JSONStream::JSONStream(std::ostream& out)
    : out_(out), buffer_(new char[kStreamPiece]), capacity_(kStreamPiece) {}

JSONStream::~JSONStream() = default;

void JSONStream::MakeRoom(size_t size) {
  WriteOut();
  if (size > capacity_) {
    buffer_.reset(new char[size]);
    capacity_ = size;
  }
}

void JSONStream::WriteOut() {
  out_.write(buffer_.get(), static_cast<std::streamsize>(used_));
  used_ = 0;
}

void JSONStream::Write(std::string_view text) {
  char* at = Room(text.size());
  std::memcpy(at, text.data(), text.size());
  Wrote(at + text.size());
}

void JSONStream::Quoted(std::string_view text) {
  if (char* end = PlainQuoted(Room(text.size() + 2), text)) return Wrote(end);
  scratch_.clear();
  jsonx::AppendText(scratch_, text);
  Write(scratch_);
}

void JSONStream::End() {
  if (!levels_.empty()) return;
  Write("\n");
  WriteOut();
}

size_t JSONStream::BreakRoom() const { return static_cast<size_t>(depth()) * 2 + 2 + kSpaces; }

char* JSONStream::WriteBreak(char* at) const {
  if (after_key_ || levels_.empty()) return at;
  if (!levels_.back().empty) *at++ = ',';
  *at++ = '\n';
  return Indent(at, static_cast<size_t>(depth()) * 2);
}

void JSONStream::TookBreak() {
  if (after_key_) {
    after_key_ = false;
  } else if (!levels_.empty()) {
    levels_.back().empty = false;
  }
}

void JSONStream::Next() {
  char* at = WriteBreak(Room(BreakRoom()));
  TookBreak();
  Wrote(at);
}

char* JSONStream::PlainQuoted(char* at, std::string_view text) {
  *at = '"';
  char* end = jsonx::CopyPlainText(at + 1, text);
  if (end == nullptr) return nullptr;
  *end = '"';
  return end + 1;
}

void JSONStream::Open(char bracket) {
  Next();
  char* at = Room(1);
  *at = bracket;
  Wrote(at + 1);
  levels_.push_back({bracket == '{' ? '}' : ']'});
}

void JSONStream::Key(std::string_view key) {
  Next();
  Quoted(key);
  char* at = Room(2);
  at[0] = ':';
  at[1] = ' ';
  Wrote(at + 2);
  after_key_ = true;
}

void JSONStream::Value(const nlohmann::ordered_json& value) {
  Next();
  scratch_.clear();
  jsonx::AppendJson(scratch_, value, jsonx::IndentedAt(depth()));
  Write(scratch_);
  End();
}

void JSONStream::Text(std::string_view text) {
  Next();
  Write(text);
  End();
}

void JSONStream::Close() {
  const Level level = levels_.back();
  levels_.pop_back();
  const size_t indent = level.empty ? 0 : static_cast<size_t>(depth()) * 2;
  char* at = Room(indent + 2 + kSpaces);
  if (!level.empty) {
    *at++ = '\n';
    at = Indent(at, indent);
  }
  *at++ = level.close;
  Wrote(at);
  End();
}

// The members and items below are written ahead of the buffer's end and count only when every
// text in them is plain; otherwise they are written again the long way.

void JSONStream::PutText(std::string_view key, std::string_view value) {
  char* at = WriteBreak(Room(BreakRoom() + key.size() + value.size() + 6));
  if ((at = PlainQuoted(at, key)) != nullptr) {
    *at++ = ':';
    *at++ = ' ';
    if ((at = PlainQuoted(at, value)) != nullptr) {
      TookBreak();
      return Wrote(at);
    }
  }
  Key(key);
  Next();
  Quoted(value);
}

void JSONStream::PutInt(std::string_view key, int64_t value) {
  constexpr size_t kDigits = 20;
  char* at = WriteBreak(Room(BreakRoom() + key.size() + 4 + kDigits));
  if ((at = PlainQuoted(at, key)) == nullptr) {
    Key(key);
    Next();
    at = Room(kDigits);
  } else {
    TookBreak();
    *at++ = ':';
    *at++ = ' ';
  }
  Wrote(std::to_chars(at, at + kDigits, value).ptr);
}

void JSONStream::PutBool(std::string_view key, bool value) {
  Key(key);
  Next();
  Write(value ? "true" : "false");
}

void JSONStream::PutTexts(std::string_view key, const std::vector<std::string>& values) {
  Key(key);
  OpenList();
  // The texts lie apart from their list: each is asked for a few items ahead, so that reading it
  // does not wait for memory.
  constexpr size_t kAhead = 8;
  for (size_t i = 0; i < values.size(); ++i) {
    if (i + kAhead < values.size()) __builtin_prefetch(values[i + kAhead].data());
    const std::string& value = values[i];
    if (char* at = PlainQuoted(WriteBreak(Room(BreakRoom() + value.size() + 2)), value)) {
      TookBreak();
      Wrote(at);
      continue;
    }
    Next();
    Quoted(value);
  }
  Close();
}

}  // namespace vellora::livereplay::planning
