// The PC timer tick on its own thread against the real clock, with the shared schedule.
#pragma once
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

#include "platform/Ticks.h"
#include "platform/sdl/Clock.h"

namespace platform::sdl {

class TickThread {
 public:
  explicit TickThread(const Clock& clock) : clock_(clock) {}
  ~TickThread() { Stop(); }
  TickThread(const TickThread&) = delete;
  TickThread& operator=(const TickThread&) = delete;

  void Start(TickCall routine, TickObserver observer = nullptr);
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
