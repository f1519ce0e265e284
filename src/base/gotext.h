// The text forms the system's messages and reports are made of, byte for byte: a text in
// quotes, the value form of a double and of a decoded JSON value, and a double rounded to a whole
// number.
#pragma once

#include <array>
#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <string_view>

namespace vellora::base {

// `s` in double quotes. Printable runes (IsPrint) stay as they are; the
// quote and the backslash are backslashed; \a \b \f \n \r \t \v use their short escapes; other runes below
// U+0080 are written \xNN, other non-printable runes \uXXXX or \UXXXXXXXX; every byte of malformed UTF-8 is
// written \xNN.
std::string Quote(std::string_view s);

// Appends the rune `r` to `out` as Quote writes it inside the quotes.
void AppendQuotedRune(std::string& out, char32_t r);

// The two layouts of the shortest float form: the fewest digits that read back as the same
// double, laid out
enum class FloatForm : std::uint8_t {
  kV,     // value form: exponent form when the decimal exponent is below -4 or at least 6, with
          // at least two exponent digits ("1e+06", "1e-05", "100000")
  kJSON,  // JSON form: plain form, exponent form only below 1e-6 or from 1e21 in magnitude,
          // negative exponents unpadded ("1e-7", "1e+21", "0.000001")
};

// The text of a shortest float form; 32 bytes hold any of them.
struct FloatText {
  std::array<char, 32> bytes{};
  std::uint8_t size = 0;

  std::string_view view() const { return {bytes.data(), size}; }
};

// The shortest form of the finite `v` in `form`; the sign of -0 is kept ("-0"). The result
// for NaN or an infinity is unspecified: callers decide how those are written.
FloatText ShortestFloat(double v, FloatForm form);

// The value form of a double (the shortest digits that read back as `v`): exponent form when the
// decimal exponent is below -4 or at least 6, with at least two exponent digits.
// 1e6 -> "1e+06", 100000 -> "100000", 0.00001 -> "1e-05", -0 -> "-0", "NaN", "+Inf", "-Inf".
std::string FormatFloatV(double v);

// `v` rounded to a whole number, no decimal point (ties to even on the exact binary value: 0.5 -> "0",
// 1.5 -> "2", 2.5 -> "2"), sign kept for negative values that round to zero ("-0").
std::string FormatFloatFixed0(double v);

// The value form of a JSON null: what a message prints where a value is missing.
inline constexpr std::string_view kNilText = "<nil>";

// How FormatValueV writes a JSON integer.
enum class IntegerForm {
  kExact,     // as its integer text: 1000000 -> "1000000"
  kAsDouble,  // through a double, in FormatFloatV's form: 1000000 -> "1e+06"
};

// The value form of a JSON value: texts as they are (no quotes), numbers
// (floats through FormatFloatV, integers per `integers`, those beyond 64 bits included),
// "true"/"false", null as "<nil>", lists as "[a b]", objects as "map[k:v k2:v2]" with keys in
// ascending byte order.
std::string FormatValueV(const nlohmann::json& value, IntegerForm integers = IntegerForm::kExact);

// FormatValueV of a value that can stand for itself in an id, a request member or a file's text;
// "" for an object or a list, whose "map[…]"/"[…]" form means nothing to a server or a reader.
std::string FormatScalarV(const nlohmann::json& value, IntegerForm integers = IntegerForm::kExact);

}  // namespace vellora::base
