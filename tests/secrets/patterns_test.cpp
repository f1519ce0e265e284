#include "secrets/patterns.h"

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <re2/re2.h>

#include <algorithm>
#include <cctype>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "secrets/secrets.h"
#include "support/vector_levels.h"

namespace vellora::secrets {
namespace {

// Server text with a credential in one form each: what the message shows, and the credential
// that must be gone from it.
TEST(MessageDoorTest, EveryFormOfACredentialIsReplaced) {
  struct Case {
    const char* name;
    std::string in;
    std::string want;
  };
  const std::string long_value(200000, 'Q');
  const Case cases[] = {
      {"query form of a token", "rejected token=XYZ-LONG-TOKEN-1 at gate",
       "rejected token=<redacted> at gate"},
      {"several query pairs", "accessToken=AT-1 password=PW-2&x=1",
       "accessToken=<redacted> password=<redacted>&x=1"},
      {"a binding in a query", "login refused: binding=BND-SECRET-1&u=amy",
       "login refused: binding=<redacted>&u=amy"},
      {"a binding as a JSON member", R"({"binding":"BND-SECRET-1","user":"amy"})",
       R"({"binding":"<redacted>","user":"amy"})"},
      {"a binding after a colon", "binding: BND-SECRET-1", "binding: <redacted>"},
      {"a secret key in a query", "secretKey=SK-1&privateKey=PK-2",
       "secretKey=<redacted>&privateKey=<redacted>"},
      {"members whose names end in key", R"({"privateKey":"PK-1","signingKey":"SG-2","primaryKey":"id"})",
       R"({"privateKey":"<redacted>","signingKey":"<redacted>","primaryKey":"id"})"},
      {"a key member holding a number", R"({"signing_key": 12345678})", R"({"signing_key": <redacted>})"},
      {"password and refresh token members", R"({"password":"PW-1","refreshToken":"RT-2","name":"n"})",
       R"({"password":"<redacted>","refreshToken":"<redacted>","name":"n"})"},
      {"a member with a long value", R"({"token":")" + long_value + R"(","id":"1"})",
       R"({"token":"<redacted>","id":"1"})"},
      {"an Authorization line", "GET /x\nAuthorization: Bearer BEARER-1\nHost: h",
       "GET /x\nAuthorization: <redacted>\nHost: h"},
      {"Cookie and Set-Cookie lines", "Cookie: JSESSIONID=C-1\nSet-Cookie: sid=C-2; Path=/\nok",
       "Cookie: <redacted>\nSet-Cookie: <redacted>\nok"},
      {"name: value forms", "password: PW-1, token: TK-2", "password: <redacted>, token: <redacted>"},
      {"header lines inside an echoed JSON text", R"({"msg":"x\nCookie: sid=C-1\nAuthorization: Basic QQ"})",
       R"({"msg":"x\nCookie: <redacted>\nAuthorization: <redacted>"})"},
      {"pairs of a JSON text echoed inside another",
       R"({"msg":"{\"password\":\"P-1\",\"signingKey\":9,\"id\":\"7\"}"})",
       R"({"msg":"{\"password\":\"<redacted>\",\"signingKey\":<redacted>,\"id\":\"7\"}"})"},
      {"a word that merely ends in a secret name", "mytoken: visible, Xbearer visible",
       "mytoken: visible, Xbearer visible"},
      // A server's writer spells the value its own way: the whole spelled run goes.
      {"a named token with JSON escapes", R"({"m":"AccessToken: AT-9f\/Qz+Lm=Wx; accessToken=AT-9f/Qz+Lm\u003dWx&x=1"})",
       R"({"m":"AccessToken: <redacted>; accessToken=<redacted>&x=1"})"},
      {"a bearer token percent-encoded", "Authorization: Bearer AT-9f%2fQz%2bLm%3dWx\nbearer AT-9f%2FQz",
       "Authorization: <redacted>\nbearer <redacted>"},
      {"a cookie with an escaped slash inside a JSON text", R"({"h":"Cookie: sid=a\/b","n":1})",
       R"({"h":"Cookie: <redacted>","n":1})"},
      {"an escaped quote still ends the value", R"(accessToken=AB\u0022, x)", R"(accessToken=<redacted>\u0022, x)"},
  };
  for (const Case& c : cases) EXPECT_EQ(Message(c.in), c.want) << c.name;
}

TEST(MessageDoorTest, OtherTextStaysAndControlsAreShownEscaped) {
  const std::vector<std::string> plain = {"", "unknown error", "monkey business with keys and a keyboard",
                                          R"({"key":"k1","sortKey":"s","objectKey":"o"})",
                                          "Author: amy\tline\nnext"};
  for (const std::string& text : plain) EXPECT_EQ(Message(text), text) << text;
  EXPECT_EQ(Message("\x1b]0;owned\x07 token=T-1\r"), "\\x1b]0;owned\\a token=<redacted>\\r");
  EXPECT_EQ(Message("x\xc2\x9b"
                              "31m"),
            "x\\u009b31m");
  // A receipt's content keeps its own mark.
  EXPECT_EQ(Message("Authorization: Bearer B-1", "[REDACTED]"), "Authorization: [REDACTED]");
  // Passing a message twice changes nothing more.
  const std::string once = Message(
      "\x1b token=T-1 "
      R"({"password":"P"})");
  EXPECT_EQ(Message(once), once);
}

// Names and separators side by side, built from what the pattern set says it reads: every lead (a
// name and separator of a pattern whose value is read as far as its letters go) before every
// phrase that hides a value alone. The value after the last name is hidden, and every other byte
// stays; after an Authorization name a scheme word goes with the credential.
TEST(PatternSetLeadsTest, EveryLeadBeforeEveryPhraseHidesTheValueAlone) {
  struct Form {
    std::string lead;   // name and separator
    std::string close;  // the quote a quoted value ends with
    const PatternView* pattern;
  };
  auto words = [](std::string_view list) {
    std::vector<std::string> out;
    for (size_t from = 0; from < list.size();) {
      const size_t blank = std::min(list.find(' ', from), list.size());
      std::string word(list.substr(from, blank - from));
      std::replace(word.begin(), word.end(), '_', ' ');
      if (!word.empty()) out.push_back(std::move(word));
      from = blank + 1;
    }
    return out;
  };
  std::vector<Form> forms;
  for (const PatternView& p : Patterns()) {
    const std::vector<std::string> separators = words(p.separators);
    for (std::string_view name : words(p.names)) {
      for (const std::string& separator : separators) {
        // Names hold "_" of their own ("access_token"); only separators spell a blank so.
        std::string spelled(name);
        std::replace(spelled.begin(), spelled.end(), ' ', '_');
        const std::string close = p.keeps_close ? separator.substr(separator.size() - 1) : "";
        forms.push_back({spelled + separator, close, &p});
      }
    }
  }
  ASSERT_GT(forms.size(), 30u);
  const std::string value = "v9Q";
  // Both markers, one call a pair: a marker that the value letters of a later pattern cannot
  // read, and one they can (a configuration display's).
  const std::string markers[] = {std::string(kMarker), "[REDACTED]"};
  size_t pairs = 0;
  for (const Form& phrase : forms) {
    const std::string alone = phrase.lead + value + phrase.close;
    for (const std::string& marker : markers) {
      // The phrase alone hides its value.
      ASSERT_EQ(RedactPatterns(alone, marker), phrase.lead + marker + phrase.close) << alone;
    }
    const bool scheme_phrase = phrase.pattern->name == std::string_view("Bearer token");
    for (const Form& lead : forms) {
      if (!lead.pattern->open_value) continue;
      const std::string& marker = markers[pairs++ % 2];
      const std::string want = lead.pattern->schemes_in_value && scheme_phrase
                                   ? lead.lead + marker
                                   : lead.lead + phrase.lead + marker + phrase.close;
      EXPECT_EQ(RedactPatterns(lead.lead + alone, marker), want) << lead.lead + alone;
    }
  }
  EXPECT_GT(pairs, 900u);
}

// A value never begins with the marker: a text passed twice, or a pattern reading what an earlier
// one left, keeps the bytes after it.
TEST(PatternSetLeadsTest, TheMarkerIsNeverReadAsAValue) {
  struct Case {
    std::string in;
    std::string want;
  };
  const Case cases[] = {
      {R"([{"token": 42}])", R"([{"token": [REDACTED]}])"},
      {R"({"apiKey": 12345678})", R"({"apiKey": [REDACTED]})"},
      {"token: [REDACTED]}], password: p-1", "token: [REDACTED]}], password: [REDACTED]"},
      {"secret=[REDACTED]]&x=1", "secret=[REDACTED]]&x=1"},
  };
  for (const Case& c : cases) EXPECT_EQ(RedactPatterns(c.in, "[REDACTED]"), c.want) << c.in;
}

// Shapes where a short cut of the search once parted from the plain reading below.
TEST(PatternSetReadingTest, ShapesTheSearchOnceMissed) {
  struct Case {
    const char* name;
    std::string in;
    std::string want;
  };
  const Case cases[] = {
      // An escaped backslash is a letter of its own: the escape after it is one.
      {"a spelled name after an escaped backslash", R"(\\\u0073ecret: S-1)", R"(\\\u0073ecret: <redacted>)"},
      {"an escaped backslash before a u is no escape", R"(\\u0073ecret: S-1)", R"(\\u0073ecret: S-1)"},
      // The element's content is replaced first; its opening tag stays, and is read after that.
      {"a secret attribute of a secret element", R"(<apikey token="abc">s</apikey>)",
       R"(<apikey token="<redacted>"><redacted></apikey>)"},
      // A place refused for the letter before it is no match: the search goes on from the next place,
      // also in a text whose letters are read beyond ASCII (a long s).
      {"a name inside a refused one", "xtoken:token:S-1 pa\xC5\xBFs", "xtoken:token:<redacted> pa\xC5\xBFs"},
      {"a name spelled with a Kelvin sign", "to\xE2\x84\xAA" "en=T-1&x", "to\xE2\x84\xAA" "en=<redacted>&x"},
  };
  for (const Case& c : cases) EXPECT_EQ(RedactPatterns(c.in), c.want) << c.name;
}

// The patterns read the plain way: each pattern in list order over the text the earlier ones
// left, its names' escapes read as letters, every place tried from the left. It is slow (a search
// from every place a match is refused at) and holds none of the search's short cuts, so a
// disagreement is a fault of the short cuts.
class PlainReading {
 public:
  static std::string Redacted(std::string text) {
    static const std::vector<std::unique_ptr<RE2>> compiled = [] {
      std::vector<std::unique_ptr<RE2>> out;
      for (const PatternView& p : Patterns()) out.push_back(std::make_unique<RE2>(p.expression));
      return out;
    }();
    auto reading = Read(text);
    for (size_t i = 0; i < Patterns().size(); ++i) {
      std::string next = OnePattern(text, reading, Patterns()[i], *compiled[i]);
      if (next == text) continue;
      text = std::move(next);
      reading = Read(text);
    }
    return text;
  }

