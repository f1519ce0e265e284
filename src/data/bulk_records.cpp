#include "data/bulk_records.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <nlohmann/json.hpp>
#include <set>
#include <vector>

#include "base/error.h"
#include "base/files.h"
#include "base/unicode.h"
#include "data/commands_internal.h"
#include "data/record_wire.h"
#include "jsonx/jsonx.h"
#include "jsonx/scanner.h"
#include "jsonx/writer.h"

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

// The elements of a JSON list in a file, one at a time, through a window of the file that holds
// the element at hand and what was read after it: memory follows the largest element, never the
// number of them. Any flaw of the text is reported as a flaw, without words of its own: whoever
// needs the reason reads the whole file as one value.
class BulkRecords::ListFileReader {
 public:
  // Opens `path` when it is a regular file; `*st` receives what it was then. False otherwise.
  bool Open(const std::string& path, struct stat* st) {
    // Looked at before it is opened: a pipe is read once, by the whole-file reading.
    if (::stat(path.c_str(), st) != 0 || !S_ISREG(st->st_mode)) return false;
    fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    return fd_ >= 0 && ::fstat(fd_, st) == 0 && S_ISREG(st->st_mode);
  }
  ~ListFileReader() {
    if (fd_ >= 0) ::close(fd_);
  }

  // Reads past the list's "[": false when the text does not begin with one.
  bool Begin() { return SkipBlank() && buffer_[pos_] == '[' && ++pos_; }

  // The next element's text (good until the next call) in `element`, and with `wire` its request
  // form appended there: kElement; kEnd after the closing "]" with nothing but blank after it;
  // kFlaw for anything else, an element the general reader refuses included.
  enum Step { kElement, kEnd, kFlaw };
  Step Next(std::string_view& element, std::string* wire = nullptr) {
    if (!SkipBlank()) return kFlaw;
    if (!first_) {
      if (buffer_[pos_] == ']') return Finish();
      if (buffer_[pos_] != ',') return kFlaw;
      ++pos_;
      if (!SkipBlank()) return kFlaw;
    } else if (buffer_[pos_] == ']') {
      return Finish();
    }
    first_ = false;
    for (;;) {
      const std::string_view rest = Window().substr(pos_);
      const size_t mark = wire == nullptr ? 0 : wire->size();
      // Most elements are read by the one-pass walk; what it cannot vouch for (and an element cut
      // by the window's edge) is found by the grammar and read by the general reader.
      size_t end = wire == nullptr ? CheckWireValue(rest) : AppendWireValue(*wire, rest);
      const bool general = end == std::string_view::npos;
      if (general) end = jsonx::FirstValueEnd(rest);
      // A value that ends at the edge of the window may go on beyond it ("12" of "123"): it is
      // whole once a byte after it has been read, or the file has ended. A value cut inside a
      // number, a literal or an escape reads as a flaw there: only the whole file can tell, so the
      // window grows (doubling) until the value ends or the file does.
      const bool more_wanted = end == std::string_view::npos || end == rest.size();
      if (more_wanted && !eof_) {
        if (wire != nullptr) wire->resize(mark);
        if (!Fill()) return kFlaw;
        continue;
      }
      if (end == std::string_view::npos) return kFlaw;
      element = rest.substr(0, end);
      pos_ += end;
      if (general) {
        try {
          nlohmann::json value = jsonx::Parse(element);
          if (wire != nullptr) jsonx::AppendJson(*wire, value);
        } catch (const Error&) {
          return kFlaw;
        }
      }
      return kElement;
    }
  }

 private:
  static constexpr size_t kBlock = 1 << 20;

  std::string_view Window() const { return {buffer_.get(), size_}; }

  // Drops what was read and reads on, into room for at least as much again as is kept (and a
  // block); false on a read failure.
  bool Fill() {
    if (pos_ > 0) std::memmove(buffer_.get(), buffer_.get() + pos_, size_ - pos_);
    size_ -= pos_;
    pos_ = 0;
    const size_t want = size_ + std::max(kBlock, size_);
    if (want > capacity_) {
      // Grown by doubling and kept: fresh memory costs a fault per page on first touch.
      const size_t grown_size = std::max(want, 2 * capacity_);
      std::unique_ptr<char[]> grown(new char[grown_size]);
      if (size_ > 0) std::memcpy(grown.get(), buffer_.get(), size_);
      buffer_ = std::move(grown);
      capacity_ = grown_size;
    }
    ssize_t n;
    do {
      n = ::read(fd_, buffer_.get() + size_, capacity_ - size_);
    } while (n < 0 && errno == EINTR);
    size_ += static_cast<size_t>(std::max<ssize_t>(n, 0));
    if (n == 0) eof_ = true;
    return n >= 0;
  }

