// A JSON text held as received and read in place: the form for a service's answer that is printed
// whole or reshaped record by record. A tree of maps would hold such an answer several times over,
// and build and free it node by node.
//
// The text is checked once, when the document is made, and the offset at which each object and
// list ends is noted; every later reading walks only the bytes it needs. Whatever is read or
// printed is what Parse (jsonx/jsonx.h) would hold of the same bytes: members in ascending byte
// order of their keys, a repeated key's last value, texts decoded (and written again by the
// writer's rules, jsonx/writer.h), numbers in the writer's form.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "jsonx/writer.h"

namespace vellora::jsonx {

class Document {
 public:
  // One value of the document: the bytes [begin, end) of its text.
  struct Value {
    size_t begin = 0;
    size_t end = 0;
    // Of an object or a list: where the document keeps what it noted of it; of a text met
    // inside an object or a list: kPlainText when it is plain ASCII without an escape.
    size_t container = 0;
  };
  enum class Kind : uint8_t { kNull, kBoolean, kNumber, kString, kList, kObject };
  static constexpr size_t kPlainText = 1;

  // The document of the text "null".
  Document();
  // Reads `text`. Throws what Parse throws for a text it refuses.
  explicit Document(std::string text);

  Value Root() const { return root_; }
  Kind KindOf(Value v) const;

  // The value of `key` in `object`, its last one when the key is repeated; nullopt when there is
  // none or `object` is no object. Keys are compared as Parse holds them (decoded).
  std::optional<Value> Find(Value object, std::string_view key) const;

  // Find of each of `keys` in one walk over the members: found[i] for keys[i].
  void FindAll(Value object, std::span<const std::string_view> keys, std::optional<Value>* found) const;

  // The items of `list` in order; none when it is no list.
  std::vector<Value> Items(Value list) const;

  // The text of a string value as Parse holds it; "" for any other kind.
  std::string Text(Value string) const;

  // The value as Parse reads it.
  nlohmann::json ToJson(Value v) const;

  // Appends what Marshal(ToJson(v), options) gives.
  void Append(std::string& out, Value v, const WriteOptions& options = {}) const;

  // Writes what Print(out, ToJson(v), options) writes, through a fixed buffer, never failing for
  // the value's sake. Write failures are left in the stream's state.
  void Print(std::ostream& out, Value v, const WriteOptions& options = {}) const;

 private:
  // An object or a list: where it ends, and the place of the first container after it (past
  // those inside it). Containers are kept in the order they begin, so the first one inside the
  // container at place c is at c + 1.
  struct Container {
    size_t end;
    size_t after;
  };

  bool Scan(size_t max_depth);
  bool ScanValue(size_t& i, size_t depth, size_t max_depth);
  bool ScanContainer(size_t& i, size_t depth, size_t max_depth);
  Value ValueAt(size_t begin, size_t& next_container) const;
  bool TextAt(size_t quote, size_t end, bool plain, std::string& scratch, std::string_view& key) const;
  template <class Fn>
  void ForEachMember(Value object, Fn&& fn) const;
  template <class Fn>
  void ForEachItem(Value list, Fn&& fn) const;
  struct PrintState;
  template <class Out>
  void Write(Out& out, Value v, size_t depth, PrintState& state) const;

  std::string text_;
  std::vector<Container> containers_;
  Value root_;
};

}  // namespace vellora::jsonx
