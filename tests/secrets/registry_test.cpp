#include "secrets/secrets.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <algorithm>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "base/files.h"
#include "base/unicode.h"
#include "secrets/spelled_text.h"
#include "support/env_guard.h"
#include "support/golden.h"

namespace vellora::secrets {
namespace {

using spelled::Filtered;
using spelled::Letter;
using spelled::Spellings;

// Registers the given values afresh and forgets them at the end of the test.
class Registered {
 public:
  explicit Registered(std::initializer_list<std::string_view> values) {
    Forget();
    for (std::string_view v : values) Register(v, Kind::kIssued);
  }
  ~Registered() { Forget(); }
};

bool LetterOrDigit(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// The plain reading of the server-text rule over letters ("+" and a blank are one letter). A word
// goes on across the place before a letter when the letters on both sides belong to it (letters,
// digits, and a "." between two digits). Leftmost first, from each place the farthest end of a run
// of values, each glued to the one before, that cuts no word at either end, and every such run that
// begins inside it and ends beyond goes with it; the span goes with all its spelling.
std::string Reference(const std::vector<Letter>& text, const std::vector<std::string>& values) {
  auto fold = [](char c) { return c == '+' ? ' ' : static_cast<unsigned char>(c); };
  auto letter = [&](size_t k) { return k < text.size() ? fold(text[k].byte) : -1; };
  auto digit = [](int c) { return c >= '0' && c <= '9'; };
  auto in_word = [&](size_t k) {
    const int c = letter(k);
    return (c >= 0 && LetterOrDigit(static_cast<char>(c))) || (c == '.' && k > 0 && digit(letter(k - 1)) && digit(letter(k + 1)));
  };
  auto glued = [&](size_t at) { return at > 0 && at < text.size() && in_word(at - 1) && in_word(at); };
  auto occurs = [&](size_t i, const std::string& v) {
    if (i + v.size() > text.size()) return false;
    for (size_t k = 0; k < v.size(); ++k) {
      if (fold(text[i + k].byte) != fold(v[k])) return false;
    }
    return true;
  };
  auto run_from = [&](size_t i) {
    size_t best = i;
    if (glued(i)) return best;
    std::vector<bool> reached(text.size() + 1, false);
    reached[i] = true;
    for (size_t p = i; p < text.size(); ++p) {
      if (!reached[p] || (p > i && !glued(p))) continue;
      for (const std::string& v : values) {
        if (!occurs(p, v)) continue;
        reached[p + v.size()] = true;
        if (!glued(p + v.size())) best = std::max(best, p + v.size());
      }
    }
    return best;
  };
  std::string out;
  for (size_t i = 0; i < text.size();) {
    size_t best = run_from(i);
    for (size_t q = i + 1; q < best; ++q) best = std::max(best, run_from(q));
    if (best > i) {
      out += kMarker;
      i = best;
    } else {
      out += text[i++].written;
    }
  }
  return out;
}

// A random text: whole values one time in `value_odds`, letters of the alphabet otherwise, each
// letter in a random spelling one time in `spelled_odds`, cut every 1 to `max_gap` bytes.
struct RandomText {
  size_t letters;
  unsigned value_odds;
  unsigned spelled_odds;
  unsigned max_gap;
};

// Registers `values` afresh and checks a random text through the filter and through
// RedactRegisteredSecrets against the plain reading.
bool MatchesReference(std::mt19937& rng, const std::vector<std::string>& values, std::string_view alphabet,
                      const RandomText& shape, int round) {
  Forget();
  for (const auto& v : values) Register(v, Kind::kIssued);
  const std::vector<Letter> letters =
      spelled::RandomLetters(rng, values, alphabet, {shape.letters, shape.value_odds, shape.spelled_odds});
  std::string text;
  for (const Letter& l : letters) text += l.written;
  std::vector<size_t> cuts;
  for (size_t at = rng() % shape.max_gap; at < text.size(); at += 1 + rng() % shape.max_gap) cuts.push_back(at);
  const std::string want = Reference(letters, values);
  EXPECT_EQ(Filtered(text, cuts), want) << "round " << round << " text " << text;
  EXPECT_EQ(ServerText(text), want) << "round " << round;
  return !::testing::Test::HasFailure();
}

TEST(SecretsTest, ValuesAreReplacedWhereTheyStandWhole) {
  struct Case {
    const char* name;
    std::vector<std::string> values;
    std::string text;
    std::string want;
  };
  const std::vector<std::string> token = {"AT-9f/Qz+Lm=Wx"};
  const std::vector<std::string> digits = {"123456"};
  const Case cases[] = {
      {"alone", {"tok-123456"}, "tok-123456", "<redacted>"},
      {"longest at one place", {"tok-123456", "tok-123456-long"}, "tok-123456-long!", "<redacted>!"},
      {"trimmed when registered", {"  padded-secret  "}, "a padded-secret b", "a <redacted> b"},
      {"below the floor stays", {"short"}, "short shorts", "short shorts"},
      {"a beginning at the end stays", {"tok-123456"}, "tok-123456 tok-12345", "<redacted> tok-12345"},
      {"twice", {"hunter22"}, "hunter22 hunter22", "<redacted> <redacted>"},
      {"empty", {"tok-123456"}, "", ""},
      // Whole values only: ids, numbers and words that merely hold a credential stay.
      {"inside an id and a number", digits, R"({"id":"1234567","count":1234567})",
       R"({"id":"1234567","count":1234567})"},
      {"number value", digits, R"({"id":"123456","count":123456})", R"({"id":"<redacted>","count":<redacted>})"},
      {"letter before", digits, "x123456", "x123456"},
      {"letter after", digits, "123456x", "123456x"},
      {"doubled is one run", {"hunter22"}, "hunter22hunter22 hunter22hunter22x", "<redacted> hunter22hunter22x"},
      {"punctuation around", digits, "(123456).", "(<redacted>)."},
      {"a letter spelled before", digits, "%41123456 \\u0041123456", "%41123456 \\u0041123456"},
      {"a letter spelled after", digits, "123456%41 123456\\u0061", "123456%41 123456\\u0061"},
      {"an escaped break before", digits, "\\n123456\\t", "\\n<redacted>\\t"},
      {"an escaped backslash then n", digits, "\\\\n123456", "\\\\n123456"},
      {"a value that begins with a sign", {"-tail-secret"}, "x-tail-secret", "x<redacted>"},
      {"a value that ends with a sign", {"secret-end="}, "secret-end=x", "<redacted>x"},
      // Every spelling a server's writer may choose, the whole run replaced.
      {"literal", token, R"({"echo":"AT-9f/Qz+Lm=Wx"})", R"({"echo":"<redacted>"})"},
      {"escaped slash", token, R"({"echo":"AT-9f\/Qz+Lm=Wx"})", R"({"echo":"<redacted>"})"},
      {"unicode escape, lower", token, R"({"echo":"AT-9f/Qz+Lm\u003dWx"})", R"({"echo":"<redacted>"})"},
      {"unicode escape, upper", token, R"({"echo":"AT-9f/Qz\u002BLm\u003DWx"})", R"({"echo":"<redacted>"})"},
      {"percent, lower", token, "q=AT-9f%2fQz%2bLm%3dWx&x=1", "q=<redacted>&x=1"},
      {"percent, upper", token, "q=AT-9f%2FQz%2BLm%3DWx&x=1", "q=<redacted>&x=1"},
      {"first letters escaped", token, R"("\u0041T-9f/Qz+Lm=Wx" "A%54-9f/Qz+Lm=Wx")",
       R"("<redacted>" "<redacted>")"},
      {"a blank as plus", {"pass word-1"}, "q=pass+word-1&x", "q=<redacted>&x"},
      {"every letter escaped", digits, R"("\u0031\u0032\u0033\u0034\u0035\u0036")", R"("<redacted>")"},
      {"surrogate pair", {"pw-\xF0\x9F\x98\x80-secret"}, R"("pw-\ud83d\uDE00-secret")", R"("<redacted>")"},
      {"a value holding an escape, as written", {R"(p%41ss\nword)"}, R"(p%41ss\nword)", "<redacted>"},
      {"a value holding an escape, escaped", {R"(p%41ss\nword)"}, R"("p%41ss\\nword")", R"("<redacted>")"},
      {"an escape cut off at the end", digits, "123456%4", "<redacted>%4"},
  };
  for (const Case& c : cases) {
    Forget();
    for (const auto& v : c.values) Register(v, Kind::kIssued);
    EXPECT_EQ(ServerText(c.text), c.want) << c.name;
    // However the text is cut, the outcome is the same.
    for (size_t cut = 0; cut <= c.text.size(); ++cut)
      EXPECT_EQ(Filtered(c.text, {cut}), c.want) << c.name << " cut " << cut;
    for (size_t cut = 1; cut + 1 < c.text.size(); ++cut)
      EXPECT_EQ(Filtered(c.text, {cut, cut + 1}), c.want) << c.name << " cuts " << cut << "," << cut + 1;
  }
  Forget();
}

TEST(SecretsTest, NothingRegisteredPassesEveryPieceAsItIs) {
  Registered none{};
  std::vector<std::string> pieces;
  ServerTextFilter filter([&](std::string_view piece) { pieces.emplace_back(piece); });
  filter.Write("abc");
  filter.Write("def");
  filter.Finish();
  EXPECT_EQ(pieces, (std::vector<std::string>{"abc", "def"}));
}

TEST(SecretsTest, AValueLearnedMidStreamCountsFromTheNextWrite) {
  Registered none{};
  std::string out;
  ServerTextFilter filter([&](std::string_view piece) { out.append(piece); });
  filter.Write("before secret-value ");
  Register("secret-value", Kind::kIssued);
  filter.Write("after secret-value");
  filter.Finish();
  EXPECT_EQ(out, "before secret-value after <redacted>");
  Forget();
}

// A value written over and over, as one long run, streamed in small pieces: the run is held back
// until it ends (it counts only if it ends whole), and the stream reads as the whole text does.
TEST(SecretsTest, ARunOfOneValueStreamedReadsAsTheWholeText) {
  Registered issued({"run-value-7Q"});
  std::string run;
  while (run.size() < (256u << 10)) run += "run-value-7Q";
  for (const std::string& text : {"[" + run + "] after", "[" + run + "x] after"}) {
    std::string out;
    ServerTextFilter filter([&](std::string_view piece) { out.append(piece); });
    for (size_t at = 0; at < text.size(); at += 1000) filter.Write(std::string_view(text).substr(at, 1000));
    filter.Finish();
    EXPECT_EQ(out, ServerText(text));
  }
  EXPECT_EQ(ServerText("[" + run + "] after"), "[<redacted>] after");
}

// `text` through a ServerTextFilter cut at every place, at every two neighbouring places and into
// single bytes, and through RedactRegisteredSecrets: each gives `want`.
void ExpectAtEveryCut(std::string_view text, std::string_view want, std::string_view name) {
  EXPECT_EQ(ServerText(std::string(text)), want) << name;
  for (size_t cut = 0; cut <= text.size(); ++cut) EXPECT_EQ(Filtered(text, {cut}), want) << name << " cut " << cut;
  for (size_t cut = 1; cut + 1 < text.size(); ++cut)
    EXPECT_EQ(Filtered(text, {cut, cut + 1}), want) << name << " cuts " << cut << "," << cut + 1;
  std::vector<size_t> every;
  for (size_t cut = 1; cut < text.size(); ++cut) every.push_back(cut);
  EXPECT_EQ(Filtered(text, every), want) << name << " byte by byte";
}

// A value's letters written as HTML character references: every letter in each form, the forms
// (and the value's own letters, JSON escapes and percent-encoding) mixed letter by letter, in both
// doors and through the stream cut anywhere. Then near misses, which spell no letter: in place of
// one of the value's letters the value is not there, and around it they stay as written.
TEST(SecretsTest, CharacterReferencesSpellAValue) {
  struct Value {
    std::string value;
    Kind kind;
  };
  const Value values[] = {
      {"Pw&<Lynx'42\">x", Kind::kChosen},  // no word: the server-text door hides it too
      {"AcTok-Kestrel-5531", Kind::kIssued},
      {"Schl\u00fcssel-\U0001F600-9", Kind::kChosen},
  };
  const std::string_view near_misses[] = {"&#;", "&#xZZ;", "&#0;", "&", "&amp", "&#x110000;", "&#0000000065;"};
  for (const Value& v : values) {
    Forget();
    Register(v.value, v.kind);
    std::vector<std::string> letters;
    std::vector<std::vector<std::string>> forms;  // each letter's reference forms
    size_t widest = 0;
    for (size_t i = 0; i < v.value.size();) {
      const base::DecodedRune d = base::DecodeRune(std::string_view(v.value).substr(i));
      letters.push_back(v.value.substr(i, d.size));
      forms.push_back(spelled::References(d.rune));
      widest = std::max(widest, forms.back().size());
      i += d.size;
    }
    auto spelt = [&](const std::function<std::string(size_t)>& letter) {
      std::string text;
      for (size_t k = 0; k < letters.size(); ++k) text += letter(k);
      return text;
    };
    std::vector<std::pair<std::string, std::string>> texts;  // name, the value spelt
    for (size_t f = 0; f < widest; ++f) {
      texts.emplace_back(fmt::format("form {}", f),
                         spelt([&](size_t k) { return f < forms[k].size() ? forms[k][f] : letters[k]; }));
    }
    for (size_t shift = 0; shift <= widest + 2; ++shift) {
      texts.emplace_back(fmt::format("mixed {}", shift), spelt([&](size_t k) {
                           std::vector<std::string> options = forms[k];
                           options.push_back(letters[k]);
                           if (letters[k].size() == 1) {
                             for (const std::string& other : Spellings(letters[k][0])) options.push_back(other);
                           }
                           return options[(k * 3 + shift) % options.size()];
                         }));
    }
    for (const auto& [name, text] : texts) {
      const std::string label = v.value + ", " + name + ": " + text;
      ExpectAtEveryCut("<td>" + text + "</td>", "<td><redacted></td>", label);
      EXPECT_EQ(Message("<td>" + text + "</td>"), "<td><redacted></td>") << label;
      // A letter spelled just before or after it makes one word with it: the server-text door
      // leaves it, messages hide it all the same.
      ExpectAtEveryCut("&#120;" + text, "&#120;" + text, label + " after a letter");
      ExpectAtEveryCut(text + "&#x41;", text + "&#x41;", label + " before a letter");
      EXPECT_EQ(Message("&#120;" + text + "&#x41;"), "&#120;<redacted>&#x41;") << label;
    }
    const std::string decimal = texts[0].second;
    for (std::string_view miss : near_misses) {
      const std::string label = v.value + ", near miss " + std::string(miss);
      ExpectAtEveryCut(decimal + std::string(miss), "<redacted>" + std::string(miss), label + " after it");
      EXPECT_EQ(Message(decimal + std::string(miss)), "<redacted>" + std::string(miss)) << label;
      for (size_t k = 0; k < letters.size(); k += 3) {
        const std::string broken =
            spelt([&](size_t j) { return j == k ? std::string(miss) : forms[j][j % forms[j].size()]; });
        ExpectAtEveryCut(broken, broken, label + fmt::format(" for letter {}", k));
        EXPECT_EQ(Message(broken), broken) << label << " for letter " << k;
      }
    }
    for (std::string_view miss : {"&#0;", "&#;", "&", "&#xZZ;"}) {
      ExpectAtEveryCut(std::string(miss) + decimal, std::string(miss) + "<redacted>",
                       v.value + ", near miss before it " + std::string(miss));
    }
  }
  // As a page's writers spell it: every reserved byte, or "&", "<" and ">" only.
  Forget();
  Register("Pw&<Tern>'42\"x", Kind::kChosen);
  for (const char* page : {"<p>Pw&amp;&lt;Tern&gt;&#39;42&quot;x</p>", "<p>Pw&amp;&lt;Tern&gt;&#x27;42&quot;x</p>",
                           "<p>Pw&amp;&lt;Tern&gt;'42\"x</p>", "<p>Pw&#38;&#60;Tern&#X3e;&#X27;42&#34;x</p>"}) {
    ExpectAtEveryCut(page, "<p><redacted></p>", page);
  }
  // A query's "&" begins no reference, and a value beside one stands whole.
  Forget();
  Register("AcTok-Kestrel-5531", Kind::kIssued);
  ExpectAtEveryCut("GET /x?a=1&token=&#65;cTok-Kestrel-5531&b=2&amp&c=AcTok-Kestrel-5531&",
                   "GET /x?a=1&token=<redacted>&b=2&amp&c=<redacted>&", "a query");
  Forget();
}


// A record's member may hold JSON text, which the answer holds as JSON text again, each level
// doubling the backslashes of an escape. A value spelt at any level is hidden, and every byte
// around it stays as the writers wrote it, in both doors.
TEST(SecretsTest, ValuesInJsonTextHeldInJsonText) {
  const std::string value = "AT-9f/Qz+Lm=Wx";
  Registered registered{value};
  std::string every_letter;
  for (const char c : value) every_letter += fmt::format("\\u{:04x}", static_cast<unsigned>(c));
  const std::vector<std::string> spellings = {value, every_letter, "AT-9f\\/Qz+Lm\\u003dWx", "AT-9f%2FQz%2BLm%3DWx"};
  // The innermost text around the value: a script line with escapes and a letter beyond ASCII.
  auto line = [](std::string_view middle) {
    return "const t = \"" + std::string(middle) + "\"; // caf\xC3\xA9 \\/ C:\\\\dir\tend";
  };
  for (const std::string& spelt : spellings) {
    for (int levels = 0; levels <= 4; ++levels) {
      for (const bool ascii : {false, true}) {
        // Each level a record whose sibling member holds a backslash, written by a JSON writer
        // that escapes every letter beyond ASCII or none.
        auto held = [&](std::string text) {
          for (int l = 0; l < levels; ++l) text = nlohmann::json({{"path", "C:\\v\xC3\xA9"}, {"note", text}}).dump(-1, ' ', ascii);
          return text;
        };
        const std::string text = held(line(spelt));
        const std::string want = held(line(kMarker));
        EXPECT_EQ(ServerText(text), want) << spelt << " at level " << levels;
        EXPECT_EQ(Message(text), want) << spelt << " at level " << levels;
      }
    }
  }
  // An address carried in an address's query, percent-encoded once more at each level, its
  // unreserved bytes as they are or every byte encoded.
  auto encoded = [](std::string_view text, int levels, bool every_byte) {
    std::string out(text);
    for (int l = 0; l < levels; ++l) {
      std::string next;
      for (const char c : out) {
        const bool plain = !every_byte && (LetterOrDigit(c) || c == '-' || c == '.' || c == '_' || c == '~');
        next += plain ? std::string(1, c) : fmt::format("%{:02X}", static_cast<unsigned char>(c));
      }
      out = std::move(next);
    }
    return out;
  };
  for (int levels = 1; levels <= 4; ++levels) {
    for (const bool every_byte : {false, true}) {
      const std::string head = "GET /cb?next=" + encoded("https://h/x?t=", levels, every_byte);
      const std::string tail = encoded("&u=caf\xC3\xA9 end", levels, every_byte) + " HTTP/1.1";
      const std::string text = head + encoded(value, levels, every_byte) + tail;
      EXPECT_EQ(ServerText(text), head + std::string(kMarker) + tail) << text;
      EXPECT_EQ(Message(text), head + std::string(kMarker) + tail) << text;
    }
  }
  // A page's text spelling the value with character references, decimal, hexadecimal or named,
  // as a page or inside an answer's JSON text ("&" itself escaped or not).
  auto referenced = [&](std::string_view text, int form) {
    std::string out;
    for (const char c : text) {
      const auto byte = static_cast<unsigned char>(c);
      if (form == 0) out += fmt::format("&#{};", byte);
      if (form == 1) out += fmt::format("&#x{:X};", byte);
      if (form == 2) out += c == '/' ? std::string("&#47;") : c == '=' ? std::string("&#x3d;") : std::string(1, c);
    }
    return out;
  };
  for (int form = 0; form < 3; ++form) {
    const std::string head = "<tr><td class=\"k\">token</td><td>caf&eacute; &amp; ";
    const std::string tail = "</td></tr>\n";
    const std::string page = head + referenced(value, form) + tail;
    const std::string want = head + std::string(kMarker) + tail;
    EXPECT_EQ(ServerText(page), want) << page;
    auto as_json = [](const std::string& text, bool escape_amp) {
      std::string dumped = nlohmann::json({{"html", text}}).dump();
      for (size_t at = 0; escape_amp && (at = dumped.find('&', at)) != std::string::npos;) dumped.replace(at, 1, "\\u0026");
      return dumped;
    };
    for (const bool escape_amp : {false, true}) {
      EXPECT_EQ(ServerText(as_json(page, escape_amp)), as_json(want, escape_amp)) << as_json(page, escape_amp);
    }
  }
  // Held texts that hold no value stay as they are, without a copy's changes: broken escapes, a
  // quote left open at a line's end, a "%25" that spells nothing more, references that are none.
  for (const char* text : {R"({"a":"\\u12","b":"\\\\x \\ud800"} "open \\ line)", "\"\\\\\n\\\\\" \"\\\\\\\"\"",
                           "100%25 %25zz %2525 %25", "a%2541%2 \"%25\\\\u00\"",
                           "&#65 &#x110000; &#0; &#xD800; &#; &amp &#65;&#66;&#67;"}) {
    EXPECT_EQ(ServerText(std::string(text)), text);
  }
}
// Random texts full of near misses, every letter in a random spelling, cut at random places,
// against the plain reading.
TEST(SecretsTest, MatchesThePlainReadingOnRandomTexts) {
  std::mt19937 rng(20261216);
  const std::string alphabet = "ab1-/ ";
  for (int round = 0; round < 400; ++round) {
    std::vector<std::string> values;
    const int count = 1 + static_cast<int>(rng() % 4);
    for (int i = 0; i < count; ++i) {
      std::string v;
      const size_t length = kShortest + rng() % 6;
      // Registered values are trimmed: no blank at either end.
      for (size_t j = 0; j < length; ++j) v.push_back(alphabet[rng() % (j == 0 || j + 1 == length ? 5 : 6)]);
      values.push_back(v);
    }
    ASSERT_TRUE(MatchesReference(rng, values, alphabet, {400, 3, 3, 20}, round));
  }
  Forget();
}

// Long texts, where the quick tests that skip places run many places at a time, with value sets
// that take each of their forms (a group for each beginning, two rare bytes of each value, the
// hashed beginnings of many), against the plain reading; PlaceFilterTest holds the narrower
// vector levels' forms to the widest on this alphabet.
TEST(SecretsTest, EveryQuickTestFindsWhatThePlainReadingFinds) {
  std::mt19937 rng(161226);
  const std::string alphabet(spelled::kRegistryAlphabet);
  auto random_values = [&](size_t count) {
    std::vector<std::string> values;
    while (values.size() < count) {
      std::string v;
      const size_t length = kShortest + rng() % 6;
      for (size_t j = 0; j < length; ++j)
        v.push_back(alphabet[rng() % (j == 0 || j + 1 == length ? alphabet.size() - 1 : alphabet.size())]);
      values.push_back(v);
    }
    return values;
  };
  for (size_t count : {1, 3, 8, 30}) {
    for (int round = 0; round < 6; ++round) {
      const auto values = random_values(count);
      ASSERT_TRUE(MatchesReference(rng, values, alphabet, {1500, 25, 3, 400}, round)) << count << " values";
      ASSERT_TRUE(MatchesReference(rng, values, alphabet, {3000, 60, 50, 700}, round)) << count << " values";
    }
  }
  // Blanks among the first bytes, written as "+".
  Forget();
  Register("J   Qx-1", Kind::kIssued);
  const std::string filler(100, '.');
  EXPECT_EQ(ServerText(filler + "J+++Qx-1 J + Qx-1 J+  Qx-1" + filler),
            filler + "<redacted> <redacted> <redacted>" + filler);
  Forget();
  Register("5i/=TTYw", Kind::kIssued);
  Register("i%2xyzw", Kind::kIssued);
  EXPECT_EQ(ServerText(filler + R"("5i%2f%3dTTYw" i%2xyzw)" + filler),
            filler + R"("<redacted>" <redacted>)" + filler);
  Forget();
}

// As many values as a large answer could hold find what a few find.
TEST(SecretsTest, ManyValuesFindWhatFewFind) {
  Forget();
  std::mt19937 rng(7);
  for (int i = 0; i < 20000; ++i) Register(fmt::format("noise-{:08x}-{}", rng(), i), Kind::kIssued);
  Register("AT-9f/Qz+Lm=Wx", Kind::kIssued);
  const std::string text = R"({"a":"AT-9f\/Qz+Lm\u003dWx","b":"noise-0000-1","c":"xAT-9f/Qz+Lm=Wx"})";
  const std::string want = R"({"a":"<redacted>","b":"noise-0000-1","c":"xAT-9f/Qz+Lm=Wx"})";
  for (size_t cut = 0; cut <= text.size(); ++cut) EXPECT_EQ(Filtered(text, {cut}), want) << "cut " << cut;
  Forget();
}

// Values that are beginnings, ends and middles of one another, and values that overlap in the
// text: the leftmost is replaced (the longest at one place), with what overlaps it when that
// stands whole too.
TEST(SecretsTest, ValuesInsideAndAcrossOneAnother) {
  struct Case {
    const char* name;
    std::vector<std::string> values;
    std::string text;
    std::string want;
  };
  const std::vector<std::string> prefixes = {"secret-1", "secret-12", "secret-123"};
  std::string escapes;  // a long run of escaped letters
  for (int k = 0; k < 20; ++k) escapes += "\\u0041";
  const Case cases[] = {
      {"beginnings of one another", prefixes, "secret-12 secret-123 secret-1234 secret-1.",
       "<redacted> <redacted> secret-1234 <redacted>."},
      {"end of another", {"token-abcdef", "abcdef"}, "token-abcdef abcdef -abcdef",
       "<redacted> <redacted> -<redacted>"},
      {"overlapping, one span", {"alpha-beta", "beta-gamma"}, "alpha-beta-gamma", "<redacted>"},
      {"overlapping, the longest at one place and what overlaps it",
       {"alpha-beta", "beta-gamma-delta", "alpha-beta-gamma"}, "alpha-beta-gamma-delta", "<redacted>"},
      {"overlapping, the second not whole", {"alpha-beta", "beta-gamma"}, "alpha-beta-gammax", "<redacted>-gammax"},
      {"inside a longer one that fails at its last letter", {"abc-def-ghi-jkl", "def-ghi"}, "abc-def-ghi-jkX",
       "abc-<redacted>-jkX"},
      {"two apart inside a longer one that fails", {"first-part", "second-part", "first-part second-part more"},
       "first-part second-part less", "<redacted> <redacted> less"},
      {"the longer one whole", {"first-part", "second-part", "first-part second-part more"},
       "(first-part second-part more)", "(<redacted>)"},
      {"longer one not whole, the shorter is", {"secret-1", "secret-12"}, "secret-12x secret-1-", "secret-12x <redacted>-"},
      {"repeated letters", {"aaaaaa", "aaaaaaa-b"}, "aaaaaaa-b aaaaaa aaaaaaa", "<redacted> <redacted> aaaaaaa"},
      {"one after another", {"key-one-1", "key-two-2"}, "key-one-1key-two-2 key-one-1,key-two-2",
       "<redacted> <redacted>,<redacted>"},
      {"spelled, inside another", {"abc-def-ghi-jkl", "def/ghi"}, R"("abc-def\/ghi-jkX" "def%2Fghi")",
       R"("abc-<redacted>-jkX" "<redacted>")"},
      // A value written as it is, whose first bytes an escape before it would read otherwise.
      {"after a percent sign", {"2fabcdef"}, "a=%2fabcdef&b=%2Fabcdef", "a=%<redacted>&b=%2Fabcdef"},
      {"after a backslash", {"bad-secret", "u0041-token"}, R"("\bad-secret" "\u0041-token")",
       R"("\<redacted>" "\<redacted>")"},
      {"after a percent sign, a digit", {"41-secret"}, "%41-secret", "%<redacted>"},
      {"inside an escape, a letter spelled after", {"2fab12"}, "%2fab12%41 %2fab12", "%2fab12%41 %<redacted>"},
      {"inside an escape, after a digit", {"1-secret"}, "%41-secret", "%41-secret"},
      {"a value that begins with an escape's second byte", {"/path-secret"}, R"("\/path-secret")", R"("<redacted>")"},
      // The quick tests let "i%2" through (another value begins so), one byte after the start of
      // a value they cannot see for its escapes.
      {"escapes after a place let through", {"5i/=TTYw", "i%2xyzw"}, R"("5i%2f%3dTTYw" i%2xyzw)",
       R"("<redacted>" <redacted>)"},
      {"after a long run of escapes", {"123456", "bad-secret"}, escapes + " 123456 " + escapes + "\\bad-secret",
       escapes + " <redacted> " + escapes + "\\<redacted>"},
  };
  for (const Case& c : cases) {
    Forget();
    for (const auto& v : c.values) Register(v, Kind::kIssued);
    ExpectAtEveryCut(c.text, c.want, c.name);
  }
  Forget();
}

// Many values over a few letters, so that most are beginnings, ends or middles of others, against
// the plain reading.
TEST(SecretsTest, ManyOverlappingValuesMatchThePlainReading) {
  std::mt19937 rng(16122026);
  const std::string alphabet = "ab1-";
  for (int round = 0; round < 60; ++round) {
    std::vector<std::string> values;
    for (int i = 0; i < 40; ++i) {
      std::string v;
      const size_t length = kShortest + rng() % 4;
      for (size_t j = 0; j < length; ++j) v.push_back(alphabet[rng() % alphabet.size()]);
      values.push_back(v);
    }
    ASSERT_TRUE(MatchesReference(rng, values, " ab1-/", {300, 2, 4, 9}, round));
  }
  Forget();
}

// What each door makes of `text`: a credential of the server door is gone from both, one of the
// message door only from messages, and other text stays in both.
struct Doors {
  std::vector<std::string> server;
  std::vector<std::string> message;
  std::vector<std::string> kept;
};

void ExpectDoors(const Doors& d, const std::string& name) {
  for (const auto& f : d.server) {
    EXPECT_EQ(ServerText(f), kMarker) << name << ": " << f;
    EXPECT_EQ(Message(f), kMarker) << name << ": " << f;
  }
  for (const auto& f : d.message) {
    EXPECT_EQ(ServerText(f), f) << name << ": " << f;
    EXPECT_EQ(Message(f), kMarker) << name << ": " << f;
  }
  for (const auto& k : d.kept) {
    EXPECT_EQ(ServerText(k), k) << name << ": " << k;
    EXPECT_EQ(Message(k), k) << name << ": " << k;
  }
}

// The password of an address is chosen, its Basic authorization issued, its user no secret.
TEST(SecretsTest, AddressCredentials) {
  struct Case {
    const char* name;
    std::string text;
    Doors doors;
  };
  const Case cases[] = {
      {"user and password",
       "http://admin:hunter2-pw@host:8080/x",
       {{"hunter2-pw", "YWRtaW46aHVudGVyMi1wdw=="}, {}, {"admin", "host:8080"}}},
      {"a password that may be a word", "http://admin:hunter2@host/x", {{}, {"hunter2"}, {"admin"}}},
      {"long user name alone", "https://svc-account@host/x", {{}, {}, {"svc-account", "host"}}},
      {"percent-encoded password", "ftp://u:p%40ssw0rd@h/", {{"p%40ssw0rd", "p@ssw0rd"}, {}, {}}},
      {"inside a sentence", "see \"http://robot:s3cr3t-pw@h\" now", {{"s3cr3t-pw"}, {}, {"robot", "see"}}},
      {"an @ in the path is no user", "http://host/a@b-c-d-e", {{}, {}, {"b-c-d-e"}}},
      {"no scheme", "admin:hunter2@host", {{}, {}, {"hunter2"}}},
      // A parser would end the authority at the first "/", "?" or "#"; the password runs on.
      {"unencoded slash, question mark and hash", "http://bob:Bu/77pass-x@127.0.0.1:1 ftp://amy:a?b#c-99@h",
       {{"Bu/77pass-x", "a?b#c-99"}, {}, {"bob", "amy", "127.0.0.1:1"}}},
  };
  for (const Case& c : cases) {
    Forget();
    RegisterAddressCredentials(c.text);
    ExpectDoors(c.doors, c.name);
  }
  Forget();
}

TEST(SecretsTest, SecretNamedValuesAtAnyDepth) {
  Forget();
  const nlohmann::json config = nlohmann::json::parse(R"({
    "use": "dev",
    "dev": {"accessToken": "at-000001", "secretKey": 12345678, "username": "someone-long",
            "auth": {"password": "pw-000002"}, "pluginToken": {"value": "pt-000003", "list": ["pt-000004"]},
            "metadataService": {"url": "http://robot:mds-pass-5@127.0.0.1:8087"},
            "placeholder": {"password": "VELLORA_PASSWORD"}}})");
  RegisterIn(config);
  for (std::string_view secret :
       {"at-000001", "12345678", "pw-000002", "pt-000003", "pt-000004", "mds-pass-5"})
    EXPECT_EQ(ServerText(std::string(secret)), kMarker) << secret;
  for (std::string_view plain : {"someone-long", "VELLORA_PASSWORD", "127.0.0.1:8087"})
    EXPECT_EQ(ServerText(std::string(plain)), plain) << plain;
  Forget();
}

TEST(SecretsTest, NamesThatHoldCredentials) {
  struct Case {
    const char* name;
    bool credential;
  };
  const Case cases[] = {
      {"accessToken", true},  {"password", true},     {"binding", true},       {"privateKey", true},
      {"signingKey", true},   {"signing_key", true},  {"VELLORA_API_KEY", true}, {"appKey", true},
      {"key", false},         {"objectKey", false},   {"primaryKey", false},   {"foreign_key", false},
      {"sortKey", false},     {"requiredShapeKey", false}, {"publicKey", false}, {"keyColumn", false},
      {"username", false},    {"orgId", false},
      // Dotted names fold as the message patterns fold them.
      {"public.key", false},  {"signing.key", true},
      // Keys and key headers of every kind.
      {"X-Api-Key", true},    {"x-functions-key", true}, {"Ocp-Apim-Subscription-Key", true},
      {"masterKey", true},    {"clientKey", true},    {"encryptionKey", true}, {"hmacKey", true},
      {"privateKeyPem", true}, {"tokenType", true},   {"Author", false},      {"keyColumn", false},
      // A name read by its words: a password's word at its end, a kind of key that is a credential.
      {"DB_PASS", true},      {"RABBITMQ_DEFAULT_PASS", true}, {"MYSQL_PWD", true}, {"smtp_pass", true},
      {"dbPass", true},       {"tlsKey", true},       {"developerKey", true},  {"licenseKey", true},
      {"devKey", true},       {"sslKeyPem", true},    {"mail.pass", true},     {"SSH-KEY", true},
      {"bypass", false},      {"compass", false},     {"passport", false},     {"proxy_pass", false},
      {"first_pass", false},  {"passThrough", false}, {"accessKeyId", false},  {"tlsKeyFile", false},
      {"keyPass", true},      {"pwdLastSet", false},  {"DB_PASS_HINT", false}, {"Signature", true},
  };
  for (const Case& c : cases) EXPECT_EQ(NamesCredential(c.name), c.credential) << c.name;
  Forget();
  RegisterIn(nlohmann::json::parse(
      R"({"privateKey":"pk-000001","objectKey":"account-object","signing":{"signingKey":"sg-000002"}})"));
  EXPECT_EQ(ServerText("pk-000001 sg-000002 account-object"), "<redacted> <redacted> account-object");
  Forget();
}

// docs/credentials.md lists the table of credential names word by word: the page and the table
// hold the same lines, in the same order.
TEST(SecretsTest, TheCredentialsPageListsTheTable) {
  const std::string page = base::ReadFile(test::SourcePath("docs/credentials.md"));
  constexpr std::string_view kOpen = "<!-- credential-name-table -->\n```\n", kClose = "```\n<!-- /credential-name-table -->";
  const size_t open = page.find(kOpen), close = page.find(kClose);
  ASSERT_NE(open, std::string::npos);
  ASSERT_NE(close, std::string::npos);
  std::vector<std::string> listed;
  const std::string block = page.substr(open + kOpen.size(), close - open - kOpen.size());
  for (size_t at = 0; at < block.size();) {
    const size_t end = block.find('\n', at);
    listed.push_back(block.substr(at, end - at));
    at = end + 1;
  }
  EXPECT_EQ(listed, TableLines());
}

// The passwords of the database address and of the proxies, and the cookies a server sets; no
// user name.
TEST(SecretsTest, AddressesVariablesAndCookies) {
  test::EnvGuard env{
      {"MDS_JDBC_URL", "jdbc:mysql://dbuser-01:dbpass-002@h:3306/mds?useSSL=false&user=quser-003&password=qp%40ss-04"},
      {"MDS_DB_PASSWORD", "123456"},
      {"MDS_DB_USERNAME", "metadata"},
      {"HTTPS_PROXY", "http://proxyuser:pass word-05@proxy:8080"},
      {"VELLORA_SIGNING_KEY", "signing-key-06"},
  };
  Forget();
  RegisterEnvironment();
  RegisterJdbcCredentials("jdbc:oracle:thin:orauser/orapass-07@h:1521:sid");
  RegisterJdbcCredentials("jdbc:sqlserver://h:1433;databaseName=mds;user=msuser;password=mspass-08");
  RegisterCookieValues("JSESSIONID=0123456789ABCDEF; Path=/; HttpOnly");
  ExpectDoors({{"dbpass-002", "qp@ss-04", "qp%40ss-04", "pass word-05", "signing-key-06", "orapass-07",
                "mspass-08", "0123456789ABCDEF"},
               {"123456"},
               {"dbuser-01", "quser-003", "metadata", "proxyuser", "orauser", "msuser", "useSSL", "false",
                "JSESSIONID", "databaseName"}},
              "environment");
  Forget();
}

// A password a person chose stays whole in server text when it may be a word or a number of the
// data; messages hide it all the same.
TEST(SecretsTest, ChosenPasswordsThatMayBeWordsStayInServerText) {
  // Words of any script: letters only make a word, whatever the script.
  for (const char* password : {"password", "success", "123456", "metadata", "vellora", "abcdefgh", "12345678",
                               "Schl\u00fcssel", "contrase\u00f1a", "\u00dcberweisung", "\u043f\u0430\u0440\u043e\u043b\u044c\u0441\u043b\u043e\u0432\u043e"}) {
    test::EnvGuard env{{"MDS_DB_PASSWORD", password}};
    Forget();
    RegisterEnvironment();
    ExpectDoors({{}, {password}, {}}, password);
  }
  // A letter and something that is not one: no word of any script.
  for (const char* password : {"Zq8-x1-pw", "\u043f\u0430\u0440\u043e\u043b\u044c-2024", "Schl\u00fcssel1"}) {
    test::EnvGuard env{{"MDS_DB_PASSWORD", password}};
    Forget();
    RegisterEnvironment();
    ExpectDoors({{password}, {}, {}}, password);
  }
  Forget();
}

}  // namespace
}  // namespace vellora::secrets
