// A JSON document in the house form (two-space indentation, HTML escaping, a final line feed)
// written a part at a time, for reports too large to build whole. Open objects and lists, name
// members, write values whole through jsonx, close what was opened: the text is what jsonx prints
// for the whole document, byte for byte.
#pragma once

#include <nlohmann/json_fwd.hpp>
#include <ostream>
#include <string_view>
#include <vector>

namespace vellora::livereplay {

class JSONStream {
 public:
  explicit JSONStream(std::ostream& out) : out_(out) {}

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

 private:
  struct Level {
    char close;
    bool empty = true;
  };

  void Open(char bracket);
  // The separator and line break before the next member or item (nothing after a key).
  void Next();

  std::ostream& out_;
  std::vector<Level> levels_;
  bool after_key_ = false;
};

}  // namespace vellora::livereplay
