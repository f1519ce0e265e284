// Reading a large evidence artifact without decoding its row lists. Snapshot and readback
// artifacts are mostly rows: decoded whole, 20,000 rows in each of a dozen tables come to about
// 300 bytes a row, ten times their text. The judge of such an artifact looks at a table's row
// list only for whether it is empty (JudgedWithoutRows in artifact.h), so the artifact can be
// decoded with each row list left out, and the rows read one at a time from the text by whoever
// needs them (the normalized diff) or only checked (the evidence scan): memory then grows with
// the text and one row, not with the decoded rows.
//
// Where the row lists sit is a rule of key sets, as the snapshot readers search for tables: the
// top-level object and every object under a wrapper key of a searched object are searched; the
// value under a table key of a searched object holds tables (a table object, or lists of them at
// any depth); a table object whose name is not given holds more tables in its object members
// (those under a name or row key excepted: they are a name and rows). A row list is a non-empty
// list under a row key of any of those table objects.
#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

namespace vellora::livereplay::verify {

struct RowListRule {
  std::span<const std::string_view> wrappers;
  std::span<const std::string_view> tables;
  std::span<const std::string_view> names;  // a table object's name keys
  std::span<const std::string_view> rows;   // no wrapper or table key among them
};

class RowListReader {
 public:
  // Reads `text` (kept by the caller while the reader is used) as evidence::ParseJudged would,
  // except that each row list of `rule` is left out of value(), standing there as a one-element
  // list "[index]" (ListAt). False when the text is to be read the ordinary way instead: it is not a
  // JSON object, nests more than 200 levels, or is not well-formed (the ordinary reading then
  // words the error), or its row lists make up less than `share` of it (not worth the second
  // pass). value() is the artifact only once ReadRows has returned true: a row list left out
  // may still hold text that is not JSON.
  bool Read(std::string_view text, const RowListRule& rule, double share = 0.5);

  const nlohmann::json& value() const { return value_; }
  size_t lists() const { return lists_.size(); }
  // The length of list `i`'s text, and how many rows it holds when it is well-formed.
  size_t ListSize(size_t i) const { return lists_[i].length; }
  size_t ListRows(size_t i) const { return lists_[i].rows; }

  struct List {
    size_t offset;  // in the text
    size_t length;
    size_t rows;
  };

  // The index of the row list `list` stands for, when it is such a stand-in of value() (compared
  // by address); nullopt for any other value.
  std::optional<size_t> ListAt(const nlohmann::json& list) const;

  // Hands the text of every row of every list left out, in text order, to `row` with its list's
  // index; `row` returns false when the text is not well-formed JSON (jsonx::Parse fails on it),
  // and the reading then ends with false (the ordinary reading fails on it too).
  bool ReadRows(const std::function<bool(size_t list, std::string_view row)>& row) const;
  // ReadRows that only checks each row (WellFormed).
  bool CheckRows() const;

  // True when jsonx::Parse reads `row`; most rows are told without decoding them.
  static bool WellFormed(std::string_view row);

 private:
  std::string_view text_;
  std::vector<List> lists_;
  nlohmann::json value_;
  std::map<const nlohmann::json*, size_t> stand_ins_;
};

}  // namespace vellora::livereplay::verify
