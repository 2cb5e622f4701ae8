// The tick thread: sleeps to each absolute deadline and can be stopped at any moment.
#include "platform/sdl/TickThread.h"

#include <exception>
#include <string>

#include "platform/Diagnostics.h"

namespace platform::sdl {

class TickThread::RealClock final : public TickClock {
 public:
  explicit RealClock(TickThread& owner) : owner_(owner) {}
  Nanos Now() override { return owner_.clock_.Now(); }
  bool SleepUntil(Nanos t) override {
    std::unique_lock lock(owner_.mutex_);
    owner_.wake_.wait_until(lock, owner_.clock_.At(t), [this] { return owner_.stop_; });
    return !owner_.stop_;
  }

 private:
  TickThread& owner_;
};

void TickThread::Start(TickCall routine, TickObserver observer) {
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
          Report(std::string("the timer tick routine failed: ") + e.what());
        } catch (...) {
          Report("the timer tick routine failed");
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
  if (thread_.get_id() == std::this_thread::get_id()) {
    thread_.detach();
    return;
  }
  thread_.join();
}

}  // namespace platform::sdl
