/*
 * Checks the reading and writing of JSON: request bodies given as percent-encoded text or as an
 * @file, object files on disk, exact numbers, the nesting limit, and conversion between key-sorted
 * maps and records that keep their own order. The tests that touch files share a fixture that
 * gives each its own temporary folder. Refused input is mostly compared by its full error text, so
 * a change of wording in the reader or writer shows up here. The later tests need no files and
 * call Parse, Marshal, Print and the conversions directly.
 */
#include "jsonx/jsonx.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <sstream>

#include "base/error.h"
#include "base/files.h"
#include "base/gotext.h"
#include "jsonx/scanner.h"
#include "jsonx/writer.h"

namespace vellora::jsonx {
namespace {

using nlohmann::json;

// Makes a new temporary folder before each test and removes it with its contents afterwards, so no
// test sees another's files. The helpers turn errors, permission bits and folder contents into
// plain values that can be compared.
class JsonxTest : public ::testing::Test {
 protected:
  void SetUp() override { dir_ = base::MakeTempDir("", "jsonx-test-*"); }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  std::string Path(const std::string& name) const { return dir_ + "/" + name; }
  // Only Error is caught; another kind of exception escapes and fails the test. A call that
  // succeeds gives "(no error)", which matches none of the expected messages, so a refusal that
  // does not happen is noticed.
  static std::string ErrorOf(const std::function<void()>& f) {
    try {
      f();
    } catch (const Error& e) {
      return e.what();
    }
    return "(no error)";
  }
  // The mask drops the file type that st_mode also carries and keeps the permission, set-id and
  // sticky bits. EXPECT is used because ASSERT cannot be used in a function that returns a value.
  static mode_t ModeOf(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
    return st.st_mode & 07777;
  }
  // Directory iteration has no defined order, so the names are sorted before they are compared.
  // Only the top level is listed, which is enough to show a file left beside the target.
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir_)) names.push_back(e.path().filename());
    std::sort(names.begin(), names.end());
    return names;
  }

  std::string dir_;
};

// Blanks around the input are ignored, the wide space U+3000 included, and a leading @ names a
// file looked up from dir_ unless its path is absolute. Other input has its percent escapes
// decoded before it is parsed, but a plus sign is not read as a space: "100%25" gives "100%",
// while "a+b" stays as it is.
TEST_F(JsonxTest, ParseEncodedObjectAccepts) {
  base::WriteFile(Path("body.json"), R"({"from":"file"})");
  base::MakeDirs(Path("sub"));
  base::WriteFile(Path("sub/b.json"), R"({"deeper":1})");
  struct Case {
    const char* name;
    std::string in;
    json want;
  } cases[] = {
      {"plain JSON", R"({"a":[1,"x"],"b":{"c":true}})", json::parse(R"({"a":[1,"x"],"b":{"c":true}})")},
      {"fully percent-encoded", "%7B%22a%22%3A%5B1%2C%22x%22%5D%2C%22b%22%3A%7B%22c%22%3Atrue%7D%7D",
       json::parse(R"({"a":[1,"x"],"b":{"c":true}})")},
      {"plus stays plus", R"({"q":"a+b"})", json{{"q", "a+b"}}},
      {"escaped percent", R"({"p":"100%25"})", json{{"p", "100%"}}},
      {"surrounding blanks", " \n\t{\"a\":1}\u3000", json{{"a", 1}}},
      {"relative file from cwd", "  @body.json", json{{"from", "file"}}},
      {"relative file in a sub-folder", "@sub/b.json", json{{"deeper", 1}}},
      {"absolute file", "@" + Path("body.json"), json{{"from", "file"}}},
      {"integers exact", R"({"id":123456789012345678,"big":18446744073709551615})",
       json{{"id", 123456789012345678}, {"big", 18446744073709551615ull}}},
  };
  for (const auto& c : cases) {
    // An exception is recorded under the row's name, so one failing row does not keep the others
    // from running.
    try {
      json got = ParseEncodedObject(c.in, "t", dir_);
      EXPECT_EQ(got, c.want) << c.name;
      // An integer and a double can compare equal after conversion, so equality alone would not
      // notice that 123456789012345678 had been rounded to a double. The kind is therefore checked
      // as well.
      if (c.want.contains("id")) {
        EXPECT_TRUE(got["id"].is_number_integer()) << c.name;
      }
    } catch (const std::exception& e) {
      ADD_FAILURE() << c.name << ": " << e.what();
    }
  }
}