 private:
  // A hexadecimal digit's value, looked up among the digits as they are written, so that this
  // reading does not share the reader's own rule; -1 for any other byte.
  static int Hex(char c) {
    const size_t at = std::string_view("0123456789abcdef0123456789ABCDEF").find(c);
    return at == std::string_view::npos ? -1 : static_cast<int>(at % 16);
  }

  // `raw` with every escape ("\u00XX", "%XX") of a letter, digit or one of "_-.=:" read as that
  // byte, and where each read byte stands in `raw` (one more for the end).
  static std::pair<std::string, std::vector<size_t>> Read(std::string_view raw) {
    std::string read;
    std::vector<size_t> at;
    read.reserve(raw.size());
    at.reserve(raw.size() + 1);
    for (size_t i = 0; i < raw.size();) {
      int code = -1;
      size_t length = 1;
      if (raw[i] == '%' && i + 2 < raw.size() && Hex(raw[i + 1]) >= 0 && Hex(raw[i + 2]) >= 0) {
        code = Hex(raw[i + 1]) * 16 + Hex(raw[i + 2]);
        length = 3;
      } else if (raw.substr(i, 4) == "\\u00" && i + 5 < raw.size() && Hex(raw[i + 4]) >= 0 &&
                 Hex(raw[i + 5]) >= 0) {
        code = Hex(raw[i + 4]) * 16 + Hex(raw[i + 5]);
        length = 6;
      } else if (raw.substr(i, 2) == "\\\\") {
        length = 2;  // an escaped backslash: what follows it is no escape
      }
      if (code >= 0 && (std::isalnum(code) || std::string_view("_-.=:").find(static_cast<char>(code)) != std::string_view::npos)) {
        read.push_back(static_cast<char>(code));
        at.push_back(i);
      } else {
        for (size_t k = 0; k < length; ++k) {
          read.push_back(raw[i + k]);
          at.push_back(i + k);
        }
      }
      i += length;
    }
    at.push_back(raw.size());
    return {read, at};
  }

