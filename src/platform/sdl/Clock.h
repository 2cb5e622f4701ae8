// The real clock: monotonic nanoseconds since the backend started, and the local time of day then.
#pragma once
#include <chrono>

#include "platform/Time.h"

namespace platform::sdl {

class Clock {
 public:
  Clock();
  Nanos Now() const;
  Nanos StartTimeOfDay() const { return startTimeOfDay_; }
  // The steady-clock instant of a backend time, for sleep_until and wait_until.
  std::chrono::steady_clock::time_point At(Nanos t) const {
    return start_ + std::chrono::nanoseconds(t);
  }

 private:
  std::chrono::steady_clock::time_point start_;
  Nanos startTimeOfDay_ = 0;
};

// Nanoseconds since local midnight of a wall-clock instant.
Nanos LocalTimeOfDay(std::chrono::system_clock::time_point when);

}  // namespace platform::sdl
