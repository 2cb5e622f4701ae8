// The desktop tick thread's start and stop against the real clock, and the desktop clock.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/sdl/Clock.h"
#include "platform/sdl/TickThread.h"

namespace {

using platform::Nanos;

TEST(SdlTicks, ThreadRunsTheRoutineUntilStopped) {
  platform::sdl::Clock clock;
  platform::sdl::TickThread thread(clock);
  thread.Stop();  // not started: nothing to do
  std::atomic<int> calls{0};
  std::vector<std::int64_t> ticks;
  std::mutex ticksMutex;
  thread.Start([&](std::int64_t) { ++calls; },
               [&](std::int64_t k, Nanos) {
                 std::lock_guard lock(ticksMutex);
                 ticks.push_back(k);
               });
  auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (calls < 3 && std::chrono::steady_clock::now() < limit) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  thread.Stop();
  thread.Stop();
  EXPECT_FALSE(thread.Running());
  int after = calls;
  EXPECT_GE(after, 3);
  std::this_thread::sleep_for(std::chrono::milliseconds(120));
  EXPECT_EQ(calls, after) << "a tick ran after Stop";
  std::lock_guard lock(ticksMutex);
  for (std::size_t i = 1; i < ticks.size(); ++i) EXPECT_GT(ticks[i], ticks[i - 1]);
}

TEST(SdlTicks, StopWaitsForARoutineThatSleepsWhileHoldingTheVectorLock) {
  // As the machine's dispatcher does: the routine runs under a lock the main thread also takes,
  // and sleeps inside; Stop is called without that lock.
  platform::sdl::Clock clock;
  platform::sdl::TickThread thread(clock);
  std::mutex vectorMutex;
  std::atomic<bool> inside{false}, finished{false};
  thread.Start([&](std::int64_t) {
    std::lock_guard lock(vectorMutex);
    inside = true;
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    finished = true;
  });
  while (!inside) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  thread.Stop();
  EXPECT_TRUE(finished);
  std::lock_guard lock(vectorMutex);  // free again: nothing is left holding it
}

TEST(SdlClock, TimeOfDayIsLocalTimeSinceMidnight) {
  const char* saved = std::getenv("TZ");
  std::optional<std::string> previous = saved ? std::optional<std::string>(saved) : std::nullopt;
  setenv("TZ", "UTC0", 1);
  tzset();
  using namespace std::chrono;
  // 2024-03-01 13:05:07.25 UTC.
  auto when =
      sys_days(year(2024) / 3 / 1) + hours(13) + minutes(5) + seconds(7) + milliseconds(250);
  EXPECT_EQ(platform::sdl::LocalTimeOfDay(when),
            ((13 * 60 + 5) * 60 + 7) * 1'000'000'000LL + 250'000'000);
  setenv("TZ", "CET-1", 1);  // an hour east: past midnight wraps into the next day
  tzset();
  auto lateEvening = sys_days(year(2024) / 3 / 1) + hours(23) + minutes(30);
  EXPECT_EQ(platform::sdl::LocalTimeOfDay(lateEvening), 30 * 60 * 1'000'000'000LL);
  if (previous) {
    setenv("TZ", previous->c_str(), 1);
  } else {
    unsetenv("TZ");
  }
  tzset();

  platform::sdl::Clock clock;
  Nanos a = clock.Now();
  std::this_thread::sleep_for(std::chrono::milliseconds(2));
  Nanos b = clock.Now();
  EXPECT_GE(a, 0);
  EXPECT_GE(b - a, platform::Millis(2));
  EXPECT_GE(clock.StartTimeOfDay(), 0);
  EXPECT_LT(clock.StartTimeOfDay(), 86'400LL * 1'000'000'000);
}

}  // namespace
