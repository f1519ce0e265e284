// Decoding a JSON object into a typed record the way the live replay reads documents back from
// operators: a record key matches a member of the same name, or failing that a member whose name
// equals it without regard to case; members the record lacks are ignored; a null member leaves
// the field as it is; a member of the wrong JSON type fails the whole decode. Whole-number fields
// take only integers (22.5 and the text "22" fail), truth values only true and false.
#pragma once

#include <cstdint>
#include <functional>
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <string_view>
#include <vector>

namespace vellora::livereplay::packet {

class RecordReader {
 public:
  // `object` must outlive the reader; `where` names it in errors ("" for the top level). A value
  // that is neither an object nor null fails.
  RecordReader(const nlohmann::json& object, std::string where);

  // Each reads the member matching `key` into the field. Throws vellora::Error
  // "<where>.<key>: expected <kind>, found <kind>" for a value of the wrong type.
  RecordReader& String(std::string_view key, std::string& field);
  RecordReader& Bool(std::string_view key, bool& field);
  RecordReader& Int(std::string_view key, int64_t& field);
  RecordReader& Strings(std::string_view key, std::vector<std::string>& field);
  // A nested record, read by `read` from a reader over the member.
  RecordReader& Object(std::string_view key, const std::function<void(RecordReader&)>& read);
  // A list of records: `field` gets one element per item, each read by `read` (a null item gives
  // an element read from an empty object).
  template <class T, class Read>
  RecordReader& Objects(std::string_view key, std::vector<T>& field, const Read& read) {
    EachObject(key, [&](RecordReader& item) {
      T element{};
      read(item, element);
      field.push_back(std::move(element));
    });
    return *this;
  }

 private:
  // The member for `key`, or nullptr when there is none or it is null.
  const nlohmann::json* Find(std::string_view key) const;
  std::string Where(std::string_view key) const;
  void EachObject(std::string_view key, const std::function<void(RecordReader&)>& read);

  const nlohmann::json& object_;
  std::string where_;
};

}  // namespace vellora::livereplay::packet