TEST_F(JsonxTest, ParseEncodedObjectRefuses) {
  base::WriteFile(Path("list.json"), "[1]");
  base::WriteFile(Path("bad.json"), "{\"a\":\"x\xffy\"}");
  // Emptiness is judged before blanks are dropped: "" is reported as required, while " " reaches
  // the parser and fails as an unexpected end. Escapes are checked before the JSON is, so "50%off"
  // fails on "%of", where the o is not a hex digit.
  struct Case {
    const char* name;
    std::string in;
    std::string want;
  } cases[] = {
      {"empty", "", "vellora x: encodedBodyJson is required"},
      {"single space is not empty", " ",
       "vellora x: encodedBodyJson is not valid JSON: unexpected end of JSON input"},
      {"malformed escape", R"({"a":"50%off"})",
       R"(vellora x: encodedBodyJson is not valid URI-encoded JSON: invalid URL escape "%of")"},
      {"escape cut short", R"({"a":1}%4)",
       R"(vellora x: encodedBodyJson is not valid URI-encoded JSON: invalid URL escape "%4")"},
      {"not JSON", "{a:1}",
       "vellora x: encodedBodyJson is not valid JSON: invalid character 'a' looking for beginning of object "
       "key "
       "string"},
      {"a list", "[1,2]",
       "vellora x: encodedBodyJson is not valid JSON: expected a JSON object, found an array"},
      {"a text", R"("x")",
       "vellora x: encodedBodyJson is not valid JSON: expected a JSON object, found a string"},
      {"a boolean", "true",
       "vellora x: encodedBodyJson is not valid JSON: expected a JSON object, found a boolean"},
      {"out of range", R"({"n":1E400})",
       "vellora x: encodedBodyJson is not valid JSON: number out of range: 1E400"},
      // Bytes that are not UTF-8 are refused, never read as U+FFFD: the body would name another record.
      {"invalid UTF-8", "{\"a\":\"x\xffy\"}", "vellora x: encodedBodyJson is not valid JSON: invalid UTF-8 in JSON text"},
      {"invalid UTF-8 percent-encoded", "%7B%22a%22%3A%22%FF%22%7D",
       "vellora x: encodedBodyJson is not valid JSON: invalid UTF-8 in JSON text"},
      // Outside a text the reader's own reason, which names the byte as a character.
      {"invalid UTF-8 outside a text", "{\"a\":1}\xff",
       "vellora x: encodedBodyJson is not valid JSON: invalid character '\u00ff' after top-level value"},
      {"invalid UTF-8 in a file", "@bad.json", "invalid UTF-8 in JSON text"},
      {"null", "null", "vellora x: request body must be a JSON object"},
      {"encoded null", "%6Eull", "vellora x: request body must be a JSON object"},
      {"file errors pass unlabelled", "@list.json", "expected a JSON object, found an array"},
      // The path as typed, not the one it resolved to.
      {"missing file", "@nope.json", "open nope.json: no such file or directory"},
      {"missing file below a folder", " @sub/../nope.json",
       "open sub/../nope.json: no such file or directory"},
      {"at sign alone reads the empty path", "@", "open : no such file or directory"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ErrorOf([&] { ParseEncodedObject(c.in, "vellora x", dir_); }), c.want) << c.name;
  }
}

TEST_F(JsonxTest, ParseEncodedObjectWithoutCwdUsesProcessDirectory) {
  // The process directory is not changed here: an absolute path inside it, made relative.
  std::string cwd = base::CurrentDir();
  // The relative path climbs out of the process directory with ".." parts where needed, so the
  // file is found only if an empty folder argument means that directory.
  std::string rel = std::filesystem::relative(Path("x.json"), cwd).string();
  base::WriteFile(Path("x.json"), R"({"k":"v"})");
  EXPECT_EQ(ParseEncodedObject("@" + rel, "t", ""), (json{{"k", "v"}}));
}

