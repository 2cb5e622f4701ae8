// The machine's journal of a run: kept as the run goes (record), or followed in place of the
// outside world (replay). Main flow only.
#pragma once
#include <cstdint>
#include <optional>
#include <vector>

#include "platform/Recording.h"

namespace platform {

class Journal {
 public:
  enum class Mode : std::uint8_t { Record, Replay };
  // Record writes into `recording`; Replay reads it. Either way it must outlast the run.
  Journal(Mode mode, Recording& recording) : mode_(mode), recording_(recording) {}

  bool Recording() const { return mode_ == Mode::Record; }
  bool Replaying() const { return mode_ == Mode::Replay; }
  const platform::Recording& Kept() const { return recording_; }

  // ---- Record.
  void Started(Nanos startTimeOfDay) { recording_.StartTimeOfDay = startTimeOfDay; }
  void Took(std::int64_t query, Nanos at, const InputEvent& event);
  void Read(std::int64_t tick);
  void Answered(std::uint8_t status);
  void Ended(Nanos at) { recording_.End = at; }

  // ---- Replay.
  // The next recorded input if it has reached the game: it came before the game's query
  // `query` looked, or after that look by `now`. Without `now`, only the former.
  std::optional<InputEvent> Due(std::int64_t query, std::optional<Nanos> now);
  // When the next input comes, if it comes during query `query` (or before it: then at once).
  std::optional<Nanos> NextDuring(std::int64_t query) const;
  bool InputsLeft() const { return input_ < recording_.Inputs.size(); }
  // The next reading of the clock (ticks since the run began), taken; nullopt past the last.
  std::optional<std::int64_t> TakeReading();
  // The one after the current, not taken.
  std::optional<std::int64_t> NextReading() const;
  std::optional<std::uint8_t> TakeAnswer();
  // The game asked for a reading or an answer the recording does not hold: it is no longer the
  // recorded run.
  bool Diverged() const { return diverged_; }

 private:
  template <typename Run>
  const Run* TakeFromRuns(const std::vector<Run>& runs, std::size_t& run, std::int64_t& taken);

  Mode mode_;
  platform::Recording& recording_;
  std::size_t input_ = 0;
  std::size_t reading_ = 0;     // the run of readings in use
  std::int64_t readCount_ = 0;  // of that run, how many have been taken
  std::size_t answer_ = 0;
  std::int64_t answerCount_ = 0;
  bool diverged_ = false;
};

}  // namespace platform