  static bool MayBegin(const PatternView& p, std::string_view text, size_t start) {
    if (!p.word_start || start == 0) return true;
    const char before = text[start - 1];
    if (!std::isalnum(static_cast<unsigned char>(before)) && before != '_') return true;
    return start >= 2 && text[start - 2] == '\\' && (before == 'n' || before == 'r' || before == 't');
  }

  static bool NamesPlainKey(std::string_view name) {
    const size_t open = name.find('"');
    const size_t close = open == std::string_view::npos ? open : name.find('"', open + 1);
    if (close == std::string_view::npos) return false;
    std::string_view inner = name.substr(open + 1, close - open - 1);
    if (inner.ends_with('\\')) inner.remove_suffix(1);
    return IsPlainKeyName(FoldedKeyName(inner));
  }

  // Whether the open value of a match of `p` at [start, end) of `read`, whose first group ends at
  // `value`, is one: the first group is all of what `p.name_expression` reads there, and the value
  // (read after the scheme words that go with it while they lie inside the match) begins with
  // neither the marker nor, for those, a name or scheme word.
  static bool OpenValueCounts(const PatternView& p, std::string_view read, size_t start, size_t value, size_t end) {
    static const RE2 scheme(R"((?i)(?:bearer|basic|digest|negotiate|token)\s+)");
    static const RE2 heads(HeadExpression());
    static std::map<std::string, std::unique_ptr<RE2>> compiled;
    std::unique_ptr<RE2>& names = compiled[p.expression];
    if (!names) names = std::make_unique<RE2>(p.name_expression);
    const re2::StringPiece whole(read.data(), read.size());
    re2::StringPiece found;
    if (!names->Match(whole, start, read.size(), RE2::ANCHOR_START, &found, 1) || start + found.size() != value)
      return false;
    while (p.schemes_in_value && scheme.Match(whole, value, read.size(), RE2::ANCHOR_START, &found, 1) &&
           value + found.size() < end)
      value += found.size();
    const std::string_view rest = read.substr(value);
    if (rest.starts_with(kMarker)) return false;
    return !p.schemes_in_value ||
           !heads.Match(re2::StringPiece(rest.data(), rest.size()), 0, rest.size(), RE2::ANCHOR_START, nullptr, 0);
  }

