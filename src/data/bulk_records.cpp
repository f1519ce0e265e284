#include "data/bulk_records.h"

#include <fmt/format.h>

#include <algorithm>
#include <nlohmann/json.hpp>
#include <set>
#include <vector>

#include "base/error.h"
#include "base/files.h"
#include "base/unicode.h"
#include "data/commands_internal.h"
#include "jsonx/jsonx.h"

namespace vellora::data {
namespace {

// Splits CSV text into records of fields. Line numbers in messages count from 1.
class CSVReader {
 public:
  // Reads from byte `pos`, the start of line `line`; a record of other than `want` fields is an
  // error (0: as many as the first).
  explicit CSVReader(std::string_view text, size_t pos = 0, size_t line = 1, size_t want = 0)
      : text_(text), pos_(pos), line_(line), line_start_(pos), want_(want) {}

  // The next record; false at the end. The strings of `fields` are reused.
  bool Next(std::vector<std::string>& fields) {
    // Empty lines are no records.
    while (pos_ < text_.size() && (text_[pos_] == '\n' || text_.substr(pos_, 2) == "\r\n")) AtLineEnd();
    if (pos_ >= text_.size()) return false;
    record_line_ = line_;
    size_t n = 0;
    for (;;) {
      if (n == fields.size()) fields.emplace_back();
      std::string& field = fields[n++];
      field.clear();
      bool end_of_record = pos_ < text_.size() && text_[pos_] == '"' ? ReadQuoted(field) : ReadPlain(field);
      if (end_of_record) break;
    }
    fields.resize(n);
    if (want_ == 0) want_ = n;
    if (n != want_) throw Error(fmt::format("record on line {}: wrong number of fields", record_line_));
    return true;
  }

  size_t pos() const { return pos_; }
  size_t line() const { return line_; }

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

  // The bytes from pos_ up to the first of `stops` (or the end), appended to `field`.
  void TakeUntil(std::string& field, auto stops) {
    size_t start = pos_;
    while (pos_ < text_.size() && !stops(text_[pos_])) ++pos_;
    field.append(text_.substr(start, pos_ - start));
  }

  // A field up to a comma or the line end; true when the record ends with it.
  bool ReadPlain(std::string& field) {
    for (;;) {
      TakeUntil(field, [](char c) { return c == ',' || c == '\n' || c == '\r' || c == '"'; });
      if (AtLineEnd()) return true;
      char c = text_[pos_];
      if (c == ',') {
        ++pos_;
        return false;
      }
      if (c == '"')
        throw Error(fmt::format("parse error on line {}, column {}: bare \" in non-quoted field", line_,
                                pos_ - line_start_ + 1));
      field.push_back(c);  // a CR not followed by LF
      ++pos_;
    }
  }

