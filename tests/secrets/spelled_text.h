// Texts for the tests of the search: letters in the spellings a server may choose, and the
// server-text door's stream cut where a test says.
#pragma once

#include <fmt/format.h>

#include <cstdint>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "secrets/secrets.h"

namespace vellora::secrets::spelled {

// The alphabets of the doors' random tests, which run at the widest vector level only: the doors
// meet the level through the place filter alone, and PlaceFilterTest holds its every form to the
// plain one on each of these alphabets at every level.
inline constexpr std::string_view kServerDoorAlphabet = "ab1.-/ 2";
inline constexpr std::string_view kMessageDoorAlphabet = "xyz.-/ ";
inline constexpr std::string_view kRegistryAlphabet = "ab1-/JxQ ";  // no blank at either end of a value
// With the bytes named references spell: an "&" near a place then matters whatever follows it. (No
// ";" in any alphabet: a letter written as it is never ends a reference begun before it.)
inline constexpr std::string_view kReservedAlphabet = "a1&<'\"Lx ";

// One letter of a test text: the byte it stands for and how it is written.
struct Letter {
  char byte;
  std::string written;
};

// The HTML character references of code point `cp`: decimal and hexadecimal in either case, with
// leading zeros too, and the named one where there is one; and one whose "&" is a JSON escape, as
// a JSON writer that escapes "&" writes HTML.
inline std::vector<std::string> References(uint32_t cp) {
  std::vector<std::string> forms = {fmt::format("&#{};", cp), fmt::format("&#x{:x};", cp),
                                    fmt::format("&#X{:X};", cp), fmt::format("&#x{:06X};", cp),
                                    fmt::format("&#{:07};", cp), fmt::format("\\u0026#{};", cp)};
  switch (cp) {
    case '&': forms.push_back("&amp;"); forms.push_back("\\u0026amp;"); break;
    case '<': forms.push_back("&lt;"); break;
    case '>': forms.push_back("&gt;"); break;
    case '"': forms.push_back("&quot;"); break;
    case '\'': forms.push_back("&apos;"); break;
    default: break;
  }
  return forms;
}

// The spellings a server may choose for byte `c` (below 0x80).
inline std::vector<std::string> Spellings(char c) {
  const auto code = static_cast<unsigned char>(c);
  std::vector<std::string> forms = {std::string(1, c), fmt::format("%{:02X}", code),
                                    fmt::format("%{:02x}", code), fmt::format("\\u{:04X}", code),
                                    fmt::format("\\u{:04x}", code)};
  if (c == '/') forms.push_back("\\/");
  if (c == ' ') forms.push_back("+");
  for (std::string& form : References(code)) forms.push_back(std::move(form));
  return forms;
}

// A random text: whole values one time in `value_odds`, letters of the alphabet otherwise.
struct Shape {
  size_t letters;
  unsigned value_odds;    // a whole value one time in this many
  unsigned spelled_odds;  // a letter in a random spelling one time in this many
};

inline std::vector<Letter> RandomLetters(std::mt19937& rng, const std::vector<std::string>& values,
                                         std::string_view alphabet, const Shape& shape) {
  std::vector<Letter> letters;
  auto add = [&](char c) {
    const auto forms = Spellings(c);
    letters.push_back({c, rng() % shape.spelled_odds == 0 ? forms[rng() % forms.size()] : forms[0]});
  };
  while (letters.size() < shape.letters) {
    if (rng() % shape.value_odds == 0) {
      for (char c : values[rng() % values.size()]) add(c);
    } else {
      add(alphabet[rng() % alphabet.size()]);
    }
  }
  return letters;
}

// `text` through a ServerTextFilter, cut before each offset of `cuts`.
inline std::string Filtered(std::string_view text, const std::vector<size_t>& cuts = {}) {
  std::string out;
  ServerTextFilter filter([&](std::string_view piece) { out.append(piece); });
  size_t at = 0;
  for (size_t cut : cuts) {
    filter.Write(text.substr(at, cut - at));
    at = cut;
  }
  filter.Write(text.substr(at));
  filter.Finish();
  return out;
}

}  // namespace vellora::secrets::spelled
