// Keyboard, speaker, timing and random-number services, by their published names.
#pragma once
#include <cstdint>

#include "platform/Time.h"

namespace platform {

// True while a key code waits to be read; reads nothing.
bool KeyPressed();
// The next key code, waiting for one. Keys without a character give 0, then the scan code.
// Ctrl-Break pressed before or during the wait empties the buffer and ends the run with 255.
std::uint8_t ReadKey();
// Waits, without spending the processor, until KeyPressed would be true.
void WaitForKey();

// The timer divisor for hz hertz as the run-time library reckons it, from one count less than
// the timer's rate.
constexpr std::uint16_t SoundDivisor(std::uint16_t hz) {
  return static_cast<std::uint16_t>((TimerHz - 1) / hz);
}
// The speaker sounds hz hertz (timer divisor SoundDivisor(hz)); 18 Hz or less changes nothing.
void Sound(std::uint16_t hz);
void NoSound();
// Returns after ms milliseconds; also inside the tick routine.
void Delay(std::uint16_t ms);

// The time of day as DOS reports it; it advances once per timer tick.
struct TimeOfDay {
  std::uint16_t Hour, Minute, Second, Hundredths;
};
TimeOfDay GetTime();
// Seeds the generator from the time of day.
void Randomize();
// 0 .. n-1; 0 for n = 0.
std::uint16_t Random(std::uint16_t n);
// Returns once the time of day differs from the one the last Randomize read (at once if it does).
void AwaitClockChange();

// The generator itself, with no machine behind it.
struct RandomGenerator {
  std::uint32_t Seed = 0;
  void SeedFrom(const TimeOfDay& t) {
    Seed = (static_cast<std::uint32_t>(t.Second * 256 + t.Hundredths) << 16) |
           static_cast<std::uint16_t>(t.Hour * 256 + t.Minute);
  }
  std::uint16_t Next(std::uint16_t n) {
    Seed = Seed * 134775813u + 1u;
    return n == 0 ? 0 : static_cast<std::uint16_t>((Seed >> 16) % n);
  }
};

// DOS's conversion of the BIOS tick count since midnight to a clock time.
TimeOfDay TimeFromTicks(std::int64_t ticksSinceMidnight);

}  // namespace platform
