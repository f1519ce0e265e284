#include "base/clock.h"

#include <gtest/gtest.h>

#include <chrono>
#include <stop_token>
#include <thread>

namespace vellora::base {
namespace {

using namespace std::chrono_literals;

TEST(ClockTest, OverrideFixesBothClocksUntilMovedOn) {
  constexpr int64_t kMillis = 1'700'000'000'123;
  ScopedClockOverride clock(kMillis);
  EXPECT_EQ(NowUnixMillis(), kMillis);
  MonotonicTime start = MonotonicNow();
  EXPECT_EQ(MonotonicNow(), start) << "the monotonic clock ran on under an override";

  clock.Advance(1500ms);
  EXPECT_EQ(NowUnixMillis(), kMillis + 1500);
  EXPECT_EQ(MonotonicNow() - start, 1500ms);

  // A poll loop with a time limit of an hour runs through at once (a real wait would outlast the
  // test's time limit).
  int polls = 0;
  for (MonotonicTime deadline = MonotonicNow() + 1h; MonotonicNow() < deadline; SleepFor(1min)) ++polls;
  EXPECT_EQ(polls, 60);
  EXPECT_EQ(NowUnixMillis(), kMillis + 1500 + 3'600'000);
}

TEST(ClockTest, OverridesNestAndRestoreTheSystemClock) {
  {
    ScopedClockOverride outer(FromUnixMillis(1000));
    {
      ScopedClockOverride inner(FromUnixMillis(2000));
      EXPECT_EQ(NowUnixMillis(), 2000);
    }
    EXPECT_EQ(NowUnixMillis(), 1000);
  }
  auto system = UnixMillis(std::chrono::system_clock::now());
  EXPECT_LE(std::abs(NowUnixMillis() - system), 60'000) << "the system clock did not come back";
}

// A wait that can be stopped: cut short by a stop from another thread, not begun after one, and
// under an override passed on the clock alone.
TEST(ClockTest, StoppableSleep) {
  std::stop_source stop;
  std::jthread stopper([&] {
    std::this_thread::sleep_for(20ms);
    stop.request_stop();
  });
  // An hour's wait the stop did not end would outlast the test's time limit.
  EXPECT_FALSE(SleepFor(1h, stop.get_token()));
  EXPECT_FALSE(SleepFor(0ms, stop.get_token())) << "a requested stop answers even a wait of nothing";

  ScopedClockOverride clock(1000);
  MonotonicTime start = MonotonicNow();
  EXPECT_TRUE(SleepFor(2h, std::stop_token()));
  EXPECT_EQ(MonotonicNow() - start, 2h);
  EXPECT_EQ(NowUnixMillis(), 1000 + 7'200'000);
  EXPECT_FALSE(SleepFor(1h, stop.get_token()));
  EXPECT_EQ(MonotonicNow() - start, 2h) << "a stopped wait moved the clock";
}

TEST(ClockTest, UnixMillisRoundsTowardsThePast) {
  EXPECT_EQ(UnixMillis(FromUnixMillis(-1)), -1);
  EXPECT_EQ(UnixMillis(WallTime(std::chrono::microseconds(-1))), -1);
  EXPECT_EQ(UnixMillis(WallTime(std::chrono::microseconds(1999))), 1);
}

}  // namespace
}  // namespace vellora::base