// A file holding null counts as an empty object, whereas ParseEncodedObject refuses a literal null
// body. Each row writes the same path again, so it relies on WriteFile replacing the earlier
// content.
TEST_F(JsonxTest, ReadObjectFile) {
  struct Case {
    const char* name;
    std::string content;
    std::string want;  // the object compacted, or the error
  } cases[] = {
      {"object", "{\"b\":1,\"a\":{}}\n", R"({"a":{},"b":1})"},
      {"null gives an empty object", "null\n", "{}"},
      {"list fails", "[]", "expected a JSON object, found an array"},
      {"number fails", "12", "expected a JSON object, found a number"},
      {"malformed", "{\"a\":", "unexpected end of JSON input"},
      {"empty file", "", "unexpected end of JSON input"},
      {"trailing garbage", "{} x", "invalid character 'x' after top-level value"},
  };
  for (const auto& c : cases) {
    base::WriteFile(Path("f.json"), c.content);
    std::string got;
    try {
      // The json type keeps object keys sorted, which is why "a" comes first in the expected text
      // although the file has "b" first.
      got = ReadObjectFile(Path("f.json")).dump();
    } catch (const Error& e) {
      got = e.what();
    }
    EXPECT_EQ(got, c.want) << c.name;
  }
  EXPECT_EQ(ErrorOf([&] { ReadObjectFile(Path("missing.json")); }),
            "open " + Path("missing.json") + ": no such file or directory");
}

TEST_F(JsonxTest, WrittenFileForm) {
  json object = {{"b", "<x> & y"}, {"a", {{"n", 1e21}, {"m", 1e-7}, {"l", json::array()}, {"id", 1234567}}}};
  const std::string want =
      "{\n"
      "  \"a\": {\n"
      "    \"id\": 1234567,\n"
      "    \"l\": [],\n"
      "    \"m\": 1e-7,\n"
      "    \"n\": 1e+21\n"
      "  },\n"
      "  \"b\": \"\\u003cx\\u003e \\u0026 y\"\n"
      "}\n";
  WriteObjectFile(Path("plain.json"), object);
  EXPECT_EQ(base::ReadFile(Path("plain.json")), want);
  // A new file gets 0644 less the process umask: 0644 under 022, but 0600 under 077. The umask can
  // be read only by setting it, so it is set to 0 and put back at once.
  EXPECT_EQ(
      ModeOf(Path("plain.json")), 0644 & ~[] {
        mode_t m = ::umask(0);
        ::umask(m);
        return m;
      }());
  WriteObjectFileAtomic(Path("atomic.json"), object);
  EXPECT_EQ(base::ReadFile(Path("atomic.json")), want);
  EXPECT_EQ(ReadObjectFile(Path("atomic.json")), object);
}

TEST_F(JsonxTest, WriteObjectFileKeepsExistingMode) {
  base::WriteFile(Path("c.json"), "{}", 0600);
  ::chmod(Path("c.json").c_str(), 0640);
  // The existing file has mode 0640 by now, set by chmod because the umask may cut the mode asked
  // for at creation. A write that reset the mode would show up as 0644 under a umask of 022.
  WriteObjectFile(Path("c.json"), json{{"a", 1}});
  EXPECT_EQ(ModeOf(Path("c.json")), 0640u);
  EXPECT_EQ(base::ReadFile(Path("c.json")), "{\n  \"a\": 1\n}\n");
}

TEST_F(JsonxTest, AtomicWriteCreatesFoldersAndIsOwnerOnly) {
  std::string target = Path("new/deeper/config.json");
  // Neither parent folder exists yet, so the write has to create both. A new file gets 0600 here,
  // unlike the 0644 that WriteObjectFile starts from.
  WriteObjectFileAtomic(target, json{{"a", 1}});
  EXPECT_EQ(base::ReadFile(target), "{\n  \"a\": 1\n}\n");
  EXPECT_EQ(ModeOf(target), 0600u);
  EXPECT_TRUE(base::IsDirectory(Path("new/deeper")));
}

TEST_F(JsonxTest, AtomicWriteKeepsTheModeOfTheFileItReplaces) {
  base::WriteFile(Path("shared.json"), "{}");
  ::chmod(Path("shared.json").c_str(), 0664);
  // The mode 0664 has to be carried over from the old file, since a replacement made as a new file
  // would end up with 0600.
  WriteObjectFileAtomic(Path("shared.json"), json{{"a", 2}});
  EXPECT_EQ(ModeOf(Path("shared.json")), 0664u);
  EXPECT_EQ(base::ReadFile(Path("shared.json")), "{\n  \"a\": 2\n}\n");
  EXPECT_EQ(Names(), std::vector<std::string>{"shared.json"});
}

