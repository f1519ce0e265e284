// The one clock of the system. Every reading of the time goes through here, so that a test can
// fix it with one ScopedClockOverride instead of each package keeping a private clock.
//
// Waits on something outside the process (a child process, a socket) are bounded by the kernel
// or libcurl in real time; those measure their limits on std::chrono::steady_clock directly.
#pragma once

#include <chrono>
#include <cstdint>
#include <stop_token>

namespace vellora::base {

using WallTime = std::chrono::system_clock::time_point;
using MonotonicTime = std::chrono::steady_clock::time_point;

// The wall clock: the system's time, or the override's.
WallTime Now();

// Now() in whole milliseconds since the Unix epoch (rounded towards the past).
int64_t NowUnixMillis();

// The conversions between a wall time and milliseconds since the Unix epoch.
int64_t UnixMillis(WallTime t);
WallTime FromUnixMillis(int64_t millis);

// The monotonic clock for time limits and poll intervals of work done inside the process: the
// steady clock, or, under an override, a clock that stands still until Advance or SleepFor
// moves it.
MonotonicTime MonotonicNow();

// Waits `d`. Under an override it does not wait: it moves both clocks on by `d`, so that a poll
// loop with a time limit of minutes runs through in a test at once.
void SleepFor(std::chrono::nanoseconds d);

// Waits `d` unless `stop` is requested first; false when it was (at once if before the wait).
// Under an override it moves both clocks on by `d` instead of waiting, as SleepFor does.
bool SleepFor(std::chrono::nanoseconds d, const std::stop_token& stop);

// Fixes both clocks while alive: Now() gives `now` and MonotonicNow() a fixed point, until
// Advance or SleepFor moves them on together. Overrides nest; the previous one returns at
// destruction. For tests only; not for use while other threads read the clock.
class ScopedClockOverride {
 public:
  explicit ScopedClockOverride(WallTime now);
  // `unix_millis`: milliseconds since the Unix epoch.
  explicit ScopedClockOverride(int64_t unix_millis) : ScopedClockOverride(FromUnixMillis(unix_millis)) {}
  ~ScopedClockOverride();
  ScopedClockOverride(const ScopedClockOverride&) = delete;
  ScopedClockOverride& operator=(const ScopedClockOverride&) = delete;

  // Moves both clocks on by `d`.
  void Advance(std::chrono::nanoseconds d);

 private:
  friend WallTime Now();
  friend MonotonicTime MonotonicNow();
  friend bool SleepFor(std::chrono::nanoseconds d, const std::stop_token& stop);

  WallTime wall_;
  MonotonicTime monotonic_;
  ScopedClockOverride* previous_;
};

}  // namespace vellora::base
