#include "base/gotext.h"

#include <charconv>
#include <cmath>
#include <nlohmann/json.hpp>

#include "base/unicode.h"

namespace vellora::base {
namespace {

constexpr char kHex[] = "0123456789abcdef";

void AppendHex(std::string& out, std::uint32_t v, int digits) {
  for (int shift = 4 * (digits - 1); shift >= 0; shift -= 4) out.push_back(kHex[(v >> shift) & 0xF]);
}

void AppendEscapedRune(std::string& out, char32_t r) {
  if (r == '"' || r == '\\') {
    out.push_back('\\');
    out.push_back(static_cast<char>(r));
    return;
  }
  if (IsPrint(r)) {
    AppendRune(out, r);
    return;
  }
  switch (r) {
    case '\a':
      out += "\\a";
      return;
    case '\b':
      out += "\\b";
      return;
    case '\f':
      out += "\\f";
      return;
    case '\n':
      out += "\\n";
      return;
    case '\r':
      out += "\\r";
      return;
    case '\t':
      out += "\\t";
      return;
    case '\v':
      out += "\\v";
      return;
  }
  if (r < ' ' || r == 0x7F) {
    out += "\\x";
    AppendHex(out, r, 2);
  } else if (r < 0x10000) {
    out += "\\u";
    AppendHex(out, r, 4);
  } else {
    out += "\\U";
    AppendHex(out, r, 8);
  }
}

// The shortest decimal digits of a finite, non-negative `v` and its decimal exponent: v equals
// 0.DIGITS x 10^point. Zero gives no digits.
struct Digits {
  std::string digits;
  int point = 0;
};

Digits ShortestDigits(double v) {
  char buf[64];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific);
  (void)ec;                                                         // 64 bytes always hold a double
  std::string_view text(buf, static_cast<std::size_t>(end - buf));  // "d.ddde+XX"
  std::size_t e = text.find('e');
  Digits d;
  for (char c : text.substr(0, e))
    if (c != '.') d.digits.push_back(c);
  int exp = 0;
  std::from_chars(text.data() + e + 2, text.data() + text.size(), exp);
  if (text[e + 1] == '-') exp = -exp;
  if (d.digits == "0") return {};
  d.point = exp + 1;
  return d;
}

std::string NonFinite(double v) {
  if (std::isnan(v)) return "NaN";
  return v > 0 ? "+Inf" : "-Inf";
}

}  // namespace

std::string Quote(std::string_view s) {
  std::string out;
  out.reserve(s.size() + 2);
  out.push_back('"');
  while (!s.empty()) {
    DecodedRune d = DecodeRune(s);
    if (d.rune == kRuneError && d.size == 1) {
      out += "\\x";
      AppendHex(out, static_cast<unsigned char>(s[0]), 2);
    } else {
      AppendEscapedRune(out, d.rune);
    }
    s.remove_prefix(d.size);
  }
  out.push_back('"');
  return out;
}

std::string FormatFloatV(double v) {
  if (!std::isfinite(v)) return NonFinite(v);
  std::string out = std::signbit(v) ? "-" : "";
  Digits d = ShortestDigits(std::fabs(v));
  const std::string& ds = d.digits;
  int exp = d.point - 1;
  if (!ds.empty() && (exp < -4 || exp >= 6)) {
    out.push_back(ds[0]);
    if (ds.size() > 1) {
      out.push_back('.');
      out.append(ds, 1);
    }
    out.push_back('e');
    out.push_back(exp < 0 ? '-' : '+');
    std::string e = std::to_string(std::abs(exp));
    if (e.size() < 2) out.push_back('0');
    return out + e;
  }
  int n = static_cast<int>(ds.size());
  if (d.point <= 0) {
    out += "0";
  } else {
    for (int i = 0; i < d.point; ++i) out.push_back(i < n ? ds[i] : '0');
  }
  if (n > d.point) {
    out.push_back('.');
    for (int i = d.point; i < n; ++i) out.push_back(i < 0 ? '0' : ds[i]);
  }
  return out;
}

std::string FormatFloatFixed0(double v) {
  if (!std::isfinite(v)) return NonFinite(v);
  // A double's integer part has at most 309 digits.
  char buf[400];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, 0);
  (void)ec;
  return std::string(buf, end);
}

std::string FormatValueV(const nlohmann::json& value, IntegerForm integers) {
  using Type = nlohmann::json::value_t;
  switch (value.type()) {
    case Type::null:
    case Type::discarded:
      return "<nil>";
    case Type::boolean:
      return value.get<bool>() ? "true" : "false";
    case Type::string:
      return value.get_ref<const std::string&>();
    case Type::number_float:
      return FormatFloatV(value.get<double>());
    case Type::number_integer:
      if (integers == IntegerForm::kAsDouble) return FormatFloatV(value.get<double>());
      return std::to_string(value.get<std::int64_t>());
    case Type::number_unsigned:
      if (integers == IntegerForm::kAsDouble) return FormatFloatV(value.get<double>());
      return std::to_string(value.get<std::uint64_t>());
    case Type::array:
    case Type::binary: {
      std::string out = "[";
      bool first = true;
      auto add = [&](const std::string& text) {
        if (!first) out.push_back(' ');
        out += text;
        first = false;
      };
      if (value.is_binary()) {
        for (std::uint8_t b : value.get_binary()) add(std::to_string(b));
      } else {
        for (const auto& item : value) add(FormatValueV(item, integers));
      }
      return out + "]";
    }
    case Type::object: {
      std::string out = "map[";
      bool first = true;
      for (const auto& [key, item] : value.items()) {
        if (!first) out.push_back(' ');
        out += key + ":" + FormatValueV(item, integers);
        first = false;
      }
      return out + "]";
    }
  }
  return "<nil>";
}

}  // namespace vellora::base