TEST_F(JsonxTest, FailedAtomicWriteLeavesNoTemporaryFile) {
  base::MakeDirs(Path("target.json"));  // a folder where the file should go: the rename fails
  // The temporary file has been written by the time the rename fails, so the list of names below
  // shows that the failure path removes it and leaves the folder in place.
  std::string err = ErrorOf([&] { WriteObjectFileAtomic(Path("target.json"), json{{"a", 1}}); });
  EXPECT_NE(err.find("rename"), std::string::npos) << err;
  EXPECT_EQ(Names(), std::vector<std::string>{"target.json"});
  EXPECT_TRUE(base::IsDirectory(Path("target.json")));
}

TEST_F(JsonxTest, WriteFailsOnUnwritableNumber) {
  // A json value can hold NaN although JSON text cannot, so it is the writer that refuses it. The
  // target must not exist afterwards, not even as an empty file.
  EXPECT_EQ(ErrorOf([&] {
              WriteObjectFileAtomic(Path("n.json"), json{{"x", std::nan("")}});
            }),
            "cannot write NaN as JSON");
  EXPECT_FALSE(base::PathExists(Path("n.json")));
}

// A repeated key takes its last value. The two long integers are the smallest int64 and the
// largest uint64, the last values on each side that still fit a 64-bit integer.
TEST(ParseTest, TextsAndNumbers) {
  EXPECT_EQ(Parse(R"({"a":1,"a":2})"), (json{{"a", 2}}));
  EXPECT_TRUE(Parse("-9223372036854775808").is_number_integer());
  EXPECT_TRUE(Parse("18446744073709551615").is_number_unsigned());
  EXPECT_EQ(Parse("1.5e3").get<double>(), 1500.0);
  // The same character is given once as an escape and once as its two UTF-8 bytes; both must
  // decode to the same bytes.
  EXPECT_EQ(Parse("\"\\u00e9\xc3\xa9\"").get<std::string>(), "\xc3\xa9\xc3\xa9");
  // Escaped surrogates: a pair is one character, a lone half reads as U+FFFD.
  EXPECT_EQ(
      Parse(R"(["\ud83d\ude00","\ud83d","x\udc00y","\\ud83d","\ud83d\u0041"])"),
      json::parse("[\"\xf0\x9f\x98\x80\",\"\xef\xbf\xbd\",\"x\xef\xbf\xbdy\",\"\\\\ud83d\",\"\xef\xbf\xbd"
                  "A\"]"));
}

// A file that is read and written again keeps every number as written, as far as JSON allows.
TEST(ParseTest, NumbersSurviveReadThenWrite) {
  const std::string thirty = "123456789012345678901234567890";
  // Integers beyond 64 bits keep their digits, while fractions and exponents come back in a
  // double's shortest form. So 1.0 is written as 1, and 100000000000000000000.5 loses its .5
  // because doubles of that size are 16384 apart. A number too large for a double is an error, but
  // one too small becomes 0.
  struct Case {
    const char* name;
    std::string in;
    std::string want;  // the compact text written back, or the error
  } cases[] = {
      {"just past uint64", "18446744073709551616", "18446744073709551616"},
      {"just past int64", "-9223372036854775809", "-9223372036854775809"},
      {"thirty digits", thirty, thirty},
      {"thirty digits, negative, in a map", R"({"id":-)" + thirty + "}", R"({"id":-)" + thirty + "}"},
      {"64-bit limits stay integers", "[18446744073709551615,-9223372036854775808]",
       "[18446744073709551615,-9223372036854775808]"},
      {"minus zero keeps its sign", "[-0,0,-0.0,0.0]", "[-0,0,-0,0]"},
      {"large double in exponent form", "1e400000000000000000000",
       "number out of range: 1e400000000000000000000"},
      {"beyond a double", "1E400", "number out of range: 1E400"},
      {"beyond a double, negative, nested", R"({"a":[-2.5e309]})", "number out of range: -2.5e309"},
      {"too small for a double reads as zero", "1e-400", "0"},
      {"double shortest form", "[1.0,0.1,1e21,1e-7,100000000000000000000.5]",
       "[1,0.1,1e+21,1e-7,100000000000000000000]"},
  };
  for (const auto& c : cases) {
    std::string got;
    try {
      got = Marshal(Parse(c.in));
    } catch (const Error& e) {
      got = e.what();
    }
    EXPECT_EQ(got, c.want) << c.name;
  }
  // Long integers compare by their digits.
  EXPECT_EQ(Parse(thirty), Parse(thirty));
  EXPECT_NE(Parse(thirty), Parse(thirty + "1"));
  // Zero and minus zero compare equal as doubles, so only the sign bit shows that the minus was
  // kept.
  EXPECT_TRUE(std::signbit(Parse("-0").get<double>()));
}

