// The record readers of dataBulk submit, fed directly: NDJSON lines and CSV quoting.
#include "data/bulk_records.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <nlohmann/json.hpp>
#include <string>
#include <utility>
#include <vector>

#include "base/error.h"
#include "jsonx/request.h"
#include "support/temp_dir.h"

namespace vellora::test {
namespace {

using data::kMaxNDJSONLine;
using data::ReadBulkValue;
using data::ReadCSV;
using data::ReadNDJSON;

// The error message of `fn`, or "" when it succeeds.
template <class Fn>
std::string ErrorOf(Fn fn) {
  try {
    fn();
  } catch (const Error& e) {
    return e.what();
  }
  return "";
}

TEST(DataBulkRecordsTest, NDJSON) {
  struct Case {
    std::string name, content;
    std::string want;  // compact JSON, or the error message
  };
  const std::string long_line = "{\"a\":\"" + std::string(kMaxNDJSONLine - 9, 'x') + "\"}";  // 65535 bytes
  const std::vector<Case> cases = {
      {"lines, CRLF and blank lines", "{\"a\":1}\r\n\n  \n{\"b\":\"x\"}", R"([{"a":1},{"b":"x"}])"},
      {"empty", "", "[]"},
      {"blank line counted", "{\"a\":1}\n\n[1]\n",
       "U: invalid NDJSON object at line 3: expected a JSON object, found an array"},
      {"bad JSON", "{\"a\":", "U: invalid NDJSON object at line 1: unexpected end of JSON input"},
      {"longest line with its line feed", long_line + "\n",
       "[{\"a\":\"" + std::string(kMaxNDJSONLine - 9, 'x') + "\"}]"},
      {"longest last line without a line feed", long_line,
       "[{\"a\":\"" + std::string(kMaxNDJSONLine - 9, 'x') + "\"}]"},
      {"one byte more", "\n" + long_line + " \n", "NDJSON line 2 is longer than 65536 bytes"},
  };
  for (const Case& c : cases) {
    std::string got;
    std::string err = ErrorOf([&] { got = ReadNDJSON(c.content, "U").dump(); });
    EXPECT_EQ(err.empty() ? got : err, c.want) << c.name;
  }
}

TEST(DataBulkRecordsTest, CSV) {
  struct Case {
    std::string name, content;
    std::string want;  // compact JSON, or the error message
  };
  const std::vector<Case> cases = {
      {"plain with header trimmed, values untrimmed", " id , name\n1, a b \n",
       R"([{"id":"1","name":" a b "}])"},
      {"quotes, doubled quotes, commas and lines inside", "a,b\n\"x,\"\"y\"\"\",\"l1\r\nl2\"\r\n\n3,\n",
       R"([{"a":"x,\"y\"","b":"l1\nl2"},{"a":"3","b":""}])"},
      {"empty quoted field and missing final line feed", "a,b\n\"\",z", R"([{"a":"","b":"z"}])"},
      {"only a header", "a,b\n", "U: CSV must contain a header and at least one record"},
      {"nothing", "", "U: CSV must contain a header and at least one record"},
      {"blank header name", "a, ,c\n1,2,3\n", "U: CSV header contains a blank field name"},
      {"duplicate header", "a, a\n1,2\n", "U: CSV header contains duplicate field a"},
      {"field count", "a,b\n1\n", "U: CSV is invalid: record on line 2: wrong number of fields"},
      {"bare quote", "a,b\n1,x\"y\n",
       "U: CSV is invalid: parse error on line 2, column 4: bare \" in non-quoted field"},
      {"text after closing quote", "a\n\"x\"y\n",
       "U: CSV is invalid: parse error on line 2: extraneous or missing \" in quoted field"},
      {"unterminated quote", "a\n\"x\n",
       "U: CSV is invalid: parse error on line 2: extraneous or missing \" in quoted field"},
  };
  for (const Case& c : cases) {
    std::string got;
    std::string err = ErrorOf([&] { got = ReadCSV(c.content, "U").dump(); });
    EXPECT_EQ(err.empty() ? got : err, c.want) << c.name;
  }
}

