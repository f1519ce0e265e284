/*
 * Reads and waits go to the innermost live ScopedClockOverride when there is one, and to the
 * standard clocks otherwise. Overrides form a stack linked through `previous_` with `active` as
 * its top, so they must end in reverse order of creation.
 */
#include "base/clock.h"

#include <condition_variable>
#include <mutex>

namespace vellora::base {
namespace {

ScopedClockOverride* active = nullptr;

}  // namespace

WallTime Now() { return active != nullptr ? active->wall_ : std::chrono::system_clock::now(); }

int64_t NowUnixMillis() { return UnixMillis(Now()); }

int64_t UnixMillis(WallTime t) {
  // floor, not a truncating cast, so that times before the epoch round the same way as later ones:
  // -1.5 ms gives -2, not -1.
  return std::chrono::floor<std::chrono::milliseconds>(t.time_since_epoch()).count();
}

WallTime FromUnixMillis(int64_t millis) {
  return WallTime(std::chrono::duration_cast<WallTime::duration>(std::chrono::milliseconds(millis)));
}

MonotonicTime MonotonicNow() {
  return active != nullptr ? active->monotonic_ : std::chrono::steady_clock::now();
}

void SleepFor(std::chrono::nanoseconds d) { SleepFor(d, std::stop_token()); }

bool SleepFor(std::chrono::nanoseconds d, const std::stop_token& stop) {
  if (stop.stop_requested()) return false;
  if (d.count() <= 0) return true;
  if (active != nullptr) {
    active->Advance(d);
    return !stop.stop_requested();
  }
  std::mutex mutex;
  std::condition_variable_any woken;
  std::unique_lock lock(mutex);
  // The false predicate keeps a spurious wake-up from ending the wait; only the elapsed time or a
  // stop request does.
  woken.wait_for(lock, stop, d, [] { return false; });
  return !stop.stop_requested();
}

ScopedClockOverride::ScopedClockOverride(WallTime now)
    : wall_(now), monotonic_(std::chrono::steady_clock::now()), previous_(active) {
  active = this;
}

ScopedClockOverride::~ScopedClockOverride() { active = previous_; }

void ScopedClockOverride::Advance(std::chrono::nanoseconds d) {
  wall_ += std::chrono::duration_cast<WallTime::duration>(d);
  monotonic_ += std::chrono::duration_cast<MonotonicTime::duration>(d);
}

}  // namespace vellora::base
