// Time as the platform counts it: nanoseconds since the backend started, and the PC timer tick.
#pragma once
#include <cstdint>

namespace platform {

using Nanos = std::int64_t;

constexpr Nanos Millis(std::int64_t ms) { return ms * 1'000'000; }

// The PC timer runs at 1193182 Hz and ticks every 65536 counts.
constexpr std::int64_t TimerHz = 1193182;
constexpr std::int64_t TimerCountsPerTick = 65536;

// Start of tick k, to the nanosecond (rounded up, so that TicksAt(TickTime(k)) == k), without
// drift however long the run.
constexpr Nanos TickTime(std::int64_t k) {
  return static_cast<Nanos>(
      (static_cast<__int128>(k) * TimerCountsPerTick * 1'000'000'000 + TimerHz - 1) / TimerHz);
}

// The last tick that has begun at or before t (t >= 0): TickTime(k) <= t < TickTime(k + 1).
// TickTime rounds up, so TickTime(k) <= t exactly when k <= t * TimerHz / (65536 * 10^9): the
// plain division is that tick.
constexpr std::int64_t TicksAt(Nanos t) {
  return static_cast<std::int64_t>(static_cast<__int128>(t) * TimerHz /
                                   (static_cast<__int128>(TimerCountsPerTick) * 1'000'000'000));
}

static_assert(TicksAt(TickTime(1)) == 1 && TicksAt(TickTime(1) - 1) == 0);
static_assert(TicksAt(TickTime(123456789)) == 123456789);

// The BIOS day counter wraps after this many ticks.
constexpr std::int64_t TicksPerDay = 0x1800B0;

}  // namespace platform