// Records kept as text are read a chunk at a time: chunks taken in order, or back and forth,
// give the records of the whole list.
TEST(DataBulkRecordsTest, ChunksGiveTheWholeList) {
  using data::BulkRecords;
  struct Case {
    std::string name;
    BulkRecords records;
    std::string whole;  // compact JSON
  };
  std::vector<Case> cases;
  const std::string csv = "a,b\r\n1,\"x\r\ny\"\n\n2,\"\"\"q\"\"\"\n3,c\r\n4,d\n5,e";
  cases.push_back({"csv", BulkRecords::FromCSV(csv, "U"), ReadCSV(csv, "U").dump()});
  const std::string ndjson = "{\"n\":1}\r\n\n{\"n\":2}\n  \n{\"n\":3}\n{\"n\":4}\n{\"n\":5}";
  cases.push_back({"ndjson", BulkRecords::FromNDJSON(ndjson, "U"), ReadNDJSON(ndjson, "U").dump()});
  cases.push_back(
      {"list", BulkRecords(nlohmann::json::parse("[1,{},[2],\"x\",null]")), "[1,{},[2],\"x\",null]"});
  TempDir dir;
  const std::string file = dir.Write("rows.json", " [ 1 ,{} ,[2]\n,\"x\",\r\n\tnull ]\n");
  std::optional<BulkRecords> listed = BulkRecords::FromJSONListFile({"rows.json", file});
  ASSERT_TRUE(listed.has_value());
  cases.push_back({"list file", std::move(*listed), "[1,{},[2],\"x\",null]"});
  for (Case& c : cases) {
    ASSERT_EQ(c.records.size(), 5u) << c.name;
    for (size_t chunk = 1; chunk <= 6; ++chunk) {
      nlohmann::json got = nlohmann::json::array();
      for (size_t first = 0; first < c.records.size(); first += chunk)
        c.records.AppendTo(got, first, first + chunk);
      EXPECT_EQ(got.dump(), c.whole) << c.name << ", chunks of " << chunk;
    }
    const nlohmann::json whole = nlohmann::json::parse(c.whole);
    for (auto [first, last] :
         std::vector<std::pair<size_t, size_t>>{{3, 5}, {0, 2}, {1, 4}, {4, 9}, {2, 2}}) {
      nlohmann::json got = nlohmann::json::array();
      c.records.AppendTo(got, first, last);
      nlohmann::json want = nlohmann::json::array();
      for (size_t i = first; i < std::min<size_t>(last, 5); ++i) want.push_back(whole[i]);
      EXPECT_EQ(got, want) << c.name << " [" << first << ", " << last << ")";
    }
  }
}

