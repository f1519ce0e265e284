// Reading the records of a dataBulk submission: one JSON value, NDJSON (one object per line) or
// CSV with a header line.
#pragma once

#include <sys/stat.h>

#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/files.h"

namespace vellora::data {

// The longest NDJSON line, its line end included.
inline constexpr size_t kMaxNDJSONLine = 65536;

// The records of a submission. NDJSON and CSV are checked and counted when read but kept as text:
// the JSON of a record is made only when a chunk takes it, so a large file costs its text and one
// chunk rather than a decoded value per row. Not for use from two threads at once: taking a chunk
// moves a shared read position.
class BulkRecords {
 public:
  BulkRecords() = default;
  // A JSON list, held as it is.
  explicit BulkRecords(nlohmann::json list);

  // The list of objects of NDJSON `content`, with ReadNDJSON's errors.
  static BulkRecords FromNDJSON(std::string content, std::string_view usage);
  // The list of objects of CSV `content`, with ReadCSV's errors.
  static BulkRecords FromCSV(std::string content, std::string_view usage);
  // The elements of the JSON list that the regular file at `path` holds, checked once here
  // (every element passes only when Parse would read it; no value is built for the common ones)
  // and read again a chunk at a time when taken, so that memory stays flat in the number of
  // records. nullopt for anything else (no such regular file, a
  // value that is not a non-empty list, any flaw), which the whole-file reading then reports in
  // its own words. Taking records from a file that has changed since throws "read <path>: the
  // file changed while its records were sent".
  static std::optional<BulkRecords> FromJSONListFile(const base::TypedPath& path);

  size_t size() const { return count_; }
  bool empty() const { return count_ == 0; }

  // Appends the records [first, last) to the JSON list `out`, in order. Text is read on from where
  // the previous call stopped, so taking the chunks in order reads it once.
  void AppendTo(nlohmann::json& out, size_t first, size_t last) const;

  // True when the records can be taken as request text (AppendWireTo): a JSON list file.
  bool HasWireForm() const { return form_ == Form::kJSONListFile; }
  // As AppendTo, but appends the records' compact request form, separated by commas, to `out`:
  // what jsonx::MarshalRequest of the list AppendTo gives holds between its brackets. Only for
  // HasWireForm().
  void AppendWireTo(std::string& out, size_t first, size_t last) const;

 private:
  class ListFileReader;
  enum class Form { kList, kNDJSON, kCSV, kJSONListFile };
  // Where the next record of the text starts: its index, its byte and its line (from 1).
  struct Cursor {
    size_t index = 0;
    size_t pos = 0;
    size_t line = 1;
  };

  // The records [first, last) of a JSON list file, read on from the cursor: as values onto `out`
  // and as request text onto `wire`, each when given.
  void AppendFromListFile(nlohmann::json* out, std::string* wire, size_t first, size_t last) const;

  Form form_ = Form::kList;
  nlohmann::json list_ = nlohmann::json::array();
  std::string text_;
  std::vector<std::string> names_;  // the CSV header, trimmed
  size_t count_ = 0;
  Cursor start_;           // the first record of the text
  mutable Cursor cursor_;  // the record after the last one handed out
  // A JSON list file: where it is, what it was when counted, and the reader at the cursor.
  base::TypedPath file_;
  struct stat file_stat_ {};
  mutable std::shared_ptr<ListFileReader> reader_;
};

// The records argument read in `format`: after trimming, "@path" reads the whole file (relative
// to `cwd`; read errors unchanged), anything else is the content itself. json gives whatever
// value the content holds; ndjson and csv give a list of objects. Every message but the file's
// read error and the too-long NDJSON line begins with `usage`.
nlohmann::json ReadBulkValue(std::string_view arg, std::string_view format, std::string_view usage,
                             const std::string& cwd);

// As ReadBulkValue for ndjson and csv, the records kept as text until they are taken. Any other
// format is refused as ReadBulkValue refuses it, json included.
BulkRecords ReadBulkRecords(std::string_view arg, std::string_view format, std::string_view usage,
                            const std::string& cwd);

// The list of objects of NDJSON `content`: blank lines are skipped (but counted), a CR before the
// LF is dropped. Throws "<usage>: invalid NDJSON object at line N: <reason>", or "NDJSON line N is
// longer than 65536 bytes" for a line that with its line end passes kMaxNDJSONLine.
nlohmann::json ReadNDJSON(std::string_view content, std::string_view usage);

// The CSV `content` as a list of objects, one per record after the header, mapping each trimmed
// header name to the field's untrimmed text. Quoting as RFC 4180 (quoted fields may span lines,
// "" inside quotes is one "), empty lines skipped, CRLF read as LF, every record as many fields
// as the first. Throws "<usage>: CSV is invalid: <reason>", "<usage>: CSV must contain a header
// and at least one record", "<usage>: CSV header contains a blank field name" or "<usage>: CSV
// header contains duplicate field <name>".
nlohmann::json ReadCSV(std::string_view content, std::string_view usage);

}  // namespace vellora::data
