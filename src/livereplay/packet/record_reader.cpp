/*
 * Reads members of a JSON object into typed fields, naming the full path of a bad value in the
 * error. Each reading method looks its member up through Find, which returns nullptr for an absent
 * or null one, and then checks the type before it touches the field. Nested objects and list items
 * get a reader of their own whose path extends the parent's, and errors leave as exceptions
 * through all levels.
 */
#include "livereplay/packet/record_reader.h"

#include <fmt/format.h>

#include <nlohmann/json.hpp>

#include "base/error.h"
#include "base/unicode.h"
#include "jsonx/number.h"

namespace vellora::livereplay::packet {
namespace {

const char* Kind(const nlohmann::json& value) {
  if (value.is_object()) return "an object";
  if (value.is_array()) return "an array";
  if (value.is_string()) return "a string";
  if (value.is_boolean()) return "a boolean";
  if (value.is_null()) return "null";
  if (value.is_number_float()) return "a fractional number";
  return "a number";
}

[[noreturn]] void WrongType(const std::string& where, std::string_view wanted, const nlohmann::json& value) {
  throw Error(fmt::format("{}: expected {}, found {}", where, wanted, Kind(value)));
}

}  // namespace

RecordReader::RecordReader(const nlohmann::json& object, std::string where)
    : object_(object), where_(std::move(where)) {
  // Null is let through so that a null list item reads as an empty record; Find then returns
  // nullptr for every key.
  if (!object_.is_object() && !object_.is_null())
    WrongType(where_.empty() ? "packet" : where_, "an object", object_);
}

const nlohmann::json* RecordReader::Find(std::string_view key) const {
  if (!object_.is_object()) return nullptr;
  const nlohmann::json* found = nullptr;
  // An exact name wins even when its value is null: with {"Status": "a", "status": null}, the key
  // "status" finds nothing and does not fall back to "Status".
  if (auto it = object_.find(key); it != object_.end()) {
    found = &*it;
  } else {
    for (const auto& [name, value] : object_.items()) {
      if (base::EqualFold(name, key)) {
        found = &value;
        break;
      }
    }
  }
  return found == nullptr || found->is_null() ? nullptr : found;
}

std::string RecordReader::Where(std::string_view key) const {
  return where_.empty() ? std::string(key) : where_ + "." + std::string(key);
}

RecordReader& RecordReader::String(std::string_view key, std::string& field) {
  if (const nlohmann::json* v = Find(key)) {
    if (!v->is_string()) WrongType(Where(key), "a string", *v);
    field = v->get<std::string>();
  }
  return *this;
}

RecordReader& RecordReader::Bool(std::string_view key, bool& field) {
  if (const nlohmann::json* v = Find(key)) {
    if (!v->is_boolean()) WrongType(Where(key), "a boolean", *v);
    field = v->get<bool>();
  }
  return *this;
}

RecordReader& RecordReader::Int(std::string_view key, int64_t& field) {
  if (const nlohmann::json* v = Find(key)) {
    jsonx::Whole whole = jsonx::WholeNumber(*v);
    // Out of range is tested first, since the type error would otherwise say that a whole number
    // was expected and a number found.
    if (whole.kind == jsonx::WholeKind::kOutOfRange)
      throw Error(fmt::format("{}: number out of range", Where(key)));
    if (whole.kind != jsonx::WholeKind::kWhole) WrongType(Where(key), "a whole number", *v);
    field = whole.value;
  }
  return *this;
}

RecordReader& RecordReader::Strings(std::string_view key, std::vector<std::string>& field) {
  if (const nlohmann::json* v = Find(key)) {
    if (!v->is_array()) WrongType(Where(key), "an array", *v);
    // The list replaces what the field held, but only once the value is known to be an array. A
    // bad item further on throws with the earlier items already stored.
    field.clear();
    for (size_t i = 0; i < v->size(); ++i) {
      const nlohmann::json& item = (*v)[i];
      if (!item.is_string() && !item.is_null())
        WrongType(fmt::format("{}[{}]", Where(key), i), "a string", item);
      // A null item becomes an empty string instead of being dropped, so later items keep their
      // positions.
      field.push_back(item.is_string() ? item.get<std::string>() : std::string());
    }
  }
  return *this;
}

RecordReader& RecordReader::Object(std::string_view key, const std::function<void(RecordReader&)>& read) {
  if (const nlohmann::json* v = Find(key)) {
    RecordReader nested(*v, Where(key));
    read(nested);
  }
  return *this;
}

void RecordReader::EachObject(std::string_view key, const std::function<void(RecordReader&)>& read) {
  const nlohmann::json* v = Find(key);
  if (v == nullptr) return;
  if (!v->is_array()) WrongType(Where(key), "an array", *v);
  for (size_t i = 0; i < v->size(); ++i) {
    // The position becomes part of the path, so a bad status in the second item of "domains" is
    // reported as "domains[1].status".
    RecordReader item((*v)[i], fmt::format("{}[{}]", Where(key), i));
    read(item);
  }
}

}  // namespace vellora::livereplay::packet