// A JSON list in a file is read through a window of the file: elements that cross its edge (a
// number cut after any digit, a text after any byte, an element larger than the window) come out
// whole, in order. What is not a non-empty list with nothing after it is left to the whole-file
// reading, which gives its reasons.
TEST(DataBulkRecordsTest, JSONListFilesAreReadThroughAWindow) {
  using data::BulkRecords;
  TempDir dir;
  nlohmann::json whole = nlohmann::json::array();
  std::string text = "[";
  for (int i = 0; text.size() < (size_t{5} << 20); ++i) {
    // Elements of every size up to a little over 2 MiB, so that the window's edge falls everywhere.
    // Numbers, literals and escapes everywhere, so that the edge also cuts inside them.
    nlohmann::json element = i % 7 == 0   ? nlohmann::json(123456789012345LL + i)
                             : i % 7 == 3 ? nlohmann::json::array({true, false, nullptr, -1.5e-7, "\\\"\\u00e9"})
                             : i % 7 == 1 ? nlohmann::json(std::string(static_cast<size_t>(i * 977 % 5000), 'q'))
                             : i % 97 == 2 ? nlohmann::json{{"big", std::string((size_t{2} << 20) + 17, 'b')}}
                                           : nlohmann::json{{"n", i}, {"t", "caf\u00e9 \\ \""}};
    if (i > 0) text += i % 3 == 0 ? " ,\n " : ",";
    text += element.dump();
    whole.push_back(std::move(element));
  }
  text += "]  \n";
  const std::string file = dir.Write("big.json", text);
  std::optional<BulkRecords> records = BulkRecords::FromJSONListFile({"big.json", file});
  ASSERT_TRUE(records.has_value());
  ASSERT_EQ(records->size(), whole.size());
  nlohmann::json got = nlohmann::json::array();
  for (size_t first = 0; first < records->size(); first += 50) records->AppendTo(got, first, first + 50);
  EXPECT_TRUE(got == whole) << "the chunks differ from the list";
  // Taken as request text, each chunk is what the writer makes of the same records.
  ASSERT_TRUE(records->HasWireForm());
  for (size_t first = 0; first < records->size(); first += 50) {
    std::string wire = "[";
    records->AppendWireTo(wire, first, first + 50);
    wire += "]";
    nlohmann::json chunk = nlohmann::json::array();
    for (size_t i = first; i < std::min(first + 50, whole.size()); ++i) chunk.push_back(whole[i]);
    ASSERT_EQ(wire, jsonx::MarshalRequest(chunk)) << "the chunk from " << first;
  }

  struct Flawed {
    std::string name, content;
  };
  const std::vector<Flawed> flawed = {
      {"empty list", "[ ]"},          {"an object", R"({"records":[1]})"},
      {"a trailing comma", "[1,]"},   {"text after the list", "[1] 2"},
      {"an unclosed list", "[1, 2"},  {"a missing comma", "[1 2]"},
      {"a cut element", "[{\"a\":"}, {"nothing", ""},
      {"too deep for Parse", "[" + std::string(1001, '[') + std::string(1001, ']') + "]"},
  };
  for (const Flawed& f : flawed) {
    EXPECT_FALSE(BulkRecords::FromJSONListFile({"f.json", dir.Write("f.json", f.content)}).has_value()) << f.name;
  }
  EXPECT_FALSE(BulkRecords::FromJSONListFile({"none.json", dir.Path("none.json")}).has_value());
  EXPECT_FALSE(BulkRecords::FromJSONListFile({".", dir.path()}).has_value()) << "a folder";

  // The file changes between the count and the chunks: no record of the new text is sent.
  std::optional<BulkRecords> small = BulkRecords::FromJSONListFile({"s.json", dir.Write("s.json", "[1,2,3]")});
  ASSERT_TRUE(small.has_value());
  dir.Write("s.json", "[1,2]  ");
  nlohmann::json partial = nlohmann::json::array();
  EXPECT_EQ(ErrorOf([&] { small->AppendTo(partial, 0, 3); }),
            "read s.json: the file changed while its records were sent");
}

TEST(DataBulkRecordsTest, ReadBulkValueReadsFilesAndText) {
  TempDir dir;
  dir.Write("rows.csv", "a\n1\n");
  struct Case {
    std::string name, arg, format, want;
  };
  const std::vector<Case> cases = {
      {"json text as it is", " [1, 2] ", "json", "[1,2]"},
      {"a file relative to the working directory", "@rows.csv", "csv", R"([{"a":"1"}])"},
      {"csv read as json is invalid", "@rows.csv", "json",
       "U: JSON is invalid: invalid character 'a' looking for beginning of value"},
      {"unknown format", "[]", "xml", "U: unsupported format xml"},
      {"missing file", "@none.json", "json", "open none.json: no such file or directory"},
  };
  for (const Case& c : cases) {
    std::string got;
    std::string err = ErrorOf([&] { got = ReadBulkValue(c.arg, c.format, "U", dir.path()).dump(); });
    EXPECT_EQ(err.empty() ? got : err, c.want) << c.name;
  }
}

}  // namespace
}  // namespace vellora::test
