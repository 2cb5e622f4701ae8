// The tune and the tick routine that plays it on the PC speaker.
#pragma once
#include <array>
#include <atomic>
#include <cstdint>

namespace music {

// Odd positions (from 1) hold a frequency, the next one its length in timer ticks; a frequency
// of 1 marks the end. Position 0 is unused so that positions read as they are counted.
constexpr std::size_t TuneWords = 239;
extern const std::array<std::uint16_t, TuneWords + 1> Tune;

// Written by the main routine, read by PlayTick: single bytes, no lock.
struct MusicFlags {
  std::atomic<std::uint8_t> MusicEnabled{0};
  std::atomic<std::uint8_t> MusicPlaying{0};
};

// PlayTick's own counters, with their load-time values.
struct TunePosition {
  std::int16_t TickCount = 1;
  std::uint16_t TuneIndex = 1;
};

void PlayTick(TunePosition& position, const MusicFlags& flags);

}  // namespace music
