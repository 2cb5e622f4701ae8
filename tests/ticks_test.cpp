// The timer tick every backend shares: which ticks run and which are dropped, on a fake clock;
// and a backend with one thread, whose tick routine cannot block yet sounds its gaps exactly.
#include "platform/Ticks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <future>
#include <mutex>
#include <optional>
#include <random>
#include <thread>
#include <vector>

#include "platform/Interrupts.h"
#include "platform/Machine.h"
#include "platform/Services.h"

namespace {

using platform::Millis;
using platform::Nanos;
using platform::RunTicks;
using platform::TickClock;
using platform::TickPump;
using platform::TicksAt;
using platform::TickSchedule;
using platform::TickTime;

const Nanos Period = TickTime(2) - TickTime(1);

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
  clock.sleepsLeft = sleeps;
  RunTicks(
      clock, schedule, [&](std::int64_t k) { clock.now += duration(k); },
      [&](std::int64_t k, Nanos late) {
        run.ticks.push_back(k);
        run.lateness.push_back(late);
      });
  return run;
}

// The latest tick begun, by its definition, at every tick edge of a day and anywhere in 64 bits.
TEST(TickSchedule, TicksAtIsTheLatestTickBegunAtEveryEdgeAndAnywhere) {
  std::int64_t wrong = 0, inputs = 0;
  auto check = [&](Nanos t) {
    ++inputs;
    const std::int64_t k = TicksAt(t);
    if (!(TickTime(k) <= t && t < TickTime(k + 1))) ++wrong;
  };
  for (std::int64_t k = 1; k <= platform::TicksPerDay; ++k) {
    for (Nanos t : {TickTime(k) - 1, TickTime(k), TickTime(k) + 1}) check(t);
  }
  std::mt19937_64 random(20);
  // Short of the last tick, whose end would not fit.
  std::uniform_int_distribution<Nanos> anywhere(0, INT64_MAX - Millis(1000));
  for (int i = 0; i < 1'000'000; ++i) check(anywhere(random));
  check(0);
  EXPECT_EQ(wrong, 0) << "of " << inputs;
  EXPECT_EQ(TicksAt(0), 0);
  EXPECT_EQ(TicksAt(TickTime(1) - 1), 0);
  EXPECT_EQ(TicksAt(TickTime(0x1800B0LL * 3)), 0x1800B0LL * 3);
}

TEST(TickSchedule, FirstTickIsTheFirstToBeginAfterTheStart) {
  EXPECT_EQ(TickSchedule(0).NextTick(), 1);
  EXPECT_EQ(TickSchedule(TickTime(5) - 1).NextTick(), 5);
  EXPECT_EQ(TickSchedule(TickTime(5)).NextTick(), 6);
  EXPECT_EQ(TickSchedule(TickTime(5) + 1).NextTick(), 6);
}

