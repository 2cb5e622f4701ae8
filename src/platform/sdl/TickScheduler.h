// The PC timer tick on a thread: which tick runs when, which are dropped, and the thread itself.
// The schedule and the loop are separate from the real clock so that tests can drive them.
#pragma once
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>

#include "platform/Time.h"
#include "platform/sdl/Clock.h"

namespace platform::sdl {

// The last tick that has begun at or before t (t >= 0): TickTime(k) <= t < TickTime(k + 1).
std::int64_t LatestTickBegun(Nanos t);

// Deadlines come from the tick number, never from the previous wake-up, so lateness never adds up.
// A tick whose start passes while the routine is still running, or while the thread could not
// run, is dropped: the routine runs once for the newest of them, never twice in a row to catch up.
class TickSchedule {
 public:
  // The first tick is the first to begin after `startedAt`.
  explicit TickSchedule(Nanos startedAt) : next_(LatestTickBegun(startedAt) + 1) {}

  std::int64_t NextTick() const { return next_; }
  Nanos NextDeadline() const { return TickTime(next_); }
  // The routine starts at `now` (at or after the deadline); returns the tick it serves.
  std::int64_t Start(Nanos now);
  // The routine has ended at `now`.
  void Finish(Nanos now);

  std::int64_t Fired() const { return fired_; }
  std::int64_t Dropped() const { return dropped_; }

 private:
  std::int64_t next_;
  std::int64_t current_ = 0;
  std::int64_t fired_ = 0;
  std::int64_t dropped_ = 0;
};

// What the tick loop needs of time.
class TickClock {
 public:
  virtual ~TickClock() = default;
  virtual Nanos Now() = 0;
  // Sleeps until t; false when the loop is to stop instead.
  virtual bool SleepUntil(Nanos t) = 0;
};

// Called with the tick number and how late it started, before the routine runs.
using TickObserver = std::function<void(std::int64_t tick, Nanos lateness)>;

// Runs the routine at each tick until the clock says stop.
void RunTicks(TickClock& clock, TickSchedule& schedule, const std::function<void()>& routine,
              const TickObserver& observer = nullptr);

// The tick routine on its own thread against the real clock.
class TickThread {
 public:
  explicit TickThread(const Clock& clock) : clock_(clock) {}
  ~TickThread() { Stop(); }
  TickThread(const TickThread&) = delete;
  TickThread& operator=(const TickThread&) = delete;

  void Start(std::function<void()> routine, TickObserver observer = nullptr);
  // Waits for a routine in progress to end; safe when not started, twice, and from the tick
  // thread itself (then the loop just ends after the routine).
  void Stop();
  bool Running() const { return thread_.joinable(); }

 private:
  class RealClock;
  const Clock& clock_;
  std::thread thread_;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool stop_ = false;
};

}  // namespace platform::sdl