  static std::string OnePattern(std::string_view raw, const std::pair<std::string, std::vector<size_t>>& reading,
                                const PatternView& p, const RE2& re) {
    const auto& [read, at] = reading;
    const re2::StringPiece whole(read);
    re2::StringPiece groups[3];
    std::string out;
    size_t done = 0;
    for (size_t pos = 0; pos <= read.size() && re.Match(whole, pos, read.size(), RE2::UNANCHORED, groups, 1);) {
      const size_t start = static_cast<size_t>(groups[0].data() - read.data());
      const size_t end = start + groups[0].size();
      if (!MayBegin(p, read, start)) {
        pos = start + 1;
        continue;
      }
      pos = end > start ? end : end + 1;
      re.Match(whole, start, end, RE2::ANCHOR_BOTH, groups, 3);  // the groups of that match
      if (p.key_members && NamesPlainKey(std::string_view(groups[1].data(), groups[1].size()))) continue;
      const size_t name_end = start + groups[1].size();
      if (p.open_value && !OpenValueCounts(p, read, start, name_end, end)) continue;
      const size_t close_start = p.keeps_close ? end - groups[2].size() : end;
      out.append(raw.substr(done, at[name_end] - done));
      out.append(kMarker);
      out.append(raw.substr(at[close_start], at[end] - at[close_start]));
      done = at[end];
    }
    out.append(raw.substr(done));
    return out;
  }
};

// Random texts made of the pieces the patterns care about: names (also with a letter spelled as
// an escape), separators with and without blanks and spelled, quotes, escapes, and ordinary words.
std::string RandomPatternText(std::mt19937& rng) {
  static const std::vector<std::string> names = [] {
    std::vector<std::string> out = {"password", "Passwd", "accessToken", "access_token", "refresh-token", "idToken",
                                    "apiKey", "api_key", "appKey", "privateKey", "signingKey", "clientSecret",
                                    "safetyMark", "safety_mark", "binding", "secretKey", "Authorization", "Cookie",
                                    "Set-Cookie", "Bearer", "primaryKey", "sortKey", "key", "monkey", "TOKEN", "token",
                                    "to\xE2\x84\xAA" "en", "pa\xC5\xBFsword"};
    for (const PatternView& p : Patterns()) {
      for (size_t from = 0; from < p.leads.size();) {
        const size_t blank = std::min(p.leads.find(' ', from), p.leads.size());
        out.emplace_back(p.leads.substr(from, blank - from));
        from = blank + 1;
      }
    }
    return out;
  }();
  static const std::vector<std::string> separators = {"=", ":", " = ", " : ", " =", ": ", "\t=\t", "\\u003d",
                                                      "\\u003D", "%3D", "%3d", "\\u003a", "%3A", "=\"", ":\""};
  static const std::vector<std::string> quotes = {"\"", "'", "\\\"", "\"\"", "'\""};
  static const std::vector<std::string> escapes = {"\\\\", "\\n", "\\u0041", "\\u0022", "%20", "%2F", "\\/", "\\t"};
  static const std::vector<std::string> ordinary = {"x", "ab", "Q9", "42", "1.5", "-", "_", ".", "/", "&", ",",
                                                    ";", " ", "  ", "\t", "\n", "<", ">", "</token>", "<token>",
                                                    "{", "}", "@", "://", "http", "user", "e5", "\xE2\x84\xAA", "\xC5\xBF"};
  auto pick = [&](const std::vector<std::string>& from) -> const std::string& {
    return from[std::uniform_int_distribution<size_t>(0, from.size() - 1)(rng)];
  };
  std::string text;
  const int pieces = std::uniform_int_distribution<int>(3, 30)(rng);
  for (int i = 0; i < pieces; ++i) {
    const int kind = std::uniform_int_distribution<int>(0, 99)(rng);
    if (kind < 25) {
      std::string name = pick(names);
      if (kind < 6) {  // one letter spelled
        const size_t at = std::uniform_int_distribution<size_t>(0, name.size() - 1)(rng);
        const char* forms[] = {"\\u{:04x}", "\\u{:04X}", "%{:02x}", "%{:02X}"};
        name = name.substr(0, at) + fmt::format(fmt::runtime(forms[kind % 4]), static_cast<unsigned char>(name[at])) +
               name.substr(at + 1);
      }
      text += name;
    } else if (kind < 45) {
      text += pick(separators);
    } else if (kind < 60) {
      text += pick(quotes);
    } else if (kind < 70) {
      text += pick(escapes);
    } else {
      text += pick(ordinary);
    }
  }
  return text;
}

TEST(PatternSetReadingTest, AgreesWithThePlainInOrderReading) {
  int disagreements = 0;
  for (unsigned seed = 1; seed <= 3000; ++seed) {
    std::mt19937 rng(seed);
    const std::string text = RandomPatternText(rng);
    const std::string want = PlainReading::Redacted(text);
    const std::string got = RedactPatterns(text);
    if (got != want && ++disagreements <= 10) {
      ADD_FAILURE() << "seed " << seed << "\n  text: " << text << "\n  got:  " << got << "\n  want: " << want;
    }
  }
  EXPECT_EQ(disagreements, 0);
}

// The vector step rules lead words out sixty-four places at a time by the bytes around them, and
// only on texts long enough for it; at every vector level such texts read as the plain reading
// does. Lead words glued to a letter or after an escape letter stand at every place of a block and
// across its end.
TEST(PatternSetReadingTest, LongTextsAgreeAtEveryVectorLevel) {
  std::vector<std::string> texts;
  for (unsigned seed = 1; seed <= 300; ++seed) {
    std::mt19937 rng(seed);
    std::string text;
    while (text.size() < 400) text += RandomPatternText(rng);
    texts.push_back(std::move(text));
  }
  const char* glued[] = {"xtoken:x ", "xtoken=v ", "\\ntoken: v ", "_passw=v ", "\\tsecret: v ", "9set-cookie: v",
                         "xauthorization:v ", "xid_token=v ", "xBinding = v "};
  for (size_t at = 0; at < 140; ++at) {
    for (const char* piece : glued) texts.push_back(std::string(at, '.') + piece + std::string(160, '.') + piece);
  }
  for (const std::string& text : texts) {
    const std::string want = PlainReading::Redacted(text);
    test::ForEachVectorLevel([&] { EXPECT_EQ(RedactPatterns(text), want) << text; });
  }
}

}  // namespace
}  // namespace vellora::secrets
