// A JSON document in the house form (two-space indentation, HTML escaping, a final line feed)
// written a part at a time, for reports too large to build whole. Open objects and lists, name
// members, write values whole through jsonx, close what was opened: the text is what jsonx prints
// for the whole document, byte for byte. It also takes the calls of a record writer (the Put*
// members, as jsonx::RecordTree has them), so a function that lists a record's members prints it
// here without building it. The text goes out through a fixed buffer, whole by the end of the
// document; plain texts (jsonx::IsPlainText), the most common, are copied without jsonx.
#pragma once

#include <cstdint>
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace vellora::livereplay::planning {

class JSONStream {
 public:
  explicit JSONStream(std::ostream& out);
  ~JSONStream();
  JSONStream(const JSONStream&) = delete;
  JSONStream& operator=(const JSONStream&) = delete;

  // Opens an object or a list as the next value.
  void OpenObject() { Open('{'); }
  void OpenList() { Open('['); }
  // Names the next member of the open object; a value or an Open follows.
  void Key(std::string_view key);
  // Writes the next value whole.
  void Value(const nlohmann::ordered_json& value);
  // Writes `text` as the next value: a value's text in the house form at depth() (jsonx's
  // WriteOptions::depth), without a line feed.
  void Text(std::string_view text);
  // `key` and `value` as the next member.
  void Member(std::string_view key, const nlohmann::ordered_json& value) {
    Key(key);
    Value(value);
  }
  // Closes the innermost open object or list; closing the outermost ends the document.
  void Close();

  // The level of the next value: the number of objects and lists open.
  int depth() const { return static_cast<int>(levels_.size()); }

  // The record writer's calls: each writes one member of the open object.
  void PutText(std::string_view key, std::string_view value);
  void PutInt(std::string_view key, int64_t value);
  void PutBool(std::string_view key, bool value);
  void PutTexts(std::string_view key, const std::vector<std::string>& values);
  void PutValue(std::string_view key, const nlohmann::ordered_json& value) { Member(key, value); }
  template <class Members>
  void PutRecord(std::string_view key, const Members& members) {
    Key(key);
    OpenObject();
    members(*this);
    Close();
  }
  template <class Items, class Members>
  void PutRecords(std::string_view key, const Items& items, const Members& members) {
    Key(key);
    OpenList();
    for (const auto& item : items) {
      OpenObject();
      members(*this, item);
      Close();
    }
    Close();
  }

 private:
  struct Level {
    char close;
    bool empty = true;
  };

  void Open(char bracket);
  // The separator and line break before the next member or item (nothing after a key).
  void Next();
  // The same in parts: WriteBreak writes it at `at` (which has BreakRoom()) and returns its end;
  // TookBreak then makes it count.
  size_t BreakRoom() const;
  char* WriteBreak(char* at) const;
  void TookBreak();
  // After a value: the line feed and the whole text out when it ended the document.
  void End();

  // Room for `size` more bytes at the end of the buffer, which goes out first when they do not
  // fit; the bytes count once written, through Wrote.
  char* Room(size_t size) {
    if (used_ + size > capacity_) MakeRoom(size);
    return buffer_.get() + used_;
  }
  void Wrote(char* end) { used_ = static_cast<size_t>(end - buffer_.get()); }
  void MakeRoom(size_t size);
  void Write(std::string_view text);
  // `text` as a JSON text value.
  void Quoted(std::string_view text);
  // The same at `at`, which has room for the text and its quotes, when it is plain
  // (jsonx::CopyPlainText): its end; else nullptr.
  static char* PlainQuoted(char* at, std::string_view text);
  void WriteOut();

  std::ostream& out_;
  std::unique_ptr<char[]> buffer_;
  size_t used_ = 0;
  size_t capacity_ = 0;
  std::string scratch_;  // jsonx's text of a value, before it goes into the buffer
  std::vector<Level> levels_;
  bool after_key_ = false;
};

// Prints, as a whole document, the record `put(writer)` makes, `writer` a JSONStream.
template <class Put>
void PrintRecord(std::ostream& out, const Put& put) {
  JSONStream json(out);
  json.OpenObject();
  put(json);
  json.Close();
}

}  // namespace vellora::livereplay::planning
