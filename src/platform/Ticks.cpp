// Tick scheduling: absolute deadlines and drops instead of catch-up, for threaded and
// single-threaded backends alike.
#include "platform/Ticks.h"

#include <algorithm>
#include <utility>

namespace platform {

std::int64_t TickSchedule::Start(Nanos now) {
  std::int64_t k = std::max(next_, TicksAt(now));
  dropped_ += k - next_;
  current_ = k;
  ++fired_;
  return k;
}

void TickSchedule::Finish(Nanos now) {
  std::int64_t begun = TicksAt(now);
  if (begun > current_) dropped_ += begun - current_;
  next_ = std::max(current_, begun) + 1;
}

bool RunDueTick(TickClock& clock, TickSchedule& schedule, const TickCall& routine,
                const TickObserver& observer) {
  Nanos now = clock.Now();
  if (now < schedule.NextDeadline()) return false;
  std::int64_t k = schedule.Start(now);
  if (observer) observer(k, now - TickTime(k));
  routine(k);
  schedule.Finish(clock.Now());
  return true;
}

void RunTicks(TickClock& clock, TickSchedule& schedule, const TickCall& routine,
              const TickObserver& observer) {
  // A wake-up before the deadline runs nothing and sleeps again.
  while (clock.SleepUntil(schedule.NextDeadline())) RunDueTick(clock, schedule, routine, observer);
}

void TickPump::Start(Nanos now, TickCall routine) {
  schedule_.emplace(now);
  routine_ = std::move(routine);
  stopping_ = false;
}

void TickPump::Stop() {
  // From inside the routine, the schedule it runs under goes once the routine has ended.
  if (running_) {
    stopping_ = true;
    return;
  }
  schedule_.reset();
  routine_ = nullptr;
  stopping_ = false;
}

std::optional<Nanos> TickPump::NextDeadline() const {
  if (!Running()) return std::nullopt;
  return schedule_->NextDeadline();
}

bool TickPump::RunDue(TickClock& clock, const TickObserver& observer) {
  if (!Running() || running_) return false;
  struct Running {
    bool& Flag;
    explicit Running(bool& flag) : Flag(flag) { Flag = true; }
    ~Running() { Flag = false; }
  };
  const bool ran = RunDueTick(
      clock, *schedule_,
      [this](std::int64_t tick) {
        Running running(running_);
        routine_(tick);
      },
      observer);
  if (stopping_) Stop();
  return ran;
}

}  // namespace platform
