// A recording of a run: what the game took from outside it (the time of day it started, its
// switches, each key with the moment it reached the game, each clock reading that seeded the
// random numbers, each printer status), enough to play the run again exactly; and its text form.
// The format is described in docs/recording.md.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Backend.h"
#include "platform/Time.h"

namespace platform {

struct Recording {
  static constexpr int FormatVersion = 1;

  // One input event, as the machine took it from its backend.
  struct Input {
    // How many of the game's input queries (KeyPressed, ReadKey, WaitForKey) had begun when it
    // came: replayed, it reaches the game at the same query whatever the timing.
    std::int64_t Query = 0;
    Nanos At = 0;  // since the run began; only millisecond precision is kept in the text
    InputEvent Event;
    bool operator==(const Input&) const = default;
  };
  // The clock as Randomize read it: Count calls in a row read Tick (ticks since the run began).
  struct Reading {
    std::int64_t Tick = 0;
    std::int64_t Count = 1;
    bool operator==(const Reading&) const = default;
  };
  // The first parallel port's answers, status calls and writes alike, in order: Count in a row
  // gave Status.
  struct Answers {
    std::uint8_t Status = 0;
    std::int64_t Count = 1;
    bool operator==(const Answers&) const = default;
  };

  Nanos StartTimeOfDay = 0;  // since midnight
  std::vector<std::string> Args;
  std::vector<Input> Inputs;
  std::vector<Reading> Clock;
  std::vector<Answers> Printer;
  Nanos End = 0;  // since the run began

  bool operator==(const Recording&) const = default;

  // The time the last clock reading was taken (the shuffle's last draw), where the match
  // display follows; nullopt when the run read no clock.
  std::optional<Nanos> LastReadingAt() const;
};

// The recording as text.
std::string WriteRecording(const Recording& recording);
// The recording in `text`, or nullopt with the reason in `error`.
std::optional<Recording> ParseRecording(std::string_view text, std::string& error);

}  // namespace platform
