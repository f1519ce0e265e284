/*
 * Writes clock times as RFC 3339 text in UTC and reads such text back, with Z or a numeric offset.
 * ParseRFC3339 walks the kChunks table from left to right, eating text from the front of one view,
 * and turns the fields into UTC seconds with the nanoseconds kept apart. That pair may hold dates
 * beyond the system clock's range, so the range check waits until ToTimePoint. Parse failures
 * throw an Error that quotes the input through TimeQuote.
 */
#include "base/timefmt.h"

#include <fmt/format.h>

#include <optional>

#include "base/error.h"
#include "base/unicode.h"

namespace vellora::base {
namespace {

using std::chrono::nanoseconds;
using std::chrono::seconds;

constexpr std::string_view kLayout = "2006-01-02T15:04:05Z07:00";

std::string FormatUTC(std::chrono::system_clock::time_point t, bool with_nanos) {
  const auto ns = std::chrono::time_point_cast<nanoseconds>(t);
  // Rounds down, not toward zero, so times before 1970 still get a clock reading counted from
  // midnight: one second before the epoch is 1969-12-31T23:59:59.
  const auto day = std::chrono::floor<std::chrono::days>(ns);
  const std::chrono::year_month_day date(day);
  const std::chrono::hh_mm_ss<nanoseconds> clock(ns - day);
  std::string out = fmt::format("{:04d}-{:02d}-{:02d}T{:02d}:{:02d}:{:02d}", static_cast<int>(date.year()),
                                static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                                clock.hours().count(), clock.minutes().count(), clock.seconds().count());
  if (with_nanos && clock.subseconds().count() != 0) {
    // Padding to nine digits keeps leading zeros: 120000000 ns gives ".12" and 5000000 ns gives
    // ".005". The non-zero test above ensures that a digit survives the trimming.
    std::string fraction = fmt::format("{:09d}", clock.subseconds().count());
    fraction.erase(fraction.find_last_not_of('0') + 1);
    out += "." + fraction;
  }
  return out + "Z";
}

// The time package's own quoting: ASCII as it is (" and \ backslashed), every byte of a
// control character, a non-ASCII rune or malformed UTF-8 as \xNN.
std::string TimeQuote(std::string_view s) {
  std::string out = "\"";
  while (!s.empty()) {
    auto c = static_cast<unsigned char>(s[0]);
    std::size_t width = 1;
    // Takes a whole rune at once so that its bytes are escaped together: "é" becomes \xc3\xa9.
    if (c >= 0x80) width = DecodeRune(s).size;
    if (c >= 0x80 || c < ' ') {
      for (std::size_t j = 0; j < width; ++j)
        out += fmt::format("\\x{:02x}", static_cast<unsigned char>(s[j]));
    } else {
      if (c == '"' || c == '\\') out.push_back('\\');
      out.push_back(static_cast<char>(c));
    }
    s.remove_prefix(width);
  }
  return out + "\"";
}

// The parse failure's text: the input and the layout, then the elements that did not match.
Error CannotParse(std::string_view text, std::string_view value_elem, std::string_view layout_elem) {
  return Error("parsing time " + TimeQuote(text) + " as " + TimeQuote(kLayout) + ": cannot parse " +
               TimeQuote(value_elem) + " as " + TimeQuote(layout_elem));
}

Error WithMessage(std::string_view text, std::string_view message) {
  return Error("parsing time " + TimeQuote(text) + std::string(message));
}

bool IsDigit(std::string_view s, std::size_t i) { return i < s.size() && s[i] >= '0' && s[i] <= '9'; }

// One or (when `fixed`, exactly) two digits from the front of `s`.
std::optional<int> GetNum(std::string_view& s, bool fixed) {
  // Failures return before `s` is touched, and the caller's view moves only past digits that were
  // used. Without `fixed`, "7:04" yields 7 and leaves ":04".
  if (!IsDigit(s, 0)) return std::nullopt;
  if (!IsDigit(s, 1)) {
    if (fixed) return std::nullopt;
    int v = s[0] - '0';
    s.remove_prefix(1);
    return v;
  }
  int v = (s[0] - '0') * 10 + (s[1] - '0');
  s.remove_prefix(2);
  return v;
}

// `month` must be 1 to 12, as it indexes the table; ParseRFC3339 rejects other months before it
// gets here. 2000 is a leap year, 1900 is not.
int DaysIn(int month, int year) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  bool leap = year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
  return month == 2 && leap ? 29 : kDays[month - 1];
}

enum class Field { kYear, kMonth, kDay, kHour, kMinute, kSecond, kZone };

struct Chunk {
  std::string_view prefix;  // literal text before the field
  std::string_view layout;  // the field's text in the layout
  Field field;
};

// Entries stand in the order of the text. A prefix may be at most one character long, because the
// parser compares and removes just one.
constexpr Chunk kChunks[] = {
    {"", "2006", Field::kYear},   {"-", "01", Field::kMonth},  {"-", "02", Field::kDay},
    {"T", "15", Field::kHour},    {":", "04", Field::kMinute}, {":", "05", Field::kSecond},
    {"", "Z07:00", Field::kZone},
};

}  // namespace

std::string FormatRFC3339(std::chrono::system_clock::time_point t) { return FormatUTC(t, false); }

std::string FormatRFC3339NanoForTesting(std::chrono::system_clock::time_point t) {
  return FormatUTC(t, true);
}

