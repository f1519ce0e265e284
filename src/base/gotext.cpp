/*
 * Builds message text from strings, doubles and decoded JSON. FormatValueV picks a layout by JSON
 * type and calls itself for list items and object members. Doubles go through FormatFloatV, which
 * answers NaN and infinities itself and leaves the finite ones to ShortestFloat. Quote walks its
 * input rune by rune, sending decoded runes to AppendQuotedRune and writing malformed bytes
 * directly. The functions share no mutable state, so calls need no order.
 */
#include "base/gotext.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <nlohmann/json.hpp>

#include "base/bigint.h"
#include "base/unicode.h"

namespace vellora::base {
namespace {

constexpr char kHex[] = "0123456789abcdef";

// Writes the nibbles from the highest down, so the result is zero-padded to `digits` and higher
// bits are dropped: 0x7 with 2 digits gives "07".
void AppendHex(std::string& out, std::uint32_t v, int digits) {
  for (int shift = 4 * (digits - 1); shift >= 0; shift -= 4) out.push_back(kHex[(v >> shift) & 0xF]);
}

}  // namespace

void AppendQuotedRune(std::string& out, char32_t r) {
  // Must come before the IsPrint test: both characters are printable and would otherwise go out
  // without their backslash.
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
  // \x stops below U+0080 for runes, so a \x80 or higher in the output always stands for a raw
  // byte written by Quote.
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

namespace {

std::string NonFinite(double v) {
  // NaN has to be tested first: `v > 0` is false for it, and it would come out as "-Inf".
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
    // The size separates a malformed byte from an error rune properly encoded in the input, which
    // takes more than one byte. The byte is written from s[0] because the decoded rune no longer
    // holds its value.
    if (d.rune == kRuneError && d.size == 1) {
      out += "\\x";
      AppendHex(out, static_cast<unsigned char>(s[0]), 2);
    } else {
      AppendQuotedRune(out, d.rune);
    }
    s.remove_prefix(d.size);
  }
  out.push_back('"');
  return out;
}

FloatText ShortestFloat(double v, FloatForm form) {
  FloatText t;
  char* out = t.bytes.data();
  // The shortest digits come from std::to_chars' exponent form ("d.ddde+XX"); its own plain form
  // would write every exact digit of a large double ("...868928"), not the shortest ones.
  char sci[32];
  // Works on the magnitude; the sign is put back from signbit below. A double needs at most 17
  // shortest digits, which bounds both `sci` and `digits`.
  auto r = std::to_chars(sci, sci + sizeof sci, std::fabs(v), std::chars_format::scientific);
  std::string_view text(sci, static_cast<std::size_t>(r.ptr - sci));
  std::size_t e = text.find('e');
  char digits[20];
  int n = 0;
  for (char c : text.substr(0, e))
    if (c != '.') digits[n++] = c;
  int exp = 0;
  // Starts past the 'e' and its sign because from_chars rejects a '+'. "1e-05" reads as 5 and is
  // negated next.
  std::from_chars(text.data() + e + 2, text.data() + text.size(), exp);
  if (text[e + 1] == '-') exp = -exp;
  bool zero = n == 1 && digits[0] == '0';

  bool exponent_form;
  int min_exp_digits;
  if (form == FloatForm::kV) {
    // Zero is kept out explicitly. 1234567 has exp 6 and becomes "1.234567e+06"; 123456 has exp 5
    // and stays plain.
    exponent_form = !zero && (exp < -4 || exp >= 6);
    min_exp_digits = 2;
  } else {
    double a = std::fabs(v);
    exponent_form = a != 0 && (a < 1e-6 || a >= 1e21);
    min_exp_digits = exp < 0 ? 1 : 2;
  }

  // signbit rather than `v < 0`, since -0 compares equal to zero and would lose its sign.
  if (std::signbit(v)) *out++ = '-';
  if (exponent_form) {
    *out++ = digits[0];
    if (n > 1) {
      *out++ = '.';
      out = std::copy(digits + 1, digits + n, out);
    }
    *out++ = 'e';
    *out++ = exp < 0 ? '-' : '+';
    int a = std::abs(exp);
    if (min_exp_digits == 2 && a < 10) *out++ = '0';
    out = std::to_chars(out, out + 4, a).ptr;
  } else {
    // 0.00123 has digits "123" and exp -3, so point is -2 and two zeros follow "0.". 1200 has
    // digits "12" and point 4, so two zeros are appended. 12.5 has digits "125" and point 2, which
    // splits them.
    int point = zero ? 1 : exp + 1;  // digits before the decimal point
    if (point <= 0) {
      *out++ = '0';
      *out++ = '.';
      out = std::fill_n(out, -point, '0');
      out = std::copy(digits, digits + n, out);
    } else if (point >= n) {
      out = std::copy(digits, digits + n, out);
      out = std::fill_n(out, point - n, '0');
    } else {
      out = std::copy(digits, digits + point, out);
      *out++ = '.';
      out = std::copy(digits + point, digits + n, out);
    }
  }
  t.size = static_cast<std::uint8_t>(out - t.bytes.data());
  return t;
}

std::string FormatFloatV(double v) {
  if (!std::isfinite(v)) return NonFinite(v);
  return std::string(ShortestFloat(v, FloatForm::kV).view());
}

std::string FormatFloatFixed0(double v) {
  if (!std::isfinite(v)) return NonFinite(v);
  // A double's integer part has at most 309 digits.
  char buf[400];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, 0);
  (void)ec;
  return std::string(buf, end);
}

std::string FormatScalarV(const nlohmann::json& value, IntegerForm integers) {
  // Binary values pass this test, so an integer beyond 64 bits, held as binary, still yields its
  // digits. Null yields "<nil>", not "".
  if (value.is_object() || value.is_array()) return "";
  return FormatValueV(value, integers);
}

std::string FormatValueV(const nlohmann::json& value, IntegerForm integers) {
  using Type = nlohmann::json::value_t;
  switch (value.type()) {
    case Type::null:
    case Type::discarded:
      return std::string(kNilText);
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
    case Type::binary:
      // Tested before the list form, because these integers are stored as binary too. With
      // kAsDouble, one too large for a double becomes an infinity in strtod and prints as "+Inf"
      // or "-Inf".
      if (IsBigInteger(value)) {
        std::string digits(BigIntegerText(value));
        if (integers == IntegerForm::kAsDouble) return FormatFloatV(std::strtod(digits.c_str(), nullptr));
        return digits;
      }
      [[fallthrough]];
    case Type::array: {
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
        // `integers` is passed down so nested numbers follow the same form. Texts are not quoted,
        // so ["a b"] and ["a","b"] both print as "[a b]".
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
  return std::string(kNilText);
}

}  // namespace vellora::base
