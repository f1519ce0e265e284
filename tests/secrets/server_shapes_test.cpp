// The reference table of server-text shapes (testdata/server_shapes.txt, written from the house
// rules' words and real servers' shapes, not from this code) run through every view that shows
// server text: each case's expected text is the case itself, its marked values replaced by the
// view's marker.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "base/ascii.h"
#include "base/files.h"
#include "base/redact.h"
#include "base/unicode.h"
#include "config/config.h"
#include "meridaneaction/client.h"
#include "modules/config_commands.h"
#include "modules/log_redaction.h"
#include "secrets/patterns.h"
#include "secrets/secrets.h"
#include "support/golden.h"

namespace vellora::secrets::reference_table {

using nlohmann::json;

constexpr std::string_view kOpen = "\xE2\x9F\xA6";   // U+27E6, before a marked value
constexpr std::string_view kClose = "\xE2\x9F\xA7";  // U+27E7, after it

struct MarkedCase {
  std::string name;
  std::string marked;  // the text with its values marked
};

// The cases of the table: a line "=== name" begins each; the line feed before the next one is not
// the case's.
std::vector<MarkedCase> MarkedCases() {
  const std::string file = base::ReadFile(test::SourcePath("tests/secrets/testdata/server_shapes.txt"));
  std::vector<MarkedCase> shapes;
  size_t at = file.starts_with("=== ") ? 0 : file.find("\n=== ");
  if (at != 0 && at != std::string::npos) ++at;
  while (at != std::string::npos) {
    const size_t name_end = file.find('\n', at);
    const size_t next = file.find("\n=== ", name_end);
    const size_t end = next == std::string::npos ? (file.ends_with('\n') ? file.size() - 1 : file.size()) : next;
    shapes.push_back({file.substr(at + 4, name_end - at - 4), file.substr(name_end + 1, end - name_end - 1)});
    at = next == std::string::npos ? next : next + 1;
  }
  return shapes;
}

// The marked text with each marked value replaced by `marker` (an empty one keeps the value: the
// server's text).
std::string Replaced(std::string_view marked, std::string_view marker, bool keep = false) {
  std::string out;
  for (size_t at = 0;;) {
    const size_t open = marked.find(kOpen, at);
    if (open == std::string_view::npos) {
      out.append(marked.substr(at));
      return out;
    }
    const size_t close = marked.find(kClose, open);
    out.append(marked.substr(at, open - at));
    out.append(keep ? marked.substr(open + kOpen.size(), close - open - kOpen.size()) : marker);
    at = close + kClose.size();
  }
}

std::string Server(const MarkedCase& s) { return Replaced(s.marked, "", true); }

// The marked values, as the server spelt them.
std::vector<std::string> Values(std::string_view marked) {
  std::vector<std::string> values;
  for (size_t open = marked.find(kOpen); open != std::string_view::npos; open = marked.find(kOpen, open + 1)) {
    const size_t from = open + kOpen.size();
    values.emplace_back(marked.substr(from, marked.find(kClose, from) - from));
  }
  return values;
}

// The table's marks as characters of a JSON text, so that the marked text parses as the server's
// does and every text member carries its marks: U+E000 and U+E001 stand for them; a value marked
// outside a text (a number) becomes a text.
constexpr std::string_view kJsonOpen = "\xEE\x80\x80", kJsonClose = "\xEE\x80\x81";

std::optional<json> MarkedJson(std::string_view marked) {
  std::string text;
  bool in_text = false;  // inside a JSON text
  for (size_t at = 0; at < marked.size();) {
    if (marked.substr(at, kOpen.size()) == kOpen) {
      const size_t close = marked.find(kClose, at);
      if (!in_text) text.push_back('"');
      text.append(kJsonOpen);
      text.append(marked.substr(at + kOpen.size(), close - at - kOpen.size()));
      text.append(kJsonClose);
      if (!in_text) text.push_back('"');
      at = close + kClose.size();
      continue;
    }
    if (marked[at] == '\\' && at + 1 < marked.size()) {
      text.append(marked.substr(at, 2));
      at += 2;
      continue;
    }
    if (marked[at] == '"') in_text = !in_text;
    text.push_back(marked[at++]);
  }
  return json::accept(text) ? std::optional<json>(json::parse(text)) : std::nullopt;
}

std::string WithoutMarks(std::string_view text, std::string_view marker, bool keep) {
  std::string out;
  for (size_t at = 0;;) {
    const size_t open = text.find(kJsonOpen, at);
    if (open == std::string_view::npos) return out.append(text.substr(at));
    const size_t close = text.find(kJsonClose, open);
    out.append(text.substr(at, open - at));
    out.append(keep ? text.substr(open + kJsonOpen.size(), close - open - kJsonOpen.size()) : marker);
    at = close + kJsonClose.size();
  }
}

bool HeldJson(const std::string& text) {
  const std::string_view trimmed = base::TrimSpaceView(text);
  return (trimmed.starts_with('{') || trimmed.starts_with('[')) && json::accept(text);
}

// A view that reads JSON: `got` against `want` (the marked JSON). A member whose value held a
// marked value may be the marker whole; a text holding a JSON text is compared as that JSON; every
// other text holds its marked values replaced; the rest is unchanged.
void ExpectJson(const json& got, const json& want, std::string_view marker, const std::string& where) {
  if (want.is_string()) {
    const std::string& w = want.get_ref<const std::string&>();
    const bool marks = w.find(kJsonOpen) != std::string::npos;
    ASSERT_TRUE(got.is_string()) << where;
    const std::string& g = got.get_ref<const std::string&>();
    if (marks && g == marker) return;
    const std::string plain = WithoutMarks(w, "", true);
    if (HeldJson(plain) && HeldJson(g)) {
      // The held text with its marks, read as JSON.
      return ExpectJson(json::parse(g), json::parse(w), marker, where + " (held)");
    }
    EXPECT_EQ(g, WithoutMarks(w, marker, false)) << where;
    return;
  }
  if (want.is_object()) {
    ASSERT_TRUE(got.is_object()) << where << ": " << got.dump();
    ASSERT_EQ(got.size(), want.size()) << where;
    for (auto it = want.begin(); it != want.end(); ++it) {
      ASSERT_TRUE(got.contains(it.key())) << where << "." << it.key();
      if (got[it.key()] == json(marker) && it.value().dump().find(kJsonOpen) != std::string::npos) continue;
      ExpectJson(got[it.key()], it.value(), marker, where + "." + it.key());
    }
    return;
  }
  if (want.is_array()) {
    ASSERT_TRUE(got.is_array()) << where;
    ASSERT_EQ(got.size(), want.size()) << where;
    for (size_t i = 0; i < want.size(); ++i) ExpectJson(got[i], want[i], marker, where + "[" + std::to_string(i) + "]");
    return;
  }
  EXPECT_EQ(got, want) << where;
}

// The registrar's own reading of an Authorization value: a scheme word (a word of letters, digits
// and "-" before the value, "Bearer", "NTLM", "AWS4-HMAC-SHA256"), the scheme words before it ("Bearer
// Basic v"), a ":" after one ("Bearer: v") and the blanks between them and a marked value go with
// the value, where an Authorization name stands shortly before them on the line.
std::string SchemeWithCredential(std::string marked) {
  const auto blank = [](char c) { return c == ' ' || c == '\t'; };
  const auto scheme = [](std::string_view word) {
    for (std::string_view known : SchemeWords()) {
      if (base::AsciiEqualFold(word, known)) return true;
    }
    return false;
  };
  for (size_t at = 0; (at = marked.find(kOpen, at)) != std::string::npos; at += kOpen.size()) {
    size_t first = at;
    for (size_t k = at;;) {
      size_t end = k;
      while (end > 0 && blank(marked[end - 1])) --end;
      const bool colon = end > 0 && marked[end - 1] == ':';
      if (colon) --end;
      size_t word = end;
      while (word > 0 && (base::IsAsciiAlnum(marked[word - 1]) || marked[word - 1] == '-')) --word;
      const std::string_view spelt = std::string_view(marked).substr(word, end - word);
      if (word == end || (end == k && !colon)) break;
      if ((first != at || colon) && !scheme(spelt)) break;
      first = k = word;
    }
    if (first == at) continue;
    const size_t line = marked.rfind('\n', first) == std::string::npos ? 0 : marked.rfind('\n', first);
    const std::string before = base::AsciiToLower(marked.substr(line, first - line));
    const size_t name = before.rfind("authorization");
    if (name == std::string::npos || before.size() - name > 20) continue;
    marked.erase(at, kOpen.size());
    marked.insert(first, kOpen);
    at = first;
  }
  return marked;
}

class ServerShapesTest : public ::testing::Test {
 protected:
  void SetUp() override { Forget(); }
  void TearDown() override { Forget(); }
  const std::vector<MarkedCase> shapes_ = MarkedCases();
};

// The table as read: its cases, each name once, every mark closed.
TEST_F(ServerShapesTest, TheTableHoldsItsCases) {
  ASSERT_GT(shapes_.size(), 40u);
  std::set<std::string> names;
  for (const MarkedCase& s : shapes_) {
    EXPECT_TRUE(names.insert(s.name).second) << s.name;
    size_t opens = 0, closes = 0;
    for (size_t at = 0; (at = s.marked.find(kOpen, at)) != std::string::npos; at += kOpen.size()) ++opens;
    for (size_t at = 0; (at = s.marked.find(kClose, at)) != std::string::npos; at += kClose.size()) ++closes;
    EXPECT_EQ(opens, closes) << s.name;
  }
}

// Messages: the pattern set, then control characters shown escaped.
TEST_F(ServerShapesTest, TheMessageDoor) {
  for (const MarkedCase& s : shapes_) {
    EXPECT_EQ(Message(Server(s)), base::EscapeControls(Replaced(s.marked, kMarker))) << s.name;
  }
}

// A message built from a message (an error's text quoted in another's, printed once more at the
// end) reads as it did: the door changes nothing it wrote.
TEST_F(ServerShapesTest, TheMessageDoorTwiceChangesNothing) {
  for (const MarkedCase& s : shapes_) {
    const std::string once = Message(Server(s));
    EXPECT_EQ(Message(once), once) << s.name;
  }
}

// The same with every marked value registered: the values known replaced first, the rest read.
TEST_F(ServerShapesTest, TheMessageDoorWithTheValuesRegistered) {
  for (const MarkedCase& s : shapes_) {
    Forget();
    for (const std::string& v : Values(s.marked)) Register(v, Kind::kIssued);
    EXPECT_EQ(Message(Server(s)), base::EscapeControls(Replaced(s.marked, kMarker))) << s.name;
  }
}

// Server text: every marked value that is long enough to register, issued, replaced where it
// stands; the patterns play no part.
TEST_F(ServerShapesTest, TheServerTextDoor) {
  for (const MarkedCase& s : shapes_) {
    Forget();
    std::string want;
    std::string_view rest = s.marked;
    for (;;) {
      const size_t open = rest.find(kOpen);
      if (open == std::string_view::npos) break;
      const size_t close = rest.find(kClose, open);
      const std::string_view value = rest.substr(open + kOpen.size(), close - open - kOpen.size());
      Register(value, Kind::kIssued);
      want.append(rest.substr(0, open));
      want.append(base::TrimSpaceView(value).size() >= kShortest ? kMarker : value);
      rest.remove_prefix(close + kClose.size());
    }
    want.append(rest);
    EXPECT_EQ(ServerText(Server(s)), want) << s.name;
  }
}

// The registrar log view: a text that parses as JSON is shown as its redacted value, any other
// through the patterns (with the registrar's own reading of a scheme word).
TEST_F(ServerShapesTest, TheRegistrarLogView) {
  for (const MarkedCase& s : shapes_) {
    const std::string text = Server(s);
    const std::string got = modules::RedactApiRegistrarLogString(text);
    if (HeldJson(text)) {
      const std::optional<json> want = MarkedJson(SchemeWithCredential(s.marked));
      ASSERT_TRUE(want) << s.name;
      ExpectJson(json::parse(got), *want, kMarker, s.name);
      ExpectJson(modules::RedactApiRegistrarLogValue(json::parse(text)), *want, kMarker, s.name + " (value)");
    } else {
      EXPECT_EQ(got, Replaced(SchemeWithCredential(s.marked), kMarker)) << s.name;
    }
  }
}

// A meridane receipt's content: "[REDACTED]", which a JSON member's value becomes as a JSON text.
TEST_F(ServerShapesTest, MeridaneReceipts) {
  constexpr std::string_view kReceiptMarker = "[REDACTED]";
  auto unquoted = [&](std::string text) {
    const std::string quoted = "\"" + std::string(kReceiptMarker) + "\"";
    for (size_t at = 0; (at = text.find(quoted, at)) != std::string::npos;) text.replace(at, quoted.size(), kReceiptMarker);
    return text;
  };
  for (const MarkedCase& s : shapes_) {
    EXPECT_EQ(unquoted(meridaneaction::SanitizeResponseContent(Server(s))),
              unquoted(base::EscapeControls(Replaced(s.marked, kReceiptMarker))))
        << s.name;
  }
}

// `get config`: the case as a text setting, and, where it is JSON, as a setting of its own.
TEST_F(ServerShapesTest, GetConfig) {
  constexpr std::string_view kConfigMarker = "[REDACTED]";
  for (const MarkedCase& s : shapes_) {
    json raw = {{"platformMode", "meridane"}, {"note", Server(s)}};
    const std::optional<json> marked = MarkedJson(s.marked);
    if (HeldJson(Server(s)) && marked) raw["echo"] = json::parse(Server(s));
    const json shown = modules::RedactConfigForDisplay(config::Config(raw));
    EXPECT_EQ(shown["note"], Replaced(s.marked, kConfigMarker)) << s.name;
    if (raw.contains("echo")) ExpectJson(shown["echo"], *marked, kConfigMarker, s.name + " (echo)");
  }
}

// The reader's cost: how many times it looks at a byte, per byte of every shape of the table and of
// shapes that a search from every start, or again inside a refused match, would make quadratic;
// each written once and sixteen times over (a shape's cost per byte must not grow with its length).
TEST_F(ServerShapesTest, TheReaderLooksAtEachByteABoundedNumberOfTimes) {
  constexpr double kStepsPerByte = 16;
  std::vector<std::pair<std::string, std::string>> texts;
  for (const MarkedCase& s : shapes_) texts.emplace_back(s.name, Server(s) + "\n");
  const std::pair<const char*, const char*> hostile[] = {
      {"lead word glued", "xtoken:"},
      {"lead words", "token "},
      {"one pair to the end", "password="},
      {"scheme words", "Bearer Bearer: Basic "},
      {"quotes", "\"token\":\"'\"'"},
      {"escaped names", "\\u0074oken\\u003a%3D&quot;"},
      {"address starts", "a://b:"},
      {"oracle addresses", "jdbc:oracle:thin:"},
      {"sibling names", "{\"name\":\"password\",\"name\":\"token\","},
      {"held values before a name", "{\"value\":\"v\",\"input\":\"w\","},
      {"list items", "- name: DB_PASSWORD\n  value: v\n"},
      {"rejected values", "field 'password': rejected value [a]]]"},
      {"elements", "<name>password</name><td>token</td><dt>"},
      {"private key armour", "-----BEGIN RSA PRIVATE KEY-----"},
      {"placeholders", "token: ${a token: [FILTERED "},
      {"indented blocks", "token:\n  v\n"},
  };
  for (const auto& [name, piece] : hostile) {
    std::string text;
    while (text.size() < 4096) text += piece;
    texts.emplace_back(name, text);
  }
  for (const auto& [name, text] : texts) {
    for (size_t times : {1, 16}) {
      std::string whole;
      for (size_t k = 0; k < times; ++k) whole += text;
      const uint64_t steps = internal::PatternSteps(whole);
      EXPECT_LE(static_cast<double>(steps), kStepsPerByte * static_cast<double>(whole.size()))
          << name << " x" << times << ": " << static_cast<double>(steps) / static_cast<double>(whole.size());
    }
  }
}

// Ordinary words of several scripts chosen as passwords stay in server text byte for byte; the
// others are hidden there once registered.
TEST(OrdinaryWordsTest, WordsOfEveryScriptStayAndTheOthersAreHidden) {
  const std::string file = base::ReadFile(test::SourcePath("tests/secrets/testdata/ordinary_words.txt"));
  bool words = true;
  size_t seen[2] = {0, 0};
  for (size_t at = 0; at < file.size();) {
    const size_t end = std::min(file.find('\n', at), file.size());
    const std::string line = file.substr(at, end - at);
    at = end + 1;
    if (line == "# non-words") {
      words = false;
      continue;
    }
    if (line.empty() || line.starts_with('#')) continue;
    ++seen[words ? 0 : 1];
    Forget();
    Register(line, Kind::kChosen);
    const std::string text = "{\"label\":\"" + line + "\",\"note\":\"the word " + line + " here\"}";
    const std::string hidden = "{\"label\":\"<redacted>\",\"note\":\"the word <redacted> here\"}";
    EXPECT_EQ(ServerText(text), words || line.size() < kShortest ? text : hidden) << line;
    EXPECT_EQ(Message(text), line.size() < kShortest ? text : hidden) << line;
  }
  Forget();
  EXPECT_GT(seen[0], 20u);
  EXPECT_GT(seen[1], 10u);
}

}  // namespace vellora::secrets::reference_table