std::chrono::system_clock::time_point ParsedTime::ToTimePoint() const {
  using Clock = std::chrono::system_clock;
  // One second less than the clock's whole-second maximum, so that adding the nanoseconds cannot
  // overflow the conversion below. With a nanosecond clock in 64 bits the maximum is 9223372036
  // whole seconds and the limit 9223372035.
  constexpr auto kLimit =
      std::chrono::duration_cast<std::chrono::seconds>(Clock::duration::max()).count() - 1;
  const auto whole = seconds.time_since_epoch().count();
  if (whole > kLimit || whole < -kLimit) {
    throw Error(fmt::format("time {}s from 1970-01-01T00:00:00Z is out of range", whole));
  }
  return Clock::time_point(
      std::chrono::duration_cast<Clock::duration>(seconds.time_since_epoch() + nanoseconds(nanos)));
}

ParsedTime ParseRFC3339(std::string_view text) {
  std::string_view value = text;
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, nanos = 0, offset = 0;
  for (const Chunk& chunk : kChunks) {
    if (!chunk.prefix.empty()) {
      if (value.empty() || value[0] != chunk.prefix[0]) throw CannotParse(text, value, chunk.prefix);
      value.remove_prefix(1);
    }
    // The cases below consume `value` before the field is known to be good, so the message needs
    // the view from the field's start.
    const std::string_view hold = value;
    std::string_view range;  // the field that is out of range
    bool ok = true;
    switch (chunk.field) {
      case Field::kYear:
        ok = value.size() >= 4 && IsDigit(value, 0) && IsDigit(value, 1) && IsDigit(value, 2) &&
             IsDigit(value, 3);
        if (ok) {
          year = (value[0] - '0') * 1000 + (value[1] - '0') * 100 + (value[2] - '0') * 10 + (value[3] - '0');
          value.remove_prefix(4);
        }
        break;
      case Field::kMonth: {
        auto v = GetNum(value, true);
        ok = v.has_value();
        month = v.value_or(0);
        if (ok && (month < 1 || month > 12)) range = "month";
        break;
      }
      case Field::kDay: {
        // Any two digits for now: the day is checked against the month at the end.
        auto v = GetNum(value, true);
        ok = v.has_value();
        day = v.value_or(0);
        break;
      }
      case Field::kHour: {
        auto v = GetNum(value, false);
        ok = v.has_value();
        hour = v.value_or(0);
        // A missing hour reads as 0 here, so it leaves `range` empty and ends in the "cannot
        // parse" error.
        if (hour >= 24) range = "hour";
        break;
      }
      case Field::kMinute: {
        auto v = GetNum(value, true);
        ok = v.has_value();
        minute = v.value_or(0);
        if (minute >= 60) range = "minute";
        break;
      }
      case Field::kSecond: {
        auto v = GetNum(value, true);
        ok = v.has_value();
        if (!ok) break;
        second = *v;
        if (second >= 60) {
          range = "second";
          break;
        }
        // A fraction the layout does not name is still accepted after the seconds.
        if (value.size() >= 2 && (value[0] == '.' || value[0] == ',') && IsDigit(value, 1)) {
          std::size_t n = 2;
          while (IsDigit(value, n)) ++n;
          // `n` and `used` count the separator too, hence 10 for nine digits. The loop fills
          // missing places with zeros: ".12" gives n = 3 and nanos = 120000000.
          const std::size_t used = std::min<std::size_t>(n, 10);  // digits past the ninth are ignored
          for (std::size_t i = 1; i < 10; ++i) nanos = nanos * 10 + (i < used ? value[i] - '0' : 0);
          value.remove_prefix(n);
        }
        break;
      }
      case Field::kZone: {
        if (!value.empty() && value[0] == 'Z') {
          value.remove_prefix(1);
          break;
        }
        // An offset takes six characters, such as "+07:00"; the size test also keeps the reads
        // below within the text.
        if (value.size() < 6 || value[3] != ':') {
          ok = false;
          break;
        }
        std::string_view hh = value.substr(1, 2), mm = value.substr(4, 2);
        const char sign = value[0];
        value.remove_prefix(6);
        auto h = GetNum(hh, true);
        auto m = h ? GetNum(mm, true) : std::nullopt;
        ok = h.has_value() && m.has_value();
        // Offsets of 24 hours or 60 minutes are tolerated; only larger ones are out of range.
        if (h.value_or(0) > 24) range = "time zone offset hour";
        if (m.value_or(0) > 60) range = "time zone offset minute";
        // Seconds ahead of UTC: "+02:00" gives 7200, and "-02:00" is turned into -7200 below.
        offset = (h.value_or(0) * 60 + m.value_or(0)) * 60;
        if (sign == '-') offset = -offset;
        if (sign != '+' && sign != '-') ok = false;
        break;
      }
    }
    // The range error comes before the syntax error, so a zone with both a wrong sign and an hour
    // of 25 reports the hour.
    if (!range.empty()) throw WithMessage(text, ": " + std::string(range) + " out of range");
    if (!ok) throw CannotParse(text, hold, chunk.layout);
  }
  if (!value.empty()) throw WithMessage(text, ": extra text: " + TimeQuote(value));
  // Waits until year and month are both known to be good, as DaysIn needs them. "2023-02-29" and a
  // day of "00" fail here.
  if (day < 1 || day > DaysIn(month, year)) throw WithMessage(text, ": day out of range");

  using namespace std::chrono;
  const sys_days date =
      year_month_day(std::chrono::year(year), std::chrono::month(static_cast<unsigned>(month)),
                     std::chrono::day(static_cast<unsigned>(day)));
  ParsedTime t;
  // Subtracting the offset turns local time into UTC, and the date may change with it:
  // 2024-01-01T01:00:00+02:00 becomes 2023-12-31T23:00:00Z.
  t.seconds = date + hours(hour) + minutes(minute) + seconds(second) - seconds(offset);
  t.nanos = nanos;
  return t;
}

}  // namespace vellora::base
