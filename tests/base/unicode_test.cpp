#include "base/unicode.h"

#include <gtest/gtest.h>

namespace vellora::base {
namespace {

TEST(UnicodeTest, DecodeRuneFollowsGo) {
  struct Case {
    std::string_view name, input;
    char32_t rune;
    std::size_t size;
  };
  const Case cases[] = {
      {"ascii", "a", U'a', 1},
      {"two bytes", "\xC3\xA9z", 0xE9, 2},
      {"three bytes", "\xE2\x82\xAC", 0x20AC, 3},
      {"four bytes", "\xF0\x9F\x98\x80", 0x1F600, 4},
      {"encoded U+FFFD", "\xEF\xBF\xBD", 0xFFFD, 3},
      {"overlong two bytes", "\xC0\x80", kRuneError, 1},
      {"overlong three bytes", "\xE0\x80\x80", kRuneError, 1},
      {"surrogate", "\xED\xA0\x80", kRuneError, 1},
      {"above U+10FFFF", "\xF4\x90\x80\x80", kRuneError, 1},
      {"truncated", "\xE2\x82", kRuneError, 1},
      {"lone continuation", "\x80", kRuneError, 1},
      {"0xFF", "\xFF", kRuneError, 1},
      {"empty", "", kRuneError, 0},
  };
  for (const auto& c : cases) {
    DecodedRune d = DecodeRune(c.input);
    EXPECT_EQ(d.rune, c.rune) << c.name;
    EXPECT_EQ(d.size, c.size) << c.name;
  }
  EXPECT_EQ(RuneCount("a\xFF\xC3\xA9\xE2\x82"), 5u) << "each byte of a short encoding counts";
  EXPECT_TRUE(ValidUTF8("h\xC3\xA9llo"));
  EXPECT_FALSE(ValidUTF8("h\xC3llo"));
}

TEST(UnicodeTest, AppendRuneReplacesInvalidRunes) {
  std::string out;
  for (char32_t r : {U'a', char32_t{0xE9}, char32_t{0x1F600}, char32_t{0xD800}, char32_t{0x110000}})
    AppendRune(out, r);
  EXPECT_EQ(out, "a\xC3\xA9\xF0\x9F\x98\x80\xEF\xBF\xBD\xEF\xBF\xBD");
}

TEST(UnicodeTest, TrimSpaceAndFieldsUseGoWhiteSpace) {
  struct Case {
    std::string_view name, input, trimmed;
  };
  const Case cases[] = {
      {"ascii", " \t\n\v\f\ra b\r\n ", "a b"},
      {"no-break and ideographic space", "\u00A0x\u3000", "x"},
      {"next line and line separator", "\u0085x\u2028\u2029", "x"},
      {"ogham and en quad", "\u1680\u2000x\u200A\u202F\u205F", "x"},
      {"zero width space is not space", "\u200Bx\u200B", "\u200Bx\u200B"},
      {"mongolian vowel separator is not space", "\u180Ex", "\u180Ex"},
      {"malformed bytes stay", " \xFFx\xC2 ", "\xFFx\xC2"},
      {"wide space under ascii spaces", "x\u3000\u00A0 \t", "x"},
      {"wide letter under ascii spaces", " \u00E9 ", "\u00E9"},
      {"ascii space after a lone lead byte", "x\xE3\x80 ", "x\xE3\x80"},
      {"only spaces", " \u3000 ", ""},
      {"empty", "", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(TrimSpace(c.input), c.trimmed) << c.name;

  EXPECT_EQ(Fields("  a  b\u00A0c\u3000d\n"), (std::vector<std::string>{"a", "b", "c", "d"}));
  EXPECT_EQ(Fields("\xFF \xC2\xA0\xFE"), (std::vector<std::string>{"\xFF", "\xFE"}));
  EXPECT_TRUE(Fields(" \t ").empty());
  EXPECT_TRUE(Fields("").empty());
}

TEST(UnicodeTest, CaseMappingIsSimpleAndLocaleFree) {
  struct Case {
    std::string_view name, input, lower, upper;
  };
  const Case cases[] = {
      {"ascii", "HeLLo 42", "hello 42", "HELLO 42"},
      {"latin", "\u00C0\u00E9\u00CE", "\u00E0\u00E9\u00EE", "\u00C0\u00C9\u00CE"},
      {"dotted capital I", "\u0130", "i", "\u0130"},
      {"dotless i", "\u0131", "\u0131", "I"},
      {"sharp s has no simple upper case", "\u00DF", "\u00DF", "\u00DF"},
      {"title case dz", "\u01C5", "\u01C6", "\u01C4"},
      {"kelvin sign", "\u212A", "k", "\u212A"},
      {"long s", "\u017F", "\u017F", "S"},
      {"ligature keeps", "\uFB03", "\uFB03", "\uFB03"},
      {"greek final sigma", "\u03A3\u03C2", "\u03C3\u03C2", "\u03A3\u03A3"},
      {"capital sharp s", "\u1E9E", "\u00DF", "\u1E9E"},
      {"alternating upper and lower", "\u0100\u0101\u0178\u00FF", "\u0101\u0101\u00FF\u00FF",
       "\u0100\u0100\u0178\u0178"},
      {"cherokee", "\u13A0\uAB70\u13F8", "\uAB70\uAB70\u13F8", "\u13A0\u13A0\u13F0"},
      {"outside the basic plane", "\U00010400\U0001E900", "\U00010428\U0001E922", "\U00010400\U0001E900"},
      {"each malformed byte becomes U+FFFD",
       "A\xFF"
       "b\xE2\x82",
       "a\uFFFDb\uFFFD\uFFFD", "A\uFFFDB\uFFFD\uFFFD"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ToLower(c.input), c.lower) << c.name;
    EXPECT_EQ(ToUpper(c.input), c.upper) << c.name;
  }
}

TEST(UnicodeTest, EqualFoldAndFoldAgree) {
  struct Case {
    std::string_view name, a, b;
    bool equal;
  };
  const Case cases[] = {
      {"ascii", "Go", "GO", true},
      {"kelvin sign and k", "\u212A", "k", true},
      {"kelvin sign and K", "\u212A", "K", true},
      {"sharp s and capital sharp s", "\u00DF", "\u1E9E", true},
      {"long s and S", "\u017F", "S", true},
      {"sigma forms", "\u03C3", "\u03C2", true},
      {"capital sigma and final sigma", "\u03A3", "\u03C2", true},
      {"micro sign and capital mu", "\u00B5", "\u039C", true},
      {"angstrom sign and a with ring", "\u212B", "\u00E5", true},
      {"title case dz and upper case", "\u01C5", "\u01C4", true},
      {"cherokee letter and its small form", "\u13A0", "\uAB70", true},
      {"cherokee small ye and YE", "\u13F8", "\u13F0", true},
      {"deseret", "\U00010400", "\U00010428", true},
      {"kelvin sign is not another letter", "\u212A", "j", false},
      {"dotted capital I is not i", "\u0130", "i", false},
      {"dotless i is not I", "\u0131", "I", false},
      {"no full folding", "Stra\u00DFe", "STRASSE", false},
      {"prefix", "a", "ab", false},
      {"different letters", "a", "b", false},
      {"malformed bytes are all U+FFFD", "\xFF", "\xFE", true},
      {"malformed byte equals U+FFFD", "x\xFF", "X\uFFFD", true},
      {"empty", "", "", true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(EqualFold(c.a, c.b), c.equal) << c.name;
    EXPECT_EQ(EqualFold(c.b, c.a), c.equal) << c.name << " (swapped)";
    EXPECT_EQ(Fold(c.a) == Fold(c.b), c.equal) << c.name << " (Fold)";
  }
}

TEST(UnicodeTest, IsPrintFollowsGoCategories) {
  struct Case {
    std::string_view name;
    char32_t rune;
    bool print;
  };
  const Case cases[] = {
      {"space", U' ', true},
      {"letter", U'z', true},
      {"mark", 0x301, true},
      {"symbol", 0x1F600, true},
      {"replacement", 0xFFFD, true},
      {"tab", U'\t', false},
      {"no-break space", 0xA0, false},
      {"ideographic space", 0x3000, false},
      {"format", 0x200B, false},
      {"unassigned", 0x378, false},
      {"private use", 0xE000, false},
      {"too large", 0x110000, false},
      {"tilde", U'~', true},
      {"delete", 0x7F, false},
      {"soft hyphen", 0xAD, false},
      {"cherokee small a", 0xAB70, true},
      {"last hangul syllable", 0xD7A3, true},
      {"after the hangul syllables", 0xD7A4, false},
      {"last CJK extension G", 0x3134A, true},
      {"last variation selector", 0xE01EF, true},
      {"language tag", 0xE0001, false},
      {"last private use", 0x10FFFD, false},
  };
  for (const auto& c : cases) EXPECT_EQ(IsPrint(c.rune), c.print) << c.name;
}

}  // namespace
}  // namespace vellora::base