TEST(TickSchedule, OnTimeTicksAllRunAtTheirOwnTimesWithoutDrift) {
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

TEST(TickSchedule, TicksDuringALongRoutineAreDroppedNotQueued) {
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

// A routine as the tune's: a tone, a 10 ms wait inside the routine, silence.
void InstallBeep(platform::HandlerHook& hook) {
  platform::InstallHandler(
      hook, platform::TimerTickVector, 64, 1,
      [](platform::InterruptContext&, platform::HandlerHook&) {
        platform::Sound(1000);
        platform::Delay(10);
        platform::NoSound();
      },
      "Beep");
}

TEST(TickSchedule, AThreadWokenLateRunsOnceForTheNewestTick) {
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

// A backend with one thread, as the browser's is: Wait runs the due ticks itself and wakes for
// them, each wake-up `lateness` after the time it aimed at.
class OneThreadBackend final : public platform::Backend, public TickClock {
 public:
  struct Change {
    Nanos At;
    std::uint16_t Divisor;
    std::optional<std::int64_t> Tick;
    bool operator==(const Change&) const = default;
  };
  std::function<Nanos(Nanos aim)> lateness = [](Nanos) { return 0; };
  std::vector<Change> speaker;

  bool OpenDisplay() override { return false; }
  void CloseDisplay() override {}
  void Present(const std::uint8_t*, const platform::Palette&) override {}
  Nanos Now() override { return now_; }
  Nanos StartTimeOfDay() override { return 0; }
  void Wait(std::optional<Nanos> deadline) override {
    std::optional<Nanos> aim = deadline;
    if (auto tick = ticks_.NextDeadline()) aim = aim ? std::min(*aim, *tick) : *tick;
    if (!aim) return;
    now_ = std::max(now_, *aim) + lateness(*aim);
    ticks_.RunDue(*this);
  }
  std::optional<platform::InputEvent> TakeInput() override { return std::nullopt; }
  bool EndRequested() const override { return false; }
  void SleepInTick(Nanos) override {}
  void SetSpeaker(Nanos at, std::uint16_t divisor, std::optional<std::int64_t> tick) override {
    speaker.push_back({at, divisor, tick});
  }
  void StartTicks(platform::TickCall tick) override { ticks_.Start(now_, std::move(tick)); }
  void StopTicks() override { ticks_.Stop(); }
  bool SleepUntil(Nanos) override { return false; }

  const TickPump& Ticks() const { return ticks_; }

 private:
  Nanos now_ = 0;
  TickPump ticks_;
};

struct Beeps {
  std::vector<OneThreadBackend::Change> Speaker;
  std::int64_t Fired = 0, Dropped = 0;
};

// A tick routine that beeps for 10 ms, run while the main flow waits 40 ticks' time.
Beeps RunBeeps(const std::function<Nanos(Nanos)>& lateness) {
  OneThreadBackend io;
  platform::NoPrinter printer;
  io.lateness = lateness;
  Beeps beeps;
  {
    platform::Machine pc(io, printer);
    platform::HandlerHook hook;
    InstallBeep(hook);
    platform::Delay(static_cast<std::uint16_t>(40 * Period / Millis(1)));
    beeps.Fired = io.Ticks().Schedule()->Fired();
    beeps.Dropped = io.Ticks().Schedule()->Dropped();
  }
  beeps.Speaker = io.speaker;
  beeps.Speaker.pop_back();  // the machine's own silence at the end of the run
  return beeps;
}

TEST(OneThreadTicks, ChangesAfterAWaitInTheRoutineKeepTheirSpacingHoweverLateTheTick) {
  const struct {
    const char* Name;
    std::function<Nanos(Nanos)> Lateness;
  } cases[] = {
      {"on time", [](Nanos) { return Nanos{0}; }},
      {"every wake-up 3 ms late", [](Nanos) { return Millis(3); }},
      {"one wake-up two and a half periods late",
       [](Nanos aim) { return aim == TickTime(7) ? Period * 5 / 2 : 0; }},
  };
  for (const auto& c : cases) {
    const Beeps beeps = RunBeeps(c.Lateness);
    ASSERT_GE(beeps.Speaker.size(), 2u * 35) << c.Name;
    ASSERT_EQ(beeps.Speaker.size() % 2, 0u) << c.Name;
    EXPECT_EQ(static_cast<std::int64_t>(beeps.Speaker.size()) / 2, beeps.Fired) << c.Name;
    std::int64_t last = 0;
    for (std::size_t i = 0; i < beeps.Speaker.size(); i += 2) {
      // Each beep starts on a tick of its own and ends exactly 10 ms later.
      const std::int64_t k = TicksAt(beeps.Speaker[i].At);
      EXPECT_EQ(beeps.Speaker[i],
                (OneThreadBackend::Change{TickTime(k), platform::SoundDivisor(1000), k}))
          << c.Name << ", beep " << i / 2;
      EXPECT_EQ(beeps.Speaker[i + 1], (OneThreadBackend::Change{TickTime(k) + Millis(10), 0, k}))
          << c.Name << ", beep " << i / 2;
      EXPECT_GT(k, last) << c.Name;
      last = k;
    }
  }
  EXPECT_EQ(RunBeeps([](Nanos aim) { return aim == TickTime(7) ? Period * 5 / 2 : 0; }).Dropped, 2);
}

// A backend whose tick runs on a thread of its own: the machine alone says which changes are the
// routine's, by the thread they come from, and stamps them with the tick the backend named.
class ThreadedBackend final : public platform::Backend {
 public:
  std::mutex mutex;
  std::vector<OneThreadBackend::Change> speaker;
  std::vector<Nanos> sleeps;
  std::promise<void> routineSleeping, mainChanged;

  bool OpenDisplay() override { return false; }
  void CloseDisplay() override {}
  void Present(const std::uint8_t*, const platform::Palette&) override {}
  Nanos Now() override { return Millis(2000); }  // far from the tick's own time
  Nanos StartTimeOfDay() override { return 0; }
  void Wait(std::optional<Nanos>) override {}
  std::optional<platform::InputEvent> TakeInput() override { return std::nullopt; }
  bool EndRequested() const override { return false; }
  void SleepInTick(Nanos until) override {
    sleeps.push_back(until);
    routineSleeping.set_value();
    mainChanged.get_future().wait();
  }
  void SetSpeaker(Nanos at, std::uint16_t divisor, std::optional<std::int64_t> tick) override {
    std::lock_guard lock(mutex);
    speaker.push_back({at, divisor, tick});
  }
  void StartTicks(platform::TickCall tick) override { tick_ = std::move(tick); }
  void StopTicks() override {}

  // Runs tick k on a thread of its own, as a tick thread would.
  std::thread Tick(std::int64_t k) {
    return std::thread([this, k] { tick_(k); });
  }

 private:
  platform::TickCall tick_;
};

TEST(ThreadedTicks, TheRoutinesChangesCarryItsTickAndTimeWhileTheMainFlowsCarryNow) {
  ThreadedBackend io;
  platform::NoPrinter printer;
  {
    platform::Machine pc(io, printer);
    platform::HandlerHook hook;
    InstallBeep(hook);
    std::thread tick = io.Tick(40);
    io.routineSleeping.get_future().wait();
    platform::Sound(500);  // from the main flow while the routine waits
    io.mainChanged.set_value();
    tick.join();
  }
  using Change = OneThreadBackend::Change;
  const std::vector<Change> want = {
      {TickTime(40), platform::SoundDivisor(1000), 40},
      {Millis(2000), platform::SoundDivisor(500), std::nullopt},
      {TickTime(40) + Millis(10), 0, 40},
      {Millis(2000), 0, std::nullopt},  // the machine's own silence at the end of the run
  };
  EXPECT_EQ(io.speaker, want);
  EXPECT_EQ(io.sleeps, (std::vector<Nanos>{TickTime(40) + Millis(10)})) << "to the absolute time";
}

// The pump on its own, with a clock the test moves.
class ManualClock final : public TickClock {
 public:
  Nanos now = 0;
  Nanos Now() override { return now; }
  bool SleepUntil(Nanos) override { return false; }
};

TEST(OneThreadTicks, PumpRunsNothingEarlyNeverReentersAndStopsFromInsideTheRoutine) {
  ManualClock clock;
  TickPump pump;
  EXPECT_FALSE(pump.RunDue(clock)) << "stopped";
  EXPECT_EQ(pump.NextDeadline(), std::nullopt);
  std::vector<std::int64_t> ran;
  bool nestedRan = true;
  bool stopInside = false;
  pump.Start(0, [&](std::int64_t tick) {
    nestedRan = pump.RunDue(clock);
    if (stopInside) pump.Stop();
    // Stopped or not, the routine runs on to its end.
    EXPECT_TRUE(pump.Running() != stopInside);
    ran.push_back(tick);
  });
  clock.now = TickTime(1) - 1;
  EXPECT_FALSE(pump.RunDue(clock)) << "woke before the deadline";
  clock.now = TickTime(1) + 5;
  EXPECT_TRUE(pump.RunDue(clock));
  EXPECT_FALSE(nestedRan);
  EXPECT_EQ(pump.NextDeadline(), TickTime(2));
  stopInside = true;
  clock.now = TickTime(3);
  EXPECT_TRUE(pump.RunDue(clock));
  EXPECT_FALSE(pump.Running());
  EXPECT_EQ(pump.NextDeadline(), std::nullopt);
  clock.now = TickTime(9);
  EXPECT_FALSE(pump.RunDue(clock));
  EXPECT_EQ(ran, (std::vector<std::int64_t>{1, 3}));
}

}  // namespace
