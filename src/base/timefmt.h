// RFC 3339 time texts: written in UTC, read with the rules and messages stated at ParseRFC3339.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

namespace vellora::base {

// `t` in UTC to the second: "2026-12-14T08:55:34Z" (fractions dropped).
std::string FormatRFC3339(std::chrono::system_clock::time_point t);

// A test seam: `t` in UTC to the nanosecond, "2026-12-14T08:55:34.5Z", the fraction without
// trailing zeros and left out when zero: the writer FormatRFC3339 shares, with its fraction, for the
// tests of the parser and of that writer. Nothing shipped writes a time to the nanosecond.
std::string FormatRFC3339NanoForTesting(std::chrono::system_clock::time_point t);

// A parsed instant. Kept as whole seconds plus nanoseconds so that every year the parser accepts
// (0000 to 9999) is representable.
struct ParsedTime {
  std::chrono::sys_seconds seconds;  // UTC
  std::int32_t nanos = 0;            // 0 to 999999999

  // The instant as a time point. Throws vellora::Error when it lies outside the clock's range
  // (roughly the years 1678 to 2261).
  std::chrono::system_clock::time_point ToTimePoint() const;
};

// "2006-01-02T15:04:05" with an optional fraction ("." or "," and digits; beyond nine digits
// ignored), then "Z" or an offset "+07:00"/"-07:00"; the result is the instant in UTC. A
// one-digit hour is accepted, and so are offsets of 24 hours or 60 minutes. Throws
// vellora::Error naming the text (and the layout element it fails at), for example
// `parsing time "x" as "2006-01-02T15:04:05Z07:00": cannot parse "x" as "2006"` or
// `parsing time "2026-02-30T00:00:00Z": day out of range`.
ParsedTime ParseRFC3339(std::string_view text);

}  // namespace vellora::base
