/*
 * Plays a script of keys, breaks, quits and actions against a virtual clock, and logs what the
 * program sends to the screen and speaker. Script calls append entries to one queue; Release moves
 * those that are due into the input queue, which TakeInput empties one event at a time. Time
 * passes in Wait, which steps from one script entry or deadline to the next, running timer ticks
 * on the way.
 */
#include "platform/sim/SimBackend.h"

#include <algorithm>

namespace platform::sim {

SimBackend::SimBackend(Nanos startTimeOfDay) : startTimeOfDay_(startTimeOfDay) {}

SimBackend& SimBackend::Type(std::string_view text) {
  for (char c : text) Key(static_cast<std::uint8_t>(c));
  return *this;
}

SimBackend& SimBackend::Key(std::uint8_t ch, std::uint8_t scan) {
  script_.push_back({std::nullopt, {InputKind::Key, ch, scan}, nullptr});
  return *this;
}

SimBackend& SimBackend::KeyAt(Nanos at, std::uint8_t ch, std::uint8_t scan) {
  script_.push_back({at, {InputKind::Key, ch, scan}, nullptr});
  return *this;
}

SimBackend& SimBackend::BreakKey(std::optional<Nanos> at) {
  script_.push_back({at, {InputKind::Break, 0, 0}, nullptr});
  return *this;
}

SimBackend& SimBackend::QuitAt(Nanos at) {
  script_.push_back({at, {InputKind::Quit, 0, 0}, nullptr});
  return *this;
}

SimBackend& SimBackend::ActionAt(Nanos at, std::function<void()> action) {
  script_.push_back({at, {}, std::move(action)});
  return *this;
}

bool SimBackend::OpenDisplay() {
  displayOpen_ = displayAvailable_;
  return displayOpen_;
}

void SimBackend::CloseDisplay() { displayOpen_ = false; }

void SimBackend::Present(const std::uint8_t* pixels, const Palette& palette) {
  ++presents_;
  last_ = Presented{now_, std::vector<std::uint8_t>(pixels, pixels + ScreenWidth * ScreenHeight),
                    palette};
  if (keepFrames_) frames_.push_back(*last_);
  if (presentWatch_) presentWatch_(now_, pixels, palette);
}

void SimBackend::TextDrawn(const TextCall& call) {
  screenText_.Drawn(call);
  if (!keepTexts_) return;
  texts_.push_back(
      {now_, std::string(call.Text), call.X, call.Y, call.Style, call.Colour, call.Page});
}

void SimBackend::SetSpeaker(Nanos at, std::uint16_t divisor, std::optional<std::int64_t>) {
  speaker_.push_back({at, divisor});
  speakerNow_ = divisor;
  if (speakerWatch_) speakerWatch_(at, divisor);
}

void SimBackend::StartTicks(TickCall tick) { ticks_.Start(now_, std::move(tick)); }

std::optional<InputEvent> SimBackend::TakeInput() {
  // Polling lets in only entries whose time has come; a key without a time stays back until Wait
  // is called with no deadline.
  Release(false);
  if (input_.empty()) return std::nullopt;
  InputEvent e = input_.front();
  input_.pop_front();
  return e;
}

void SimBackend::Release(bool waitingForKey) {
  while (!script_.empty()) {
    Entry& head = script_.front();
    // Only the head is looked at, so an entry without a time holds back the timed ones behind it.
    // Waiting for a key releases one such entry, since the input queue is then no longer empty.
    bool due = head.At ? *head.At <= now_ : waitingForKey && input_.empty();
    if (!due) return;
    // Taken off the queue before it runs, because an action may itself add to the script.
    Entry entry = std::move(head);
    script_.pop_front();
    if (entry.Action) {
      entry.Action();
    } else {
      input_.push_back(entry.Event);
    }
  }
}

void SimBackend::AdvanceTo(Nanos t) {
  if (t > timeLimit_) throw ScriptExhausted{};
  // The virtual clock stands at each tick's start as its routine begins.
  class VirtualClock final : public TickClock {
   public:
    explicit VirtualClock(const Nanos& now) : now_(now) {}
    Nanos Now() override { return now_; }
    bool SleepUntil(Nanos) override { return false; }

   private:
    const Nanos& now_;
  } clock(now_);
  // The deadline is asked for anew after each tick, as running one changes it. Inside a tick
  // routine only the clock moves, so ticks never nest.
  for (auto next = ticks_.NextDeadline(); next && *next <= t && !InTickRoutine();
       next = ticks_.NextDeadline()) {
    now_ = std::max(now_, *next);
    ticks_.RunDue(clock);
  }
  // A routine's own sleep may already have carried the clock past t, and it must not go back.
  now_ = std::max(now_, t);
}

void SimBackend::Wait(std::optional<Nanos> deadline) {
  const bool waitingForKey = !deadline.has_value();
  for (;;) {
    Release(waitingForKey);
    if (!input_.empty()) return;
    if (deadline && now_ >= *deadline) return;
    // The next moment something can happen: the deadline or the next timed script entry.
    std::optional<Nanos> target = deadline;
    if (!script_.empty() && script_.front().At) {
      Nanos at = std::max(*script_.front().At, now_);
      // With a deadline at 50 ms and a key at 20 ms, the clock stops at 20 and Wait returns with
      // the key; an action there would run and the wait go on to 50.
      target = target ? std::min(*target, at) : at;
    }
    if (!target) throw ScriptExhausted{};
    AdvanceTo(*target);
  }
}

}  // namespace platform::sim
