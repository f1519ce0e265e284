// A record (an ordered_json object, members in the order set) made member by member through the
// calls of a record writer: Put* each member under its key, nested records through a function
// that puts their members. A function that lists a record's members against any writer with
// these calls serves both this tree and a document printed as it is made (livereplay's
// JSONStream), so that a large report need not be built whole to be printed.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vellora::jsonx {

class RecordTree {
 public:
  RecordTree() = default;
  // Goes on with the members of `record`, an object.
  explicit RecordTree(nlohmann::ordered_json record) : out_(std::move(record)) {}

  void PutText(std::string_view key, std::string_view value) { out_[std::string(key)] = value; }
  void PutInt(std::string_view key, int64_t value) { out_[std::string(key)] = value; }
  void PutBool(std::string_view key, bool value) { out_[std::string(key)] = value; }
  void PutTexts(std::string_view key, const std::vector<std::string>& values) {
    out_[std::string(key)] = values;
  }
  void PutValue(std::string_view key, nlohmann::ordered_json value) {
    out_[std::string(key)] = std::move(value);
  }

  // The record that `members` (called with a writer of this kind) makes, under `key`.
  template <class Members>
  void PutRecord(std::string_view key, const Members& members) {
    RecordTree inner;
    members(inner);
    out_[std::string(key)] = inner.Take();
  }

  // A list under `key` of one record per item, made by `members(writer, item)`.
  template <class Items, class Members>
  void PutRecords(std::string_view key, const Items& items, const Members& members) {
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (const auto& item : items) {
      RecordTree inner;
      members(inner, item);
      list.push_back(inner.Take());
    }
    out_[std::string(key)] = std::move(list);
  }

  nlohmann::ordered_json Take() { return std::move(out_); }

 private:
  nlohmann::ordered_json out_ = nlohmann::ordered_json::object();
};

// The record `put(writer)` makes, `writer` a RecordTree.
template <class Put>
nlohmann::ordered_json MakeRecord(const Put& put) {
  RecordTree record;
  put(record);
  return record.Take();
}

}  // namespace vellora::jsonx
