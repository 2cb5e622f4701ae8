// The PC timer tick as every backend runs it: which tick runs when, which are dropped, and the
// tick routine's own time. No clock or thread here; a backend brings its own.
#pragma once
#include <cstdint>
#include <functional>
#include <optional>

#include "platform/Time.h"

namespace platform {

// Deadlines come from the tick number, never from the previous wake-up, so lateness never adds up.
// A tick whose start passes while the routine is still running, or while the backend could not
// run it, is dropped: the routine runs once for the newest of them, never twice in a row to catch
// up.
class TickSchedule {
 public:
  // The first tick is the first to begin after `startedAt`.
  explicit TickSchedule(Nanos startedAt) : next_(TicksAt(startedAt) + 1) {}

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

// The tick routine as a backend runs it: told the tick it serves.
using TickCall = std::function<void(std::int64_t tick)>;

// What the tick loop needs of time.
class TickClock {
 public:
  virtual ~TickClock() = default;
  virtual Nanos Now() = 0;
  // Sleeps until t; false when the loop is to stop instead. Only RunTicks sleeps.
  virtual bool SleepUntil(Nanos t) = 0;
};

// Called with the tick number and how late it started, before the routine runs.
using TickObserver = std::function<void(std::int64_t tick, Nanos lateness)>;

// One step for a backend that has no thread to spare: if a tick has begun by clock.Now(), runs the
// routine once for the newest one begun and returns true. Called from the backend's waits.
bool RunDueTick(TickClock& clock, TickSchedule& schedule, const TickCall& routine,
                const TickObserver& observer = nullptr);

// A tick thread's loop: sleeps to each deadline and runs the routine, until the clock says stop.
void RunTicks(TickClock& clock, TickSchedule& schedule, const TickCall& routine,
              const TickObserver& observer = nullptr);

// The tick routine's own time: it starts at its tick's scheduled start and moves on by each wait
// the routine makes, however late the routine really runs. The speaker's changes made inside the
// routine are stamped with it, so their spacing is exact without the routine sleeping. The
// machine keeps the one cursor.
class TickCursor {
 public:
  void Begin(std::int64_t tick) { at_ = TickTime(tick); }
  // A wait inside the routine; returns the time it ends at.
  Nanos Advance(Nanos duration) {
    if (duration > 0) at_ += duration;
    return at_;
  }
  Nanos At() const { return at_; }

 private:
  Nanos at_ = 0;
};

// The ticks of a backend with one thread: its waits call RunDue, which runs the routine in their
// place when a tick is due; the routine cannot block there.
class TickPump {
 public:
  // The first tick is the first to begin after `now`. Not from inside the routine.
  void Start(Nanos now, TickCall routine);
  void Stop();
  bool Running() const { return schedule_.has_value() && !stopping_; }
  // When the next tick is due; nullopt while stopped. A wait wakes by then to call RunDue.
  std::optional<Nanos> NextDeadline() const;
  // Runs the routine once if a tick has begun by clock.Now(); nothing from inside the routine.
  bool RunDue(TickClock& clock, const TickObserver& observer = nullptr);
  // Ticks run and dropped since Start; nullptr while stopped.
  const TickSchedule* Schedule() const { return schedule_ ? &*schedule_ : nullptr; }

 private:
  std::optional<TickSchedule> schedule_;
  TickCall routine_;
  bool running_ = false;  // the routine is under way: no second one, and Stop waits for its end
  bool stopping_ = false;
};

}  // namespace platform
