// The two doors' rules case by case, the search against plain readings of them on random texts,
// and the place filter's every form against its plain one.
#include "secrets/matcher.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "secrets/secrets.h"
#include "secrets/spelled_text.h"
#include "support/vector_levels.h"

namespace vellora::secrets {
namespace {

using spelled::Filtered;
using spelled::Letter;
using spelled::RandomLetters;
using spelled::Shape;
using spelled::Spellings;
// The folder's files are built as one: the helpers here keep to a namespace of their own.
namespace door_rules {

using internal::Reach;
using internal::SecretMatcher;

// Registers the given values afresh, issued or chosen, and forgets them at the end of the test.
class Registered {
 public:
  Registered(std::initializer_list<std::string_view> values, Kind kind) {
    Forget();
    for (std::string_view v : values) Register(v, kind);
  }
  ~Registered() { Forget(); }
};

// ServerText(text), and the filter cut at every place and at every two neighbouring places, each
// give `want`.
void ExpectServerText(std::string_view text, std::string_view want, std::string_view name) {
  EXPECT_EQ(ServerText(text), want) << name;
  for (size_t cut = 0; cut <= text.size(); ++cut)
    EXPECT_EQ(Filtered(text, {cut}), want) << name << " cut " << cut;
  for (size_t cut = 1; cut + 1 < text.size(); ++cut)
    EXPECT_EQ(Filtered(text, {cut, cut + 1}), want) << name << " cuts " << cut << "," << cut + 1;
}

// What the search reads a text as: every reference form, and the near misses that stand for
// themselves.
TEST(SpellingTest, CharacterReferences) {
  struct Case {
    std::string written;
    std::string read;
  };
  const Case cases[] = {
      {"&amp;&lt;&gt;&quot;&apos;", "&<>\"'"},
      {"&#65;&#x42;&#X43;&#x4a;&#X4A;", "ABCJJ"},
      {"&#0065;&#x0041;&#00000065;&#x00000041;", "AAAA"},  // leading zeros, up to eight digits
      {"&#252;&#xFC;&#x1F600;&#128512;", "\u00fc\u00fc\U0001F600\U0001F600"},
      {"&#43;&#x2B;", "  "},  // a "+" is a blank to the search, however it is spelled
      {"&#38;amp; &amp;lt;", "&amp; &lt;"},  // read once, not again
      {"a=1&b=2&&c", "a=1&b=2&&c"},
      // HTML held in a JSON text whose writer escapes "&".
      {"\\u0026amp;\\u0026#65;\\u0026#x42;\\u0026lt;", "&AB<"},
      {"\\u0026 \\u0026#; \\u0026amp", "& &#; &amp"},
      {"\\\\u0026#65;", "\\u0026#65;"},  // an escaped backslash, then "u0026"
      // Near misses: each stands for itself.
      {"&#; &#x; &#xZZ; &#0; &#x0; &#00;", "&#; &#x; &#xZZ; &#0; &#x0; &#00;"},
      {"&amp &lt &#65 &#x41", "&amp &lt &#65 &#x41"},
      {"&AMP; &Lt; &nbsp; &ampx;", "&AMP; &Lt; &nbsp; &ampx;"},
      {"&#xD800; &#xDFFF; &#x110000; &#1114112;", "&#xD800; &#xDFFF; &#x110000; &#1114112;"},
      {"&#000000065; &#x000000041;", "&#000000065; &#x000000041;"},  // nine digits
      {"& &# &#x &am", "& &# &#x &am"},
  };
  for (const Case& c : cases) EXPECT_EQ(internal::DecodeSpelling(c.written), c.read) << c.written;
}

struct DoorCase {
  const char* name;
  std::vector<std::string> values;
  std::string text;
  std::string want;
};

TEST(ServerTextDoorTest, IssuedValuesWhereTheyStandWhole) {
  const std::vector<std::string> token = {"AT-9f/Qz+Lm=Wx"};
  const std::vector<std::string> digits = {"123456"};
  const DoorCase cases[] = {
      // A number's digits and "." are one number: the value is not whole inside one.
      {"number, digits after a point", digits, "123456.78", "123456.78"},
      {"number, digits before a point", digits, "0.123456", "0.123456"},
      {"number, in a JSON member", digits, R"({"amount":123456.78,"rate":0.123456,"n":123456})",
       R"({"amount":123456.78,"rate":0.123456,"n":<redacted>})"},
      {"a point that ends a sentence", digits, "paid 123456. Next", "paid <redacted>. Next"},
      {"a point before a letter", digits, "123456.x", "<redacted>.x"},
      {"a spelled point inside a number", digits, "123456%2E78 0\\u002e123456", "123456%2E78 0\\u002e123456"},
      {"a version made of numbers", digits, "v1.123456.2", "v1.123456.2"},
      // Values one after another are one run: whole as a run, or not at all.
      {"doubled echo", token, "AT-9f/Qz+Lm=WxAT-9f/Qz+Lm=Wx", "<redacted>"},
      {"doubled echo in a JSON text", token, R"({"echo":"AT-9f\/Qz+Lm=WxAT-9f/Qz+Lm\u003dWx"})",
       R"({"echo":"<redacted>"})"},
      {"tripled echo", token, "(AT-9f/Qz+Lm=WxAT-9f/Qz+Lm=WxAT-9f/Qz+Lm=Wx)", "(<redacted>)"},
      {"a run glued to a word stays", token, "AT-9f/Qz+Lm=WxAT-9f/Qz+Lm=Wxy",
       "AT-9f/Qz+Lm=WxAT-9f/Qz+Lm=Wxy"},
      {"two values one after another",
       {"key-one-1", "key-two-2"},
       "key-one-1key-two-2 key-one-1,key-two-2",
       "<redacted> <redacted>,<redacted>"},
      {"inside a word stays", token, "xAT-9f/Qz+Lm=Wx AT-9f/Qz+Lm=Wxy", "xAT-9f/Qz+Lm=Wx AT-9f/Qz+Lm=Wxy"},
      // Values that overlap are one span: no tail of the second is left for a message to show.
      {"overlapping values", {"key-one-two", "two-three-four"}, "(key-one-two-three-four)", "(<redacted>)"},
      {"overlapping, the second glued to a word", {"key-one-two", "two-three-four"}, "key-one-two-three-fourx",
       "<redacted>-three-fourx"},
      {"overlapping, doubled",
       {"AT-9f/Qz+Lm=Wx-one-two", "one-two-three-4"},
       "AT-9f/Qz+Lm=Wx-one-two-three-4AT-9f/Qz+Lm=Wx-one-two-three-4!",
       "<redacted>!"},
      {"overlapping, the first glued to a word", {"key-one-two", "two-three-four"}, "xkey-one-two-three-four",
       "xkey-one-<redacted>"},
      // Every spelling, once.
      {"every spelling", token, R"("AT-9f\/Qz\u002BLm\u003dWx" AT-9f%2fQz%2BLm%3DWx)",
       R"("<redacted>" <redacted>)"},
  };
  for (const DoorCase& c : cases) {
    Forget();
    for (const auto& v : c.values) Register(v, Kind::kIssued);
    ExpectServerText(c.text, c.want, c.name);
  }
  Forget();
}

TEST(ServerTextDoorTest, ChosenValuesOnlyWhenNoWordOrNumber) {
  struct Case {
    const char* name;
    std::string value;
    bool served;  // whether the server-text door replaces it
  };
  const Case cases[] = {
      {"a word", "password", false},
      {"a number", "123456", false},
      {"a short mixed one", "pw-1234", false},
      {"letters only", "metadata", false},
      {"mixed, eight bytes", "Zq8-x1-pw", true},
  };
  for (const Case& c : cases) {
    Registered chosen({c.value}, Kind::kChosen);
    const std::string text = "[" + c.value + "]";
    EXPECT_EQ(ServerText(text), c.served ? "[<redacted>]" : text) << c.name;
    // The message door replaces every registered value.
    EXPECT_EQ(Message(text), "[<redacted>]") << c.name;
  }
}

TEST(MessageDoorTest, EveryValueWhereverItStands) {
  const std::vector<std::string> token = {"AT-9f/Qz+Lm=Wx"};
  const DoorCase cases[] = {
      {"after a control byte", token,
       "http 500: bad \x01"
       "AT-9f/Qz+Lm=Wx end",
       "http 500: bad \\x01<redacted> end"},
      {"after an escape byte and a letter", token,
       "\x1b"
       "AAT-9f/Qz+Lm=Wx",
       "\\x1bA<redacted>"},
      {"doubled", token, "echo AT-9f/Qz+Lm=WxAT-9f/Qz+Lm=Wx", "echo <redacted><redacted>"},
      {"glued to letters",
       {"password"},
       "bad password_policy:xpasswordx",
       "bad <redacted>_policy:x<redacted>x"},
      {"overlapping values are one span",
       {"key-one-two", "two-three-four"},
       "key-one-two-three-four!",
       "<redacted>!"},
      {"overlapping, chained", {"aaa-bbb", "bbb-ccc", "ccc-ddd"}, "aaa-bbb-ccc-ddd-eee", "<redacted>-eee"},
      {"spelled", token, R"(echo "AT-9f\/Qz+Lm\u003dWx" and AT-9f%2FQz%2bLm%3dWx)",
       R"(echo "<redacted>" and <redacted>)"},
      {"inside a number", {"123456"}, "0.1234567", "0.<redacted>7"},
  };
  for (const DoorCase& c : cases) {
    Forget();
    for (const auto& v : c.values) Register(v, Kind::kChosen);
    EXPECT_EQ(Message(c.text), c.want) << c.name;
  }
  Forget();
}

// The names of the secret patterns in every spelling a server writes them with.
TEST(MessageDoorTest, NamesInEverySpelling) {
  Forget();
  const DoorCase cases[] = {
      {"a JSON escape for the equals sign",
       {},
       "login failed: password\\u003dhunter2 x",
       "login failed: password\\u003d<redacted> x"},
      {"percent-encoded, upper", {}, "GET /x?password%3Dhunter2&x=1", "GET /x?password%3D<redacted>&x=1"},
      {"percent-encoded, lower", {}, "GET /x?password%3dhunter2&x=1", "GET /x?password%3d<redacted>&x=1"},
      {"an escaped letter in a JSON name",
       {},
       R"({"pass\u0077ord":"hunter2"})",
       R"({"pass\u0077ord":"<redacted>"})"},
      {"single quotes", {}, "{'password': 'hunter2'}", "{'password': '<redacted>'}"},
      {"blanks around the equals sign", {}, "password = hunter2", "password = <redacted>"},
      {"blanks around the colon", {}, "token : hunter2", "token : <redacted>"},
  };
  for (const DoorCase& c : cases) EXPECT_EQ(Message(c.text), c.want) << c.name;
}

// A lead word glued to a letter is no name; a text made of such words stays, and one where the
// same words stand alone is redacted, however long (the benchmark tells the cost).
TEST(MessageDoorTest, DenseLeadWords) {
  Forget();
  std::string glued, alone, alone_want;
  for (int i = 0; i < 20000; ++i) {
    glued += "xtoken:";
    alone += "token: v" + std::to_string(i) + " ";
    alone_want += "token: <redacted> ";
  }
  EXPECT_EQ(Message(glued), glued);
  EXPECT_EQ(Message(alone), alone_want);
}

bool LetterOrDigit(int c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool Digit(int c) { return c >= '0' && c <= '9'; }

int Fold(char c) { return c == '+' ? ' ' : static_cast<unsigned char>(c); }

bool Occurs(const std::vector<Letter>& text, size_t i, const std::string& v) {
  if (i + v.size() > text.size()) return false;
  for (size_t k = 0; k < v.size(); ++k) {
    if (Fold(text[i + k].byte) != Fold(v[k])) return false;
  }
  return true;
}

// The plain reading of the server-text rule: a word goes on across the place before letter `at`
// when the letters on both sides belong to it (a "." between two digits does).
bool GluedAt(const std::vector<Letter>& text, size_t at) {
  auto letter = [&](size_t k) { return k < text.size() ? Fold(text[k].byte) : -1; };
  auto in_word = [&](size_t k) {
    const int c = letter(k);
    return LetterOrDigit(c) || (c == '.' && k > 0 && Digit(letter(k - 1)) && Digit(letter(k + 1)));
  };
  return at > 0 && at < text.size() && in_word(at - 1) && in_word(at);
}

// The farthest end of a run of values from `i` (each glued to the one before) that cuts no word
// at either end; `i` when there is none.
size_t RunFrom(const std::vector<Letter>& text, const std::vector<std::string>& values, size_t i) {
  size_t best = i;
  if (GluedAt(text, i)) return best;
  std::vector<bool> reached(text.size() + 1, false);
  reached[i] = true;
  for (size_t p = i; p < text.size(); ++p) {
    if (!reached[p] || (p > i && !GluedAt(text, p))) continue;
    for (const std::string& v : values) {
      if (!Occurs(text, p, v)) continue;
      reached[p + v.size()] = true;
      if (!GluedAt(text, p + v.size())) best = std::max(best, p + v.size());
    }
  }
  return best;
}

// Leftmost first: from each place, the farthest run, and every run that begins inside it and
// ends beyond goes with it. The span goes with all its spelling.
std::string WholeReference(const std::vector<Letter>& text, const std::vector<std::string>& values) {
  std::string out;
  for (size_t i = 0; i < text.size();) {
    size_t best = RunFrom(text, values, i);
    for (size_t q = i + 1; q < best; ++q) best = std::max(best, RunFrom(text, values, q));
    if (best > i) {
      out += kMarker;
      i = best;
    } else {
      out += text[i++].written;
    }
  }
  return out;
}

// Every value wherever it stands; values that overlap are one span.
std::string AnywhereReference(const std::vector<Letter>& text, const std::vector<std::string>& values) {
  std::vector<size_t> reach(text.size(), 0);  // the farthest end of a value that begins at each place
  for (size_t i = 0; i < text.size(); ++i) {
    for (const std::string& v : values) {
      if (Occurs(text, i, v)) reach[i] = std::max(reach[i], i + v.size());
    }
  }
  std::string out;
  for (size_t i = 0; i < text.size();) {
    if (reach[i] == 0) {
      out += text[i++].written;
      continue;
    }
    size_t end = reach[i];
    for (size_t k = i + 1; k < end; ++k) end = std::max(end, reach[k]);
    out += kMarker;
    i = end;
  }
  return out;
}

std::vector<std::string> RandomValues(std::mt19937& rng, size_t count, std::string_view alphabet) {
  std::vector<std::string> values;
  while (values.size() < count) {
    std::string v;
    const size_t length = kShortest + rng() % 6;
    // Registered values are trimmed: no blank at either end.
    for (size_t j = 0; j < length; ++j) {
      char c = alphabet[rng() % alphabet.size()];
      while ((j == 0 || j + 1 == length) && c == ' ') c = alphabet[rng() % alphabet.size()];
      v.push_back(c);
    }
    values.push_back(v);
  }
  return values;
}

std::string Written(const std::vector<Letter>& letters) {
  std::string text;
  for (const Letter& l : letters) text += l.written;
  return text;
}

// Random texts full of near misses (numbers with points, values glued to one another and to
// letters, every letter in a random spelling), through the server-text door whole and cut at
// random places, against the plain reading. The door meets the vector level only through the
// place filter, which PlaceFilterTest holds to its plain form at every level on these alphabets.
// The second holds the bytes named references spell, and an "&" that begins none.
TEST(ServerTextDoorTest, MatchesThePlainReadingOnRandomTexts) {
  std::mt19937 rng(20261217);
  for (int round = 0; round < 450; ++round) {
    const std::string alphabet(round < 300 ? spelled::kServerDoorAlphabet : spelled::kReservedAlphabet);
    const auto values = RandomValues(rng, 1 + rng() % 4, alphabet);
    Forget();
    for (const auto& v : values) Register(v, Kind::kIssued);
    const auto letters = RandomLetters(rng, values, alphabet, {round % 10 == 0 ? 3000u : 300u, 3, 3});
    const std::string text = Written(letters);
    const std::string want = WholeReference(letters, values);
    std::vector<size_t> cuts;
    for (size_t at = rng() % 20; at < text.size(); at += 1 + rng() % 20) cuts.push_back(at);
    ASSERT_EQ(ServerText(text), want) << "round " << round << " text " << text;
    ASSERT_EQ(Filtered(text, cuts), want) << "round " << round << " text " << text;
  }
  Forget();
}

// The same for the message door's search. The alphabet holds no hexadecimal digit, so that no
// value can be read from inside an escape, which the plain reading does not do.
TEST(MessageDoorTest, MatchesThePlainReadingOnRandomTexts) {
  std::mt19937 rng(17122026);
  const std::string alphabet(spelled::kMessageDoorAlphabet);
  for (int round = 0; round < 300; ++round) {
    auto values = RandomValues(rng, 1 + rng() % 6, alphabet);
    std::sort(values.begin(), values.end());
    values.erase(std::unique(values.begin(), values.end()), values.end());
    const SecretMatcher matcher(values, Reach::kAnywhere);
    const auto letters = RandomLetters(rng, values, alphabet, {round % 10 == 0 ? 3000u : 300u, 3, 3});
    const std::string text = Written(letters);
    std::string got;
    matcher.Redact({}, text, true, kMarker, [&](std::string_view piece) { got.append(piece); });
    ASSERT_EQ(got, AnywhereReference(letters, values)) << "round " << round << " text " << text;
  }
}

// The place filter's fast forms (tables of beginnings, rare-byte probes, hashed heads) against
// its plain form, place by place, at every vector level, for sets of values that take each form
// and texts dense with escapes, over `alphabets`.
void ExpectEveryFormFindsThePlacesOfThePlainOne(std::initializer_list<std::string_view> alphabets, unsigned seed) {
  std::mt19937 rng(seed);
  test::ForEachVectorLevel([&] {
    for (std::string_view alphabet : alphabets) {
      for (Reach reach : {Reach::kWhole, Reach::kAnywhere}) {
        for (size_t count : {1, 3, 8, 9, 40}) {
          auto values = RandomValues(rng, count, alphabet);
          std::sort(values.begin(), values.end());
          values.erase(std::unique(values.begin(), values.end()), values.end());
          const SecretMatcher matcher(values, reach);
          for (int round = 0; round < 4; ++round) {
            const auto letters = RandomLetters(rng, values, alphabet, {4000, 40, round % 2 == 0 ? 4u : 40u});
            const std::string text = Written(letters);
            const std::string before = round % 2 == 0 ? "" : "Qx";
            for (size_t i = 0; i < text.size();) {
              const size_t plain = matcher.NextPlacePlain(before, text, i);
              ASSERT_EQ(matcher.NextPlace(before, text, i), plain)
                  << count << " values, from " << i << ", text " << text;
              i = plain + 1;
            }
          }
        }
      }
    }
  });
}

// With "/" among the values' bytes every backslash may begin an escape that matters; without,
// only "\u" ones and percent signs do.
TEST(PlaceFilterTest, EveryFormFindsThePlacesOfThePlainOne) {
  ExpectEveryFormFindsThePlacesOfThePlainOne({"ab1-/JxQ. ", "ab1-JxQ. "}, 3);
}

// The alphabets of the doors' own tests, which run at one level.
TEST(PlaceFilterTest, EveryFormFindsThePlacesOfThePlainOneOnTheDoorsTexts) {
  ExpectEveryFormFindsThePlacesOfThePlainOne(
      {spelled::kServerDoorAlphabet, spelled::kMessageDoorAlphabet, spelled::kRegistryAlphabet}, 4);
}

// With "&", "<" or a quote among the values' bytes an "&" may begin a reference that matters
// whatever follows it; without, only "&#" does.
TEST(PlaceFilterTest, EveryFormFindsThePlacesOfThePlainOneNearReservedBytes) {
  ExpectEveryFormFindsThePlacesOfThePlainOne({spelled::kReservedAlphabet}, 5);
}

}  // namespace door_rules
}  // namespace
}  // namespace vellora::secrets