// Every consumer of a value read by Parse copes with the deepest nesting Parse accepts, in
// every build: reading, copying, comparing, converting, printing, the value form and destroying.
TEST(ParseTest, DeepestAcceptedValueIsSafeEverywhere) {
  // Even levels open a list and odd ones an object, so both kinds are nested up to the limit:
  // nested(3, "1") gives [{"k":[1]}]. The closing loop compares before it decrements, so its
  // unsigned counter runs from depth - 1 down to 0 without wrapping in the body.
  auto nested = [](size_t depth, const std::string& leaf) {
    std::string s;
    for (size_t i = 0; i < depth; ++i) s += i % 2 == 0 ? "[" : "{\"k\":";
    s += leaf;
    for (size_t i = depth; i-- > 0;) s += i % 2 == 0 ? "]" : "}";
    return s;
  };
  std::string text = nested(kMaxDepth, "-0");
  // Held by pointer so that reset() below destroys the deep value at a chosen point inside the
  // test, while the copy is still alive.
  auto value = std::make_unique<json>(Parse(text));
  json copy = *value;
  EXPECT_TRUE(copy == *value);
  EXPECT_FALSE(copy < *value);
  nlohmann::ordered_json record = *value;
  std::ostringstream printed;
  Print(printed, record);
  // The text comes back byte for byte because each object has a single key, leaving nothing to
  // reorder, and the leaf keeps its minus sign.
  EXPECT_EQ(printed.str(), text);
  EXPECT_EQ(Parse(Marshal(copy, kIndented)), copy);
  // This form closes maps and lists alike with ], so kMaxDepth brackets follow the leaf whatever
  // the mix of levels.
  std::string v = base::FormatValueV(copy);
  EXPECT_TRUE(v.starts_with("[map[k:[map[k:") && v.ends_with("-0" + std::string(kMaxDepth, ']')))
      << v.substr(v.size() - 20);
  value.reset();

  // One level more, or the reader's old bound, is refused before any value is built.
  for (size_t depth : {kMaxDepth + 1, kMaxScanDepth}) {
    // The first opener past the limit is at index kMaxDepth, and the expected message names '[',
    // so the check relies on kMaxDepth being even.
    std::string deep = nested(depth, "1");
    std::string err;
    try {
      Parse(deep);
    } catch (const Error& e) {
      err = e.what();
    }
    EXPECT_EQ(err, "invalid character '[' exceeded max depth") << depth;
  }
}

// Records keep the map's sorted key order and maps sort a record's keys; numbers keep their kind
// (a large unsigned or a negative integer never passes through a double) both ways.
TEST(ConversionTest, MapsAndRecordsConvertBothWays) {
  // Both large integers would change if they passed through a double: 18446744073709551615 would
  // round up to 2^64, and -9007199254740993 would become -9007199254740992.
  const json map =
      json::parse(R"({"b":[18446744073709551615,-9007199254740993,1.5],"a":{"z":null,"y":"t"}})");
  nlohmann::ordered_json record = ToOrdered(map);
  // Comparing the printed text checks key order as well as values.
  EXPECT_EQ(record.dump(), map.dump());
  EXPECT_TRUE(record["b"][0].is_number_unsigned());
  EXPECT_EQ(ToMap(record), map);

  // Here z comes before a, and y before b, so ToMap has to sort the nested object too. Converting
  // back does not restore this order, because the map no longer holds it.
  nlohmann::ordered_json fields = {{"z", 1}, {"a", {{"y", true}, {"b", nullptr}}}};
  EXPECT_EQ(ToMap(fields).dump(), R"({"a":{"b":null,"y":true},"z":1})");
  EXPECT_EQ(ToOrdered(ToMap(fields)).dump(), ToMap(fields).dump());
}

}  // namespace
}  // namespace vellora::jsonx
