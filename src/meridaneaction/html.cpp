#include "meridaneaction/html.h"

#include <algorithm>
#include <cstddef>

#include "base/ascii.h"
#include "base/unicode.h"
#include "meridaneaction/patterns.h"
#include "secrets/secrets.h"

namespace vellora::meridaneaction {
namespace {

// Texts in place rather than pointers to them: a table of pointers would be written by the loader,
// page by page, at every start of the position-independent program; this one stays read-only data
// that only a page with a reference in it reads.
struct NamedEntity {
  char name[33];  // ends with a NUL
  char text[7];   // ends with a NUL
};

#include "meridaneaction/html_entities.inc"

constexpr char32_t kMaxReference = 0x110000;  // any larger value reads as this, then as U+FFFD

bool IsAlnum(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

const NamedEntity* FindEntity(std::string_view name) {
  const NamedEntity* end = std::end(kNamedEntities);
  const NamedEntity* it =
      std::lower_bound(std::begin(kNamedEntities), end, name,
                       [](const NamedEntity& e, std::string_view n) { return std::string_view(e.name) < n; });
  return it != end && std::string_view(it->name) == name ? it : nullptr;
}

// The numeric reference at `s` (which begins with "&#"): appends its text and gives the bytes it
// spans, or 0 when no digit follows.
size_t DecodeNumeric(std::string_view s, std::string& out) {
  size_t i = 2;
  bool hex = i < s.size() && (s[i] == 'x' || s[i] == 'X');
  if (hex) ++i;
  size_t digits_from = i;
  char32_t value = 0;
  for (; i < s.size(); ++i) {
    int digit = hex ? base::HexValue(s[i]) : (s[i] >= '0' && s[i] <= '9' ? s[i] - '0' : -1);
    if (digit < 0) break;
    value = std::min<char32_t>(kMaxReference, value * (hex ? 16 : 10) + static_cast<char32_t>(digit));
  }
  if (i == digits_from) return 0;
  if (i < s.size() && s[i] == ';') ++i;
  if (value >= 0x80 && value <= 0x9F) {
    value = kC1Replacements[value - 0x80];
  } else if (value == 0 || (value >= 0xD800 && value <= 0xDFFF) || value >= kMaxReference) {
    value = base::kRuneError;
  }
  base::AppendRune(out, value);
  return i;
}

// The named reference at `s` (which begins with "&" and a letter or digit): appends its text and
// gives the bytes it spans, or 0 when it names nothing.
size_t DecodeNamed(std::string_view s, std::string& out) {
  size_t end = 1;
  while (end < s.size() && IsAlnum(s[end])) ++end;
  if (end < s.size() && s[end] == ';') ++end;
  if (const NamedEntity* e = FindEntity(s.substr(1, end - 1))) {
    out += std::string_view(e->text);
    return end;
  }
  // A legacy name may be followed by more letters ("&notit;" reads as "¬it;").
  for (size_t len = std::min(end - 2, kLongestLegacyName); len > 1; --len) {
    if (const NamedEntity* e = FindEntity(s.substr(1, len))) {
      out += std::string_view(e->text);
      return len + 1;
    }
  }
  return 0;
}

}  // namespace

std::string DecodeEntities(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  size_t i = 0;
  while (i < text.size()) {
    size_t amp = text.find('&', i);
    if (amp == std::string_view::npos) amp = text.size();
    out.append(text.substr(i, amp - i));
    if (amp == text.size()) break;
    std::string_view rest = text.substr(amp);
    size_t used = 0;
    if (rest.size() > 1 && rest[1] == '#') {
      used = DecodeNumeric(rest, out);
    } else if (rest.size() > 1 && IsAlnum(rest[1])) {
      used = DecodeNamed(rest, out);
    }
    if (used == 0) {
      out += '&';
      used = 1;
    }
    i = amp + used;
  }
  // A value the page spelled as entities is in clear now: the decoded text is server text again.
  return secrets::ServerText(std::move(out));
}

std::map<std::string, std::string> ParseAttributes(std::string_view attribute_text) {
  std::map<std::string, std::string> attributes;
  re2::StringPiece input(attribute_text.data(), attribute_text.size());
  std::string name;
  std::string value;
  while (RE2::FindAndConsume(&input, patterns::Attribute(), &name, &value)) {
    attributes[base::AsciiToLower(name)] = DecodeEntities(value);
  }
  return attributes;
}

std::string NormalizedText(std::string_view html) {
  std::string spaced(html);
  RE2::GlobalReplace(&spaced, patterns::Tag(), " ");
  const std::string decoded = DecodeEntities(spaced);
  std::string_view rest = decoded;
  std::string text;
  text.reserve(decoded.size());
  bool blank = false;  // white space since the last word
  while (!rest.empty()) {
    base::DecodedRune r = base::DecodeRune(rest);
    if (base::IsSpace(r.rune)) {
      blank = true;
    } else {
      if (blank && !text.empty()) text += ' ';
      blank = false;
      text.append(rest.substr(0, r.size));  // malformed bytes stay as they are
    }
    rest.remove_prefix(r.size);
  }
  return text;
}

}  // namespace vellora::meridaneaction