  // A field in double quotes, which may span lines; true when the record ends with it.
  bool ReadQuoted(std::string& field) {
    size_t start_line = line_;
    ++pos_;
    for (;;) {
      TakeUntil(field, [](char c) { return c == '"' || c == '\n' || c == '\r'; });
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

// The next NDJSON line from `pos` (line `line`, counted from 1) that is not blank, its line end
// dropped; moves both past it. False at the end of `content`.
bool NextNDJSONLine(std::string_view content, size_t& pos, size_t& line, std::string_view& out) {
  while (pos < content.size()) {
    ++line;
    size_t end = content.find('\n', pos);
    size_t stop = end == std::string_view::npos ? content.size() : end;
    // The line with its line end must fit the reader's 64 KiB buffer; a last line without one
    // still needs the room for it.
    if (stop - pos + 1 > kMaxNDJSONLine)
      throw Error(fmt::format("NDJSON line {} is longer than {} bytes", line, kMaxNDJSONLine));
    std::string_view text = content.substr(pos, stop - pos);
    if (text.ends_with('\r')) text.remove_suffix(1);
    pos = end == std::string_view::npos ? content.size() : end + 1;
    if (base::TrimSpace(text).empty()) continue;
    out = text;
    return true;
  }
  return false;
}

nlohmann::json NDJSONObject(std::string_view text, size_t line, std::string_view usage) {
  try {
    nlohmann::json value = jsonx::Parse(text);
    if (!value.is_object()) throw Error(jsonx::NotAnObjectText(value));
    return value;
  } catch (const Error&) {
    RethrowWrapped(fmt::format("{}: invalid NDJSON object at line {}: ", usage, line));
  }
}

std::string ReadContent(std::string_view arg, const std::string& cwd) {
  std::string trimmed = base::TrimSpace(arg);
  if (trimmed.starts_with('@')) return base::ReadFile(base::ResolveTyped(trimmed.substr(1), cwd));
  return trimmed;
}

}  // namespace

BulkRecords::BulkRecords(nlohmann::json list) : list_(std::move(list)), count_(list_.size()) {}

BulkRecords BulkRecords::FromNDJSON(std::string content, std::string_view usage) {
  BulkRecords r;
  r.form_ = Form::kNDJSON;
  r.text_ = std::move(content);
  // Every line is read here once so that a bad one fails before anything is sent; the values
  // are read again, a chunk at a time, when taken.
  size_t pos = 0, line = 0;
  std::string_view text;
  while (NextNDJSONLine(r.text_, pos, line, text)) {
    NDJSONObject(text, line, usage);
    ++r.count_;
  }
  r.start_ = r.cursor_ = Cursor{0, 0, 0};
  return r;
}

BulkRecords BulkRecords::FromCSV(std::string content, std::string_view usage) {
  BulkRecords r;
  r.form_ = Form::kCSV;
  r.text_ = std::move(content);
  CSVReader reader(r.text_);
  std::vector<std::string> header, fields;
  try {
    if (reader.Next(header)) {
      r.start_ = Cursor{0, reader.pos(), reader.line()};
      while (reader.Next(fields)) ++r.count_;
    }
  } catch (const Error&) {
    RethrowWrapped(fmt::format("{}: CSV is invalid: ", usage));
  }
  if (header.empty() || r.count_ == 0)
    throw Error(fmt::format("{}: CSV must contain a header and at least one record", usage));
  std::set<std::string> seen;
  for (const std::string& raw : header) {
    std::string name = base::TrimSpace(raw);
    if (name.empty()) throw Error(fmt::format("{}: CSV header contains a blank field name", usage));
    if (!seen.insert(name).second)
      throw Error(fmt::format("{}: CSV header contains duplicate field {}", usage, name));
    r.names_.push_back(std::move(name));
  }
  r.cursor_ = r.start_;
  return r;
}

void BulkRecords::AppendTo(nlohmann::json& out, size_t first, size_t last) const {
  last = std::min(last, count_);
  if (form_ == Form::kList) {
    for (size_t i = first; i < last; ++i) out.push_back(list_[i]);
    return;
  }
  if (first < cursor_.index) cursor_ = start_;
  // The text was read whole when the records were made, so no error can come up here.
  if (form_ == Form::kNDJSON) {
    std::string_view text;
    while (cursor_.index < last && NextNDJSONLine(text_, cursor_.pos, cursor_.line, text)) {
      if (cursor_.index++ >= first) out.push_back(NDJSONObject(text, cursor_.line, ""));
    }
    return;
  }
  CSVReader reader(text_, cursor_.pos, cursor_.line, names_.size());
  std::vector<std::string> fields;
  while (cursor_.index < last && reader.Next(fields)) {
    if (cursor_.index++ < first) continue;
    nlohmann::json record = nlohmann::json::object();
    for (size_t i = 0; i < fields.size(); ++i) record[names_[i]] = std::move(fields[i]);
    out.push_back(std::move(record));
  }
  cursor_.pos = reader.pos();
  cursor_.line = reader.line();
}

nlohmann::json ReadNDJSON(std::string_view content, std::string_view usage) {
  nlohmann::json records = nlohmann::json::array();
  BulkRecords all = BulkRecords::FromNDJSON(std::string(content), usage);
  all.AppendTo(records, 0, all.size());
  return records;
}

nlohmann::json ReadCSV(std::string_view content, std::string_view usage) {
  nlohmann::json records = nlohmann::json::array();
  BulkRecords all = BulkRecords::FromCSV(std::string(content), usage);
  all.AppendTo(records, 0, all.size());
  return records;
}

BulkRecords ReadBulkRecords(std::string_view arg, std::string_view format, std::string_view usage,
                            const std::string& cwd) {
  if (format != "ndjson" && format != "csv")
    throw Error(fmt::format("{}: unsupported format {}", usage, format));
  std::string content = ReadContent(arg, cwd);
  if (format == "ndjson") return BulkRecords::FromNDJSON(std::move(content), usage);
  return BulkRecords::FromCSV(std::move(content), usage);
}

nlohmann::json ReadBulkValue(std::string_view arg, std::string_view format, std::string_view usage,
                             const std::string& cwd) {
  if (format != "json" && format != "ndjson" && format != "csv")
    throw Error(fmt::format("{}: unsupported format {}", usage, format));
  if (format != "json") {
    nlohmann::json records = nlohmann::json::array();
    BulkRecords all = ReadBulkRecords(arg, format, usage, cwd);
    all.AppendTo(records, 0, all.size());
    return records;
  }
  std::string content = ReadContent(arg, cwd);
  try {
    return jsonx::Parse(content);
  } catch (const Error&) {
    RethrowWrapped(fmt::format("{}: JSON is invalid: ", usage));
  }
}

}  // namespace vellora::data
