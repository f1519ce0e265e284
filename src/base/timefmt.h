// RFC 3339 time texts as Go's time package writes and reads them.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

namespace vellora::base {

// time.Format(time.RFC3339) of `t` in UTC: "2026-12-14T08:55:34Z" (fractions dropped).
std::string FormatRFC3339(std::chrono::system_clock::time_point t);

// time.Format(time.RFC3339Nano) of `t` in UTC: "2026-12-14T08:55:34.5Z", the fraction without
// trailing zeros and left out when zero.
std::string FormatRFC3339Nano(std::chrono::system_clock::time_point t);

// A parsed instant. Kept as whole seconds plus nanoseconds so that every year Go accepts
// (0000 to 9999) is representable.
struct ParsedTime {
  std::chrono::sys_seconds seconds;  // UTC
  std::int32_t nanos = 0;            // 0 to 999999999

  // The instant as a time point. Throws vellora::Error when it lies outside the clock's range
  // (roughly the years 1678 to 2261).
  std::chrono::system_clock::time_point ToTimePoint() const;
};

// time.Parse(time.RFC3339, text): "2006-01-02T15:04:05" with an optional fraction ("." or ","
// and digits; beyond nine digits ignored), then "Z" or an offset "+07:00"/"-07:00"; the
// result is the instant in UTC. Accepts what Go accepts (including a one-digit hour). Throws
// vellora::Error with Go's message, for example `parsing time "x" as
// "2006-01-02T15:04:05Z07:00": cannot parse "x" as "2006"` or
// `parsing time "2026-02-30T00:00:00Z": day out of range`.
ParsedTime ParseRFC3339(std::string_view text);

}  // namespace vellora::base
