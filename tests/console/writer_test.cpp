/*
 * Checks the writer that turns UTF-8 text into UTF-16 units for a console, and the platform writer
 * for ordinary streams. FakeConsole stands in for the console: it logs how many units are offered
 * and can play back short writes and failures. Text is checked as a whole, cut into chunks of at
 * most 16384 bytes on character boundaries, and offered until each chunk is done. The result
 * counts UTF-8 bytes, while the console counts UTF-16 units.
 */
#include "console/writer.h"

#include <gtest/gtest.h>

#include <deque>
#include <sstream>
#include <string>
#include <vector>

#include "console/utf16.h"

namespace vellora::console {
namespace {

// A console that records every call; scripted outcomes are used first, then each call writes
// up to `max_units` units.
class FakeConsole : public Sink {
 public:
  // The default sets no limit, so an unscripted call takes everything it is offered.
  size_t max_units = SIZE_MAX;
  std::deque<UnitWrite> script;
  std::vector<size_t> offered;  // units offered by each call
  std::u16string received;      // units reported as written, in order

  UnitWrite WriteUnits(const char16_t* units, size_t n) override {
    offered.push_back(n);
    UnitWrite r;
    if (!script.empty()) {
      r = script.front();
      script.pop_front();
    } else {
      r.units = std::min(n, max_units);
    }
    // A failed call adds nothing, and min() keeps a scripted count larger than `n` from reading
    // past the units offered.
    if (!r.failed) received.append(units, std::min(r.units, n));
    return r;
  }
};

std::string Repeat(char c, size_t n) { return std::string(n, c); }

TEST(WindowsConsoleWriterTest, ChunksAtUtf8Boundaries) {
  const std::string emoji = "\xF0\x9F\x98\x80";  // U+1F600
  struct Case {
    const char* name;
    std::string text;
    std::vector<size_t> offered;  // units per console call
  };
  // A chunk is cut back rather than splitting a character. With 16383 letters before a two-byte
  // character, byte 16384 would be its first half, so the first chunk ends at 16383 and the second
  // offers the character and "b", 2 units. The emoji case leaves 3 units: a surrogate pair and
  // "z". For 40000 letters the last chunk is 40000 - 2 * 16384 = 7232.
  const std::vector<Case> cases = {
      {"exactly one chunk of ASCII", Repeat('a', 16384), {16384}},
      {"one byte more", Repeat('a', 16385), {16384, 1}},
      {"two-byte char straddles", Repeat('a', 16383) + "\xC3\xA9" + "b", {16383, 2}},
      {"three-byte char straddles", Repeat('a', 16382) + "\xE4\xB8\xAD", {16382, 1}},
      {"four-byte char straddles", Repeat('a', 16381) + emoji + "z", {16381, 3}},
      {"char ends exactly at the limit", Repeat('a', 16382) + "\xC3\xA9" + "b", {16383, 1}},
      {"three chunks", Repeat('a', 40000), {16384, 16384, 7232}},
  };
  for (const Case& c : cases) {
    FakeConsole console;
    WindowsConsoleWriter writer(console);
    WriteResult r = writer.Write(c.text);
    EXPECT_FALSE(r.error) << c.name << ": " << r.error.message();
    EXPECT_EQ(r.count, c.text.size()) << c.name;
    EXPECT_EQ(console.offered, c.offered) << c.name;
    EXPECT_EQ(console.received, Utf8ToUtf16(c.text)) << c.name;
  }
}

TEST(WindowsConsoleWriterTest, AstralCharacterBecomesSurrogatePair) {
  FakeConsole console;
  WindowsConsoleWriter writer(console);
  WriteResult r = writer.Write("a\xF0\x9F\x98\x80\xE4\xB8\xAD");
  EXPECT_FALSE(r.error);
  // The count is in bytes of the input, 1 + 4 + 3 = 8, although the console received only 4 units.
  EXPECT_EQ(r.count, 8u);
  EXPECT_EQ(console.received, std::u16string({u'a', char16_t(0xD83D), char16_t(0xDE00), char16_t(0x4E2D)}));
}

TEST(WindowsConsoleWriterTest, EmptyTextWritesNothing) {
  FakeConsole console;
  WindowsConsoleWriter writer(console);
  WriteResult r = writer.Write("");
  EXPECT_EQ(r.count, 0u);
  EXPECT_FALSE(r.error);
  EXPECT_TRUE(console.offered.empty());
}

TEST(WindowsConsoleWriterTest, InvalidUtf8IsRefusedWhole) {
  // The last entry puts its bad byte at offset 20000, beyond the first chunk. Nothing may be
  // offered even then, so the check has to cover the whole text before the first console call.
  const std::vector<std::pair<const char*, std::string>> cases = {
      {"lone 0xff", "\xFF"},
      {"stray continuation", "ok\x80"},
      {"overlong slash", "\xC0\xAF"},
      {"overlong three-byte", "\xE0\x80\xAF"},
      {"surrogate", "\xED\xA0\x80"},
      {"truncated at the end", "abc\xE4\xB8"},
      {"above U+10FFFF", "\xF4\x90\x80\x80"},
      {"bad byte in a later chunk", Repeat('a', 20000) + "\xFE" + Repeat('b', 10)},
  };
  for (const auto& [name, text] : cases) {
    FakeConsole console;
    WindowsConsoleWriter writer(console);
    WriteResult r = writer.Write(text);
    EXPECT_EQ(r.count, 0u) << name;
    EXPECT_EQ(r.error, make_error_code(Errc::kInvalidUtf8)) << name;
    EXPECT_EQ(r.error.message(), "windows console output is not valid UTF-8") << name;
    EXPECT_TRUE(console.offered.empty()) << name;
  }
}

TEST(WindowsConsoleWriterTest, PartialWritesAreRepeatedUntilDone) {
  FakeConsole console;
  console.max_units = 1000;
  WindowsConsoleWriter writer(console);
  // The first chunk is 16384 units, taken in 16 calls of 1000 and one of 384. The second holds 1 +
  // 2500 = 2501 units, taken as 1000, 1000 and 501. That makes the 17 + 3 calls expected below,
  // with the second chunk starting at index 17.
  std::string text = Repeat('x', 16384) + "\xE4\xB8\xAD" + Repeat('y', 2500);
  WriteResult r = writer.Write(text);
  EXPECT_FALSE(r.error);
  EXPECT_EQ(r.count, text.size());
  EXPECT_EQ(console.received, Utf8ToUtf16(text));
  // Each call is offered what is left of its chunk, never more than one chunk.
  ASSERT_EQ(console.offered.size(), 17u + 3u);
  EXPECT_EQ(console.offered[0], 16384u);
  EXPECT_EQ(console.offered[1], 15384u);
  EXPECT_EQ(console.offered[17], 2501u);
}

TEST(WindowsConsoleWriterTest, FailuresCountOnlyWholeChunks) {
  // Two chunks, of 16384 and 100 bytes, so the count can only be 0 or 16384 when something fails.
  const std::string text = Repeat('a', 16384) + Repeat('b', 100);
  struct Case {
    const char* name;
    std::vector<UnitWrite> script;
    size_t count;
    std::error_code error;
  };
  // A script entry gives the units written, whether the call failed, and its error number. A
  // failure with number 0 is reported as invalid_argument so that it does not look like success. A
  // call that writes 0 units without failing ends as a short write instead of being repeated
  // forever. Units taken from an unfinished chunk are left out of the count: 16384 and then 40
  // still gives 16384.
  const std::vector<Case> cases = {
      {"failure with error number 0", {{0, true, 0}}, 0, std::make_error_code(std::errc::invalid_argument)},
      {"failure with an error number", {{0, true, 5}}, 0, std::error_code(5, std::system_category())},
      {"nothing written", {{0, false, 0}}, 0, make_error_code(Errc::kShortWrite)},
      {"partial first chunk, then failure",
       {{100, false, 0}, {0, true, 6}},
       0,
       std::error_code(6, std::system_category())},
      {"second chunk fails",
       {{16384, false, 0}, {0, true, 0}},
       16384,
       std::make_error_code(std::errc::invalid_argument)},
      {"second chunk short after partial",
       {{16384, false, 0}, {40, false, 0}, {0, false, 0}},
       16384,
       make_error_code(Errc::kShortWrite)},
  };
  for (const Case& c : cases) {
    FakeConsole console;
    console.script.assign(c.script.begin(), c.script.end());
    WindowsConsoleWriter writer(console);
    WriteResult r = writer.Write(text);
    EXPECT_EQ(r.count, c.count) << c.name;
    EXPECT_EQ(r.error, c.error) << c.name << ": " << r.error.message();
    // A leftover entry means that the writer gave up before reaching the outcome under test.
    EXPECT_TRUE(console.script.empty()) << c.name << ": stopped early";
  }
}

TEST(Utf8Test, ValidAcceptsWellFormedText) {
  // The later samples sit at the edges of the valid ranges: U+FFFF is the last three-byte
  // character, U+10FFFF the last code point, and U+D7FF the last one before the surrogates.
  for (const char* text : {"", "plain", "\xC3\xA9", "\xE4\xB8\xAD\xE6\x96\x87", "\xEF\xBF\xBF",
                           "\xF0\x9F\x98\x80", "\xF4\x8F\xBF\xBF", "\xED\x9F\xBF"}) {
    EXPECT_TRUE(ValidUtf8(text)) << testing::PrintToString(std::string(text));
  }
}

TEST(PlatformWriterTest, StreamsPassBytesUnchanged) {
  std::ostringstream stream;
  std::ostream& w = PlatformWriter(stream);
  // An ordinary stream is handed back itself, without a wrapper, which is why invalid UTF-8 and
  // "\r\n" pass through below.
  EXPECT_EQ(&w, &stream);
  const std::string bytes = "\xFF\xFE not UTF-8 \xE4\xB8\xAD\r\n";
  w << bytes;
  EXPECT_EQ(stream.str(), bytes);
}

}  // namespace
}  // namespace vellora::console
