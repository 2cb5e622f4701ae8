// Tick scheduling: absolute deadlines, drops instead of catch-up, a thread that can be stopped.
#include "platform/sdl/TickScheduler.h"

#include <algorithm>
#include <cstdio>
#include <exception>

namespace platform::sdl {

// Works out which timer tick is due, runs a routine for it and counts the ticks passed over.
// RunTicks sleeps until NextDeadline, then calls Start, the observer, the routine and Finish in
// that order; Start and Finish move the schedule on. TickThread runs this loop on a thread of its
// own, where a flag under a mutex and a condition variable cut the sleep short.
std::int64_t LatestTickBegun(Nanos t) {
  // TicksAt and TickTime round separately; settle on the exact neighbour.
  std::int64_t k = TicksAt(t);
  while (TickTime(k + 1) <= t) ++k;
  while (k > 0 && TickTime(k) > t) --k;
  return k;
}

std::int64_t TickSchedule::Start(Nanos now) {
  std::int64_t k = std::max(next_, LatestTickBegun(now));
  // With next_ at 5 and tick 7 already begun, k is 7, and ticks 5 and 6 count as dropped.
  dropped_ += k - next_;
  current_ = k;
  ++fired_;
  return k;
}

void TickSchedule::Finish(Nanos now) {
  std::int64_t begun = LatestTickBegun(now);
  if (begun > current_) dropped_ += begun - current_;
  // If tick 7 runs until tick 9 has begun, 8 and 9 are dropped and 10 comes next.
  next_ = std::max(current_, begun) + 1;
}

void RunTicks(TickClock& clock, TickSchedule& schedule, const std::function<void()>& routine,
              const TickObserver& observer) {
  while (clock.SleepUntil(schedule.NextDeadline())) {
    Nanos now = clock.Now();
    if (now < schedule.NextDeadline()) continue;  // woke early: sleep again
    std::int64_t k = schedule.Start(now);
    if (observer) observer(k, now - TickTime(k));
    routine();
    schedule.Finish(clock.Now());
  }
}

class TickThread::RealClock final : public TickClock {
 public:
  explicit RealClock(TickThread& owner) : owner_(owner) {}
  Nanos Now() override { return owner_.clock_.Now(); }
  bool SleepUntil(Nanos t) override {
    std::unique_lock lock(owner_.mutex_);
    // The flag is tested under the mutex before the wait, so a stop set earlier is not missed.
    owner_.wake_.wait_until(lock, owner_.clock_.At(t), [this] { return owner_.stop_; });
    return !owner_.stop_;
  }

 private:
  TickThread& owner_;
};

void TickThread::Start(std::function<void()> routine, TickObserver observer) {
  Stop();
  {
    std::lock_guard lock(mutex_);
    stop_ = false;
  }
  Nanos startedAt = clock_.Now();
  thread_ =
      std::thread([this, routine = std::move(routine), observer = std::move(observer), startedAt] {
        RealClock clock(*this);
        TickSchedule schedule(startedAt);
        try {
          RunTicks(clock, schedule, routine, observer);
        } catch (const std::exception& e) {
          // Nothing above this thread could catch it: the ticks end, the run goes on.
          std::fprintf(stderr, "paramoro: the timer tick routine failed: %s\n", e.what());
        } catch (...) {
          std::fprintf(stderr, "paramoro: the timer tick routine failed\n");
        }
      });
}

void TickThread::Stop() {
  if (!thread_.joinable()) return;
  {
    std::lock_guard lock(mutex_);
    stop_ = true;
  }
  wake_.notify_all();
  // A thread cannot join itself, so a Stop from within the routine only lets the thread go.
  if (thread_.get_id() == std::this_thread::get_id()) {
    thread_.detach();
    return;
  }
  thread_.join();
}

}  // namespace platform::sdl
