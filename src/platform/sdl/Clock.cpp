// Monotonic backend time and the local time of day at its start.
#include "platform/sdl/Clock.h"

#include <ctime>

namespace platform::sdl {

Clock::Clock() {
  auto wall = std::chrono::system_clock::now();
  start_ = std::chrono::steady_clock::now();
  startTimeOfDay_ = LocalTimeOfDay(wall);
}

Nanos Clock::Now() const {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() -
                                                              start_)
      .count();
}

Nanos LocalTimeOfDay(std::chrono::system_clock::time_point when) {
  using namespace std::chrono;
  auto sinceEpoch = duration_cast<nanoseconds>(when.time_since_epoch()).count();
  std::time_t seconds = static_cast<std::time_t>(sinceEpoch / 1'000'000'000);
  Nanos fraction = sinceEpoch % 1'000'000'000;
  if (fraction < 0) {
    fraction += 1'000'000'000;
    --seconds;
  }
  std::tm local{};
  localtime_r(&seconds, &local);
  Nanos secondOfDay = local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec;
  // A leap second (tm_sec 60) would push past midnight: keep it inside the day.
  if (secondOfDay >= 86400) secondOfDay = 86399;
  return secondOfDay * 1'000'000'000 + fraction;
}

}  // namespace platform::sdl
