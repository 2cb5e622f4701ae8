// Keeping and following a run's recording: runs of equal readings and answers are counted, not
// repeated.
#include "platform/Journal.h"

namespace platform {

// The next of a list of runs (each a value and how many came in a row), where `run` is the run in
// use and `taken` how many of it were given; nullptr past the last.
template <typename Run>
const Run* Journal::TakeFromRuns(const std::vector<Run>& runs, std::size_t& run,
                                 std::int64_t& taken) {
  if (run < runs.size() && taken == runs[run].Count) {
    ++run;
    taken = 0;
  }
  if (run >= runs.size()) {
    diverged_ = true;
    return nullptr;
  }
  ++taken;
  return &runs[run];
}

void Journal::Took(std::int64_t query, Nanos at, const InputEvent& event) {
  recording_.Inputs.push_back({query, at, event});
}

void Journal::Read(std::int64_t tick) {
  auto& clock = recording_.Clock;
  if (!clock.empty() && clock.back().Tick == tick) {
    ++clock.back().Count;
  } else {
    clock.push_back({tick, 1});
  }
}

void Journal::Answered(std::uint8_t status) {
  auto& answers = recording_.Printer;
  if (!answers.empty() && answers.back().Status == status) {
    ++answers.back().Count;
  } else {
    answers.push_back({status, 1});
  }
}

std::optional<InputEvent> Journal::Due(std::int64_t query, std::optional<Nanos> now) {
  if (!InputsLeft()) return std::nullopt;
  const auto& next = recording_.Inputs[input_];
  if (next.Query > query || (next.Query == query && (!now || next.At > *now))) return std::nullopt;
  ++input_;
  return next.Event;
}

std::optional<Nanos> Journal::NextDuring(std::int64_t query) const {
  if (!InputsLeft()) return std::nullopt;
  const auto& next = recording_.Inputs[input_];
  if (next.Query > query) return std::nullopt;
  return next.At;
}

std::optional<std::int64_t> Journal::TakeReading() {
  const auto* reading = TakeFromRuns(recording_.Clock, reading_, readCount_);
  return reading ? std::optional(reading->Tick) : std::nullopt;
}

std::optional<std::int64_t> Journal::NextReading() const {
  const auto& clock = recording_.Clock;
  // Before the first reading, the first; after, the run after the current one.
  const std::size_t next = readCount_ == 0 ? reading_ : reading_ + 1;
  if (next >= clock.size()) return std::nullopt;
  return clock[next].Tick;
}

std::optional<std::uint8_t> Journal::TakeAnswer() {
  const auto* answer = TakeFromRuns(recording_.Printer, answer_, answerCount_);
  return answer ? std::optional(answer->Status) : std::nullopt;
}

}  // namespace platform