  // Moves past blank bytes; true when a byte follows them.
  bool SkipBlank() {
    for (;;) {
      const char* bytes = buffer_.get();
      while (pos_ < size_ &&
             (bytes[pos_] == ' ' || bytes[pos_] == '\t' || bytes[pos_] == '\n' || bytes[pos_] == '\r'))
        ++pos_;
      if (pos_ < size_) return true;
      if (eof_ || !Fill() || (eof_ && pos_ >= size_)) return false;
    }
  }

  Step Finish() {
    ++pos_;
    return SkipBlank() ? kFlaw : (eof_ ? kEnd : kFlaw);
  }

  int fd_ = -1;
  // The window: bytes read and not yet dropped. Not a string, which would clear each block
  // before it is read into.
  std::unique_ptr<char[]> buffer_;
  size_t capacity_ = 0;
  size_t size_ = 0;
  size_t pos_ = 0;
  bool eof_ = false;
  bool first_ = true;
};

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

std::optional<BulkRecords> BulkRecords::FromJSONListFile(const base::TypedPath& path) {
  BulkRecords r;
  r.form_ = Form::kJSONListFile;
  r.file_ = path;
  ListFileReader reader;
  if (!reader.Open(path.open, &r.file_stat_) || !reader.Begin()) return std::nullopt;
  for (;;) {
    std::string_view element;
    ListFileReader::Step step = reader.Next(element);
    if (step == ListFileReader::kEnd) break;
    // Checked as the chunk will read it, so that what is counted here can be sent later.
    if (step == ListFileReader::kFlaw) return std::nullopt;
    ++r.count_;
  }
  if (r.count_ == 0) return std::nullopt;
  return r;
}

void BulkRecords::AppendFromListFile(nlohmann::json* out, std::string* wire, size_t first,
                                     size_t last) const {
  const auto changed = [&] {
    return Error(fmt::format("read {}: the file changed while its records were sent", file_.typed));
  };
  // The file is looked at before every chunk: a chunk sent from another text than the one counted
  // would send other rows than the user was shown, or some twice.
  const auto same = [&](const struct stat& now) {
    return now.st_size == file_stat_.st_size && now.st_ino == file_stat_.st_ino &&
           now.st_dev == file_stat_.st_dev && now.st_mtim.tv_sec == file_stat_.st_mtim.tv_sec &&
           now.st_mtim.tv_nsec == file_stat_.st_mtim.tv_nsec;
  };
  struct stat now {};
  if (::stat(file_.open.c_str(), &now) != 0 || !same(now)) throw changed();
  if (reader_ == nullptr || first < cursor_.index) {
    reader_ = std::make_shared<ListFileReader>();
    cursor_ = start_;
    if (!reader_->Open(file_.open, &now) || !same(now) || !reader_->Begin()) throw changed();
  }
  std::string_view element;
  while (cursor_.index < last) {
    const bool taken = cursor_.index >= first;
    const bool wired = taken && wire != nullptr;
    if (wired && cursor_.index > first) wire->push_back(',');
    if (reader_->Next(element, wired ? wire : nullptr) != ListFileReader::kElement) throw changed();
    if (taken && out != nullptr) out->push_back(jsonx::Parse(element));
    ++cursor_.index;
  }
}

void BulkRecords::AppendWireTo(std::string& out, size_t first, size_t last) const {
  AppendFromListFile(nullptr, &out, first, std::min(last, count_));
}

void BulkRecords::AppendTo(nlohmann::json& out, size_t first, size_t last) const {
  last = std::min(last, count_);
  if (form_ == Form::kList) {
    for (size_t i = first; i < last; ++i) out.push_back(list_[i]);
    return;
  }
  if (form_ == Form::kJSONListFile) return AppendFromListFile(&out, nullptr, first, last);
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
