#include "data/bulk_records.h"

#include <fmt/format.h>

#include <nlohmann/json.hpp>
#include <set>
#include <vector>

#include "base/error.h"
#include "base/files.h"
#include "base/unicode.h"
#include "data/commands_internal.h"
#include "jsonx/jsonx.h"
#include "metadata/internal.h"

namespace vellora::data {
namespace {

// Splits CSV text into records of fields. Line numbers in messages count from 1.
class CSVReader {
 public:
  explicit CSVReader(std::string_view text) : text_(text) {}

  // The next record; false at the end.
  bool Next(std::vector<std::string>& fields) {
    // Empty lines are no records.
    while (pos_ < text_.size() && (text_[pos_] == '\n' || text_.substr(pos_, 2) == "\r\n")) AtLineEnd();
    if (pos_ >= text_.size()) return false;
    fields.clear();
    record_line_ = line_;
    for (;;) {
      std::string field;
      bool end_of_record = pos_ < text_.size() && text_[pos_] == '"' ? ReadQuoted(field) : ReadPlain(field);
      fields.push_back(std::move(field));
      if (end_of_record) break;
    }
    if (want_ == 0) want_ = fields.size();
    if (fields.size() != want_)
      throw Error(fmt::format("record on line {}: wrong number of fields", record_line_));
    return true;
  }

 private:
  // Consumes a line end at pos_ (LF or CRLF); true when one was there or the text ended.
  bool AtLineEnd() {
    if (pos_ >= text_.size()) return true;
    if (text_[pos_] == '\n' || text_.substr(pos_, 2) == "\r\n") {
      pos_ += text_[pos_] == '\n' ? 1 : 2;
      ++line_;
      line_start_ = pos_;
      return true;
    }
    return false;
  }

  // A field up to a comma or the line end; true when the record ends with it.
  bool ReadPlain(std::string& field) {
    while (pos_ < text_.size()) {
      if (AtLineEnd()) return true;
      char c = text_[pos_];
      if (c == ',') {
        ++pos_;
        return false;
      }
      if (c == '"')
        throw Error(fmt::format("parse error on line {}, column {}: bare \" in non-quoted field", line_,
                                pos_ - line_start_ + 1));
      field.push_back(c);
      ++pos_;
    }
    return true;
  }

  // A field in double quotes, which may span lines; true when the record ends with it.
  bool ReadQuoted(std::string& field) {
    size_t start_line = line_;
    ++pos_;
    for (;;) {
      if (pos_ >= text_.size())
        throw Error(
            fmt::format("parse error on line {}: extraneous or missing \" in quoted field", start_line));
      char c = text_[pos_];
      if (c == '"') {
        ++pos_;
        if (pos_ < text_.size() && text_[pos_] == '"') {
          field.push_back('"');
          ++pos_;
          continue;
        }
        if (pos_ < text_.size() && text_[pos_] == ',') {
          ++pos_;
          return false;
        }
        if (AtLineEnd()) return true;
        throw Error(fmt::format("parse error on line {}: extraneous or missing \" in quoted field", line_));
      }
      if (c == '\r' && text_.substr(pos_, 2) == "\r\n") {
        ++pos_;
        continue;  // a CRLF inside quotes is read as LF
      }
      if (c == '\n') {
        ++line_;
        line_start_ = pos_ + 1;
      }
      field.push_back(c);
      ++pos_;
    }
  }

  std::string_view text_;
  size_t pos_ = 0;
  size_t line_ = 1;
  size_t line_start_ = 0;
  size_t record_line_ = 1;
  size_t want_ = 0;
};

}  // namespace

nlohmann::json ReadNDJSON(std::string_view content, std::string_view usage) {
  nlohmann::json records = nlohmann::json::array();
  size_t line_number = 0;
  size_t pos = 0;
  while (pos < content.size()) {
    ++line_number;
    size_t end = content.find('\n', pos);
    size_t stop = end == std::string_view::npos ? content.size() : end;
    // The line with its line end must fit the reader's 64 KiB buffer; a last line without one
    // still needs the room for it.
    if (stop - pos + 1 > kMaxNDJSONLine)
      throw Error(fmt::format("NDJSON line {} is longer than {} bytes", line_number, kMaxNDJSONLine));
    std::string_view line = content.substr(pos, stop - pos);
    if (line.ends_with('\r')) line.remove_suffix(1);
    pos = end == std::string_view::npos ? content.size() : end + 1;
    if (base::TrimSpace(line).empty()) continue;
    try {
      nlohmann::json value = jsonx::Parse(line);
      if (!value.is_object()) throw Error(jsonx::NotAnObjectText(value));
      records.push_back(std::move(value));
    } catch (const Error&) {
      RethrowWrapped(fmt::format("{}: invalid NDJSON object at line {}: ", usage, line_number));
    }
  }
  return records;
}

nlohmann::json ReadCSV(std::string_view content, std::string_view usage) {
  CSVReader reader(content);
  std::vector<std::string> header, fields;
  nlohmann::json records = nlohmann::json::array();
  try {
    if (reader.Next(header)) {
      std::vector<std::string> names;
      for (const std::string& raw : header) names.push_back(base::TrimSpace(raw));
      while (reader.Next(fields)) {
        nlohmann::json record = nlohmann::json::object();
        for (size_t i = 0; i < fields.size(); ++i) record[names[i]] = std::move(fields[i]);
        records.push_back(std::move(record));
      }
    }
  } catch (const Error&) {
    RethrowWrapped(fmt::format("{}: CSV is invalid: ", usage));
  }
  if (header.empty() || records.empty())
    throw Error(fmt::format("{}: CSV must contain a header and at least one record", usage));
  std::set<std::string> seen;
  for (const std::string& raw : header) {
    std::string name = base::TrimSpace(raw);
    if (name.empty()) throw Error(fmt::format("{}: CSV header contains a blank field name", usage));
    if (!seen.insert(name).second)
      throw Error(fmt::format("{}: CSV header contains duplicate field {}", usage, name));
  }
  return records;
}

nlohmann::json readBulkValue(std::string_view arg, std::string_view format, std::string_view usage,
                             const std::string& cwd) {
  if (format != "json" && format != "ndjson" && format != "csv")
    throw Error(fmt::format("{}: unsupported format {}", usage, format));
  std::string trimmed = base::TrimSpace(arg);
  std::string content;
  if (trimmed.starts_with('@')) {
    content = base::ReadFile(LocalPath(trimmed.substr(1), cwd));
  } else {
    content = std::move(trimmed);
  }
  if (format == "ndjson") return ReadNDJSON(content, usage);
  if (format == "csv") return ReadCSV(content, usage);
  try {
    return jsonx::Parse(content);
  } catch (const Error&) {
    RethrowWrapped(fmt::format("{}: JSON is invalid: ", usage));
  }
}

}  // namespace vellora::data
