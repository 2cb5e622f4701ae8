// The desktop tick service: which ticks run, which are dropped, on a fake clock; and the real
// thread's start and stop.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/sdl/TickScheduler.h"

namespace {

using platform::Nanos;
using platform::TickTime;
using platform::sdl::LatestTickBegun;
using platform::sdl::RunTicks;
using platform::sdl::TickClock;
using platform::sdl::TickSchedule;

// Time moves only when the loop sleeps (it wakes `lateness` after the deadline) or when the
// routine says it took time.
class FakeClock final : public TickClock {
 public:
  Nanos now = 0;
  std::function<Nanos(Nanos deadline)> lateness = [](Nanos) { return 0; };
  std::vector<Nanos> deadlines;
  int sleepsLeft = 0;

  Nanos Now() override { return now; }
  bool SleepUntil(Nanos t) override {
    if (sleepsLeft-- <= 0) return false;
    deadlines.push_back(t);
    now = std::max(now, t) + lateness(t);
    return true;
  }
};

struct TickRun {
  std::vector<std::int64_t> ticks;
  std::vector<Nanos> lateness;
};

// Runs `sleeps` wake-ups; the routine takes duration(k) for tick k.
TickRun RunFor(FakeClock& clock, TickSchedule& schedule, int sleeps,
               const std::function<Nanos(std::int64_t)>& duration) {
  TickRun run;
  std::int64_t current = 0;
  clock.sleepsLeft = sleeps;
  RunTicks(
      clock, schedule, [&] { clock.now += duration(current); },
      [&](std::int64_t k, Nanos late) {
        current = k;
        run.ticks.push_back(k);
        run.lateness.push_back(late);
      });
  return run;
}

TEST(SdlTicks, LatestTickBegunMatchesTickTimes) {
  for (std::int64_t k : {1LL, 2LL, 3LL, 17LL, 18LL, 1000LL, 1'000'003LL, 0x1800B0LL * 3}) {
    EXPECT_EQ(LatestTickBegun(TickTime(k)), k);
    EXPECT_EQ(LatestTickBegun(TickTime(k) - 1), k - 1);
    EXPECT_EQ(LatestTickBegun(TickTime(k + 1) - 1), k);
  }
  EXPECT_EQ(LatestTickBegun(0), 0);
}

TEST(SdlTicks, FirstTickIsTheFirstToBeginAfterTheStart) {
  EXPECT_EQ(TickSchedule(0).NextTick(), 1);
  EXPECT_EQ(TickSchedule(TickTime(5) - 1).NextTick(), 5);
  EXPECT_EQ(TickSchedule(TickTime(5)).NextTick(), 6);
  EXPECT_EQ(TickSchedule(TickTime(5) + 1).NextTick(), 6);
}

TEST(SdlTicks, OnTimeTicksAllRunAtTheirOwnTimesWithoutDrift) {
  FakeClock clock;
  TickSchedule schedule(0);
  // Each wake-up is a little late and each routine takes a while: neither adds up.
  clock.lateness = [](Nanos) { return 700'000; };
  TickRun run = RunFor(clock, schedule, 2000, [](std::int64_t) { return 3'000'000; });
  ASSERT_EQ(run.ticks.size(), 2000u);
  for (std::size_t i = 0; i < run.ticks.size(); ++i) {
    EXPECT_EQ(run.ticks[i], static_cast<std::int64_t>(i) + 1);
    EXPECT_EQ(clock.deadlines[i], TickTime(run.ticks[i]));
    EXPECT_EQ(run.lateness[i], 700'000);
  }
  EXPECT_EQ(schedule.Dropped(), 0);
  EXPECT_EQ(schedule.Fired(), 2000);
}

TEST(SdlTicks, TicksDuringALongRoutineAreDroppedNotQueued) {
  FakeClock clock;
  TickSchedule schedule(0);
  const Nanos period = TickTime(2) - TickTime(1);
  // Tick 3's routine runs for two and a half periods: ticks 4 and 5 begin while it runs.
  TickRun run = RunFor(clock, schedule, 5,
                       [&](std::int64_t k) { return k == 3 ? period * 5 / 2 : Nanos{1000}; });
  EXPECT_EQ(run.ticks, (std::vector<std::int64_t>{1, 2, 3, 6, 7}));
  EXPECT_EQ(clock.deadlines[3], TickTime(6));
  EXPECT_EQ(run.lateness[3], 0);
  EXPECT_EQ(schedule.Dropped(), 2);
}

TEST(SdlTicks, AThreadWokenLateRunsOnceForTheNewestTick) {
  FakeClock clock;
  TickSchedule schedule(0);
  const Nanos period = TickTime(2) - TickTime(1);
  // The wake-up for tick 10 comes 3.2 periods late (the process was not scheduled).
  clock.lateness = [&](Nanos deadline) { return deadline == TickTime(10) ? period * 16 / 5 : 0; };
  TickRun run = RunFor(clock, schedule, 12, [](std::int64_t) { return Nanos{1000}; });
  EXPECT_EQ(run.ticks, (std::vector<std::int64_t>{1, 2, 3, 4, 5, 6, 7, 8, 9, 13, 14, 15}));
  EXPECT_EQ(schedule.Dropped(), 3);
  EXPECT_EQ(run.lateness[9], TickTime(10) + period * 16 / 5 - TickTime(13));
}

TEST(SdlTicks, ThreadRunsTheRoutineUntilStopped) {
  platform::sdl::Clock clock;
  platform::sdl::TickThread thread(clock);
  thread.Stop();  // not started: nothing to do
  std::atomic<int> calls{0};
  std::vector<std::int64_t> ticks;
  std::mutex ticksMutex;
  thread.Start([&] { ++calls; },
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
  thread.Start([&] {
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
