// The machine of a run, and the keyboard, timing, random-number and tick services on top of it.
#include "platform/Machine.h"

#include <algorithm>
#include <cassert>
#include <stdexcept>

#include "platform/Exit.h"

namespace platform {

namespace {
// Connects the game's services to a backend through the one machine that Pc() returns. Input
// passes from the backend, or on replay from the journal, through Take into the key queue; the key
// services open a query with BeginQuery, then loop on WaitMain until a key is there. The journal
// also stands in for clock readings and printer answers, and its inputs are matched by query
// number, so each service must open its query just once. Timer ticks reach the newest installed
// handler under vectorMutex_.
Machine* current = nullptr;
// Kept per thread, so a routine that runs on a thread of the backend's does not make the main flow
// look as if it were in a tick.
thread_local bool inTick = false;
}  // namespace

Machine& Pc() {
  if (current == nullptr) throw std::logic_error("no machine for this run");
  return *current;
}

bool InTickRoutine() { return inTick; }

void AttendIfRunning() {
  if (current != nullptr) current->Attend();
}

Machine::Machine(Backend& backend, PrinterPort& printer) : backend_(backend), printer_(printer) {
  if (current != nullptr) throw std::logic_error("one machine at a time");
  Nanos tod = backend_.StartTimeOfDay();
  startTicks_ = TicksAt(tod);
  // Null when the backend does not observe texts; each use checks for that.
  texts_ = dynamic_cast<TextObserver*>(&backend_);
  // Set last, so a constructor that throws leaves no pointer to a half-built machine.
  current = this;
}

Machine::~Machine() {
  // Whatever ended the run, nothing stays attached, sounding or open.
  backend_.StopTicks();
  {
    // Taken only after StopTicks: a tick in progress holds this mutex, and a stop that waited for
    // it would otherwise never return.
    std::lock_guard lock(vectorMutex_);
    // The hooks are not the machine's and may outlive it. Without an owner their destructors do
    // not call Detach on a machine that is gone.
    for (HandlerHook* hook = tickVector_; hook != nullptr; hook = hook->Previous)
      hook->Owner = nullptr;
    tickVector_ = nullptr;
  }
  backend_.SetSpeaker(backend_.Now(), 0, std::nullopt);
  if (inGraphicsMode_) backend_.CloseDisplay();
  if (journal_ != nullptr && journal_->Recording()) journal_->Ended(backend_.Now());
  current = nullptr;
}

void Machine::Attach(Journal* journal) {
  journal_ = journal;
  if (journal_ == nullptr) return;
  if (journal_->Recording()) {
    journal_->Started(backend_.StartTimeOfDay());
  } else {
    // The clock must start from the recorded time of day, or times and random seeds would differ
    // from the recorded run.
    startTicks_ = TicksAt(journal_->Kept().StartTimeOfDay);
  }
}

void Machine::BeginQuery() {
  PumpBackend();
  if (ReplayingInput()) {
    // Whatever came before this question looked, however late the replay is.
    while (auto event = journal_->Due(queries_ + 1, std::nullopt)) Take(*event);
  }
  // Counted only after pumping. Input found above while recording is logged under the previous
  // number, say 4, and on replay is handed over before query 5 looks.
  ++queries_;
}

void Machine::Take(const InputEvent& event) {
  // Logged before it takes effect, so a Quit is in the recording before Halt ends the run, and a
  // key that a full buffer drops is there to be dropped again on replay.
  if (journal_ != nullptr && journal_->Recording()) journal_->Took(queries_, backend_.Now(), event);
  switch (event.Kind) {
    case InputKind::Quit:
      Halt(255);
    case InputKind::Break:
      break_ = true;
      break;
    case InputKind::Key:
      if (keys_.size() < KeyBufferSize) keys_.push_back(event);  // a full buffer drops the key
      break;
  }
}

void Machine::PumpBackend() {
  while (auto event = backend_.TakeInput()) {
    // On replay live keys and breaks are discarded, but the user can still quit.
    if (ReplayingInput() && event->Kind != InputKind::Quit) continue;
    Take(*event);
  }
}

void Machine::Pump() {
  PumpBackend();
  if (!ReplayingInput()) return;
  while (auto event = journal_->Due(queries_, backend_.Now())) Take(*event);
}

void Machine::ShowChanges() {
  if (inGraphicsMode_ && gfx_.TakeVisibleChange()) {
    if (texts_ != nullptr) texts_->PageShown(gfx_.VisualPage());
    backend_.Present(gfx_.PageData(gfx_.VisualPage()).data(), gfx_.ShownPalette());
  }
}

bool Machine::EnterGraphicsMode() {
  if (!backend_.OpenDisplay()) return false;
  // Set only once the display is open, so after a failure there is nothing for the destructor to
  // close.
  inGraphicsMode_ = true;
  gfx_.Reset();
  if (texts_ != nullptr) {
    texts_->PageCleared(0);
    texts_->PageCleared(1);
  }
  return true;
}

void Machine::LeaveGraphicsMode() {
  if (!inGraphicsMode_) return;
  inGraphicsMode_ = false;
  backend_.CloseDisplay();
}

int Machine::TakeGraphResult() {
  // Reading the result clears it: a second call gives 0 unless another error was set in between.
  const int result = graphResult_;
  graphResult_ = 0;
  return result;
}

// Waits once and may return before the deadline, so callers loop on their own condition. On replay
// the wait is cut short at the next recorded input: with a deadline at 500 ms and a key at 120 ms
// it ends at 120.
void Machine::WaitMain(std::optional<Nanos> deadline) {
  if (ReplayingInput()) {
    if (auto next = journal_->NextDuring(queries_)) {
      deadline = deadline ? std::min(*deadline, *next) : *next;
    }
  }
  ShowChanges();
  backend_.Wait(deadline);
  Pump();
}

void Machine::Attend() {
  // Often enough for the run to end at once, seldom enough to cost nothing beside the work.
  constexpr Nanos Interval = Millis(10);
  const Nanos now = backend_.Now();
  // After a pump at 100 ms, a call at 104 ms returns here and one at 110 ms pumps again.
  if (now - attended_ < Interval) return;
  attended_ = now;
  Pump();
}

// The port may keep the main flow for minutes: what the game drew must be on the screen by then.
void Machine::BeforePrinter() {
  ShowChanges();
  backend_.PresentHeld();
}

void Machine::AfterPrinter() {
  if (backend_.EndRequested()) Halt(255);
}

// Replayed, the port still prints, but the game is given the answers it had.
std::uint8_t Machine::Answer(std::uint8_t live) {
  if (journal_ == nullptr) return live;
  if (journal_->Recording()) {
    journal_->Answered(live);
    return live;
  }
  // When the recording has no answer left, the game gets the live status.
  return journal_->TakeAnswer().value_or(live);
}

std::uint8_t Machine::PrinterStatus() {
  BeforePrinter();
  const std::uint8_t status = printer_.Status();
  AfterPrinter();
  return Answer(status);
}

std::uint8_t Machine::PrinterWrite(std::uint8_t byte) {
  BeforePrinter();
  const std::uint8_t status = printer_.Write(byte);
  AfterPrinter();
  return Answer(status);
}

// Needs a key waiting, since front() on an empty queue is undefined. An extended key takes two
// calls: ArrowUp gives 0, then 0x48 from pendingScan_.
std::uint8_t Machine::TakeKeyCode() {
  if (pendingScan_) {
    std::uint8_t scan = *pendingScan_;
    pendingScan_.reset();
    return scan;
  }
  InputEvent key = keys_.front();
  keys_.pop_front();
  if (key.Char == 0) pendingScan_ = key.Scan;
  return key.Char;
}

bool Machine::TakeBreak() {
  if (!break_) return false;
  break_ = false;
  // A break also discards the keys typed before it and the second half of an extended key.
  keys_.clear();
  pendingScan_.reset();
  return true;
}

std::int64_t Machine::TimeOfDayTicks() {
  return (startTicks_ + TicksAt(backend_.Now())) % TicksPerDay;
}

void Machine::Install(HandlerHook& hook) {
  {
    std::lock_guard lock(vectorMutex_);
    hook.Previous = tickVector_;
    hook.Owner = this;
    tickVector_ = &hook;
  }
  // Ticks start with the first handler and are not started again for later ones. The lock is
  // already released, as DispatchTick needs it.
  if (!ticksRunning_) {
    ticksRunning_ = true;
    backend_.StartTicks([this](std::int64_t tick) { DispatchTick(tick); });
  }
}

std::uint16_t Machine::Remove(std::uint8_t vector, std::string_view name) {
  if (vector != TimerTickVector) return 0;
  // Holding the lock waits out a tick in progress: once this returns, the handler gets no more.
  std::lock_guard lock(vectorMutex_);
  // Only the newest handler can be removed; the name of one beneath it gives 0.
  if (tickVector_ == nullptr || tickVector_->Name != name) return 0;
  HandlerHook* removed = tickVector_;
  tickVector_ = removed->Previous;
  removed->Owner = nullptr;
  return 1;
}

void Machine::Detach(HandlerHook& hook) {
  std::lock_guard lock(vectorMutex_);
  // Walks the links, not the hooks, so the head needs no case of its own. With C, B, A in the
  // chain, removing B makes C's Previous point to A.
  for (HandlerHook** link = &tickVector_; *link != nullptr; link = &(*link)->Previous) {
    if (*link == &hook) {
      *link = hook.Previous;
      break;
    }
  }
  hook.Owner = nullptr;
}

HandlerHook::~HandlerHook() {
  if (Owner != nullptr) Owner->Detach(*this);
}

HandlerHook* Machine::TickVector() {
  std::lock_guard lock(vectorMutex_);
  return tickVector_;
}

void Machine::DispatchTick(std::int64_t tick) {
  std::lock_guard lock(vectorMutex_);
  HandlerHook* hook = tickVector_;
  if (hook == nullptr) return;
  // fetch_add returns the count before this call. With a limit of 1 the first activation sees 0
  // and runs; one that comes while it is active sees 1, undoes its count and is skipped.
  if (hook->Active.fetch_add(1) >= hook->ActivationLimit) {
    hook->Active.fetch_sub(1);
    return;
  }
  hook->Calls.fetch_add(1);
  // Set before the routine runs, because SetSpeaker and WaitInTick take their times from the
  // cursor.
  tick_ = tick;
  tickCursor_.Begin(tick);
  InterruptContext context;
  inTick = true;
  try {
    hook->Routine(context, *hook);
  } catch (...) {
    // Undone on a throw too, or the activation would count as active for good and use up the
    // limit.
    inTick = false;
    hook->Active.fetch_sub(1);
    throw;
  }
  inTick = false;
  hook->Active.fetch_sub(1);
}

bool Registrations::Has(graphics::FontId font) const {
  if (font == graphics::DefaultFont) return true;
  // The range is checked before fonts_ is indexed.
  return font > graphics::DefaultFont && font <= graphics::GothicFont && fonts_[font];
}

bool Registrations::Add(BuiltInDriver) {
  if (refuseDriver_) return false;
  driver_ = true;
  return true;
}

bool Registrations::Add(graphics::FontId font) {
  if (refusedFont_ == font || font <= graphics::DefaultFont || font > graphics::GothicFont) {
    return false;
  }
  fonts_[font] = true;
  return true;
}

void Machine::Randomize() {
  std::int64_t sinceStart = TicksAt(backend_.Now());
  // The journal keeps ticks since the start, not the time of day; with the recorded start time the
  // replay arrives at the same seed.
  if (journal_ != nullptr && journal_->Recording()) journal_->Read(sinceStart);
  if (journal_ != nullptr && journal_->Replaying()) {
    sinceStart = journal_->TakeReading().value_or(sinceStart);
  }
  seedTick_ = (startTicks_ + sinceStart) % TicksPerDay;
  rng_.SeedFrom(TimeFromTicks(seedTick_));
}

void Machine::AwaitClockChange() {
  for (;;) {
    const std::int64_t tick = TicksAt(backend_.Now());
    std::optional<std::int64_t> next;
    if (journal_ != nullptr && journal_->Replaying()) next = journal_->NextReading();
    // Live, this waits until the tick differs from the one Randomize last seeded from, so that
    // seeding again gives another sequence. On replay it waits for the tick of the next recorded
    // reading instead.
    if (next ? tick >= *next : (startTicks_ + tick) % TicksPerDay != seedTick_) return;
    // The clock moves on at the start of the next timer tick.
    WaitMain(TickTime(next ? *next : tick + 1));
  }
}

// ---- Published services ----

bool KeyPressed() {
  Machine& pc = Pc();
  pc.BeginQuery();
  return pc.KeyWaiting();
}

std::uint8_t ReadKey() {
  Machine& pc = Pc();
  pc.BeginQuery();
  for (;;) {
    // Checked ahead of the keys, so a break ends the run even when keys are waiting.
    if (pc.TakeBreak()) Halt(255);
    if (pc.KeyWaiting()) return pc.TakeKeyCode();
    pc.WaitMain(std::nullopt);
  }
}

void WaitForKey() {
  Machine& pc = Pc();
  pc.BeginQuery();
  while (!pc.KeyWaiting()) pc.WaitMain(std::nullopt);
}

void Machine::SetSpeaker(std::uint16_t divisor) {
  if (inTick) {
    backend_.SetSpeaker(tickCursor_.At(), divisor, tick_);
  } else {
    backend_.SetSpeaker(backend_.Now(), divisor, std::nullopt);
  }
}

// Moves the cursor on as well, so a speaker change after a Delay in the same tick is stamped later
// by that much.
void Machine::WaitInTick(Nanos duration) { backend_.SleepInTick(tickCursor_.Advance(duration)); }

void Sound(std::uint16_t hz) {
  // The PC timer's 1.193 MHz divided by 18 is about 66,000, too much for a 16-bit divisor; 19
  // gives about 62,800. Lower values leave the speaker as it is.
  if (hz <= 18) return;
  Pc().SetSpeaker(SoundDivisor(hz));
}

void NoSound() { Pc().SetSpeaker(0); }

void Delay(std::uint16_t ms) {
  Machine& pc = Pc();
  if (ms == 0) return;
  if (inTick) {
    pc.WaitInTick(Millis(ms));
    return;
  }
  // The deadline is fixed once, so waking early for input does not lengthen the delay.
  Nanos deadline = pc.Io().Now() + Millis(ms);
  while (pc.Io().Now() < deadline) pc.WaitMain(deadline);
}

TimeOfDay TimeFromTicks(std::int64_t ticks) {
  // DOS turns the tick count into hundredths of a second, rounding down.
  std::int64_t centis =
      static_cast<std::int64_t>(static_cast<__int128>(ticks) * TimerCountsPerTick * 100 / TimerHz);
  // For example, 754321 hundredths come out as 2:05:43.21.
  TimeOfDay t;
  t.Hundredths = static_cast<std::uint16_t>(centis % 100);
  t.Second = static_cast<std::uint16_t>(centis / 100 % 60);
  t.Minute = static_cast<std::uint16_t>(centis / 6000 % 60);
  t.Hour = static_cast<std::uint16_t>(centis / 360000 % 24);
  return t;
}

TimeOfDay GetTime() { return TimeFromTicks(Pc().TimeOfDayTicks()); }

void Randomize() { Pc().Randomize(); }

std::uint16_t Random(std::uint16_t n) { return Pc().Random(n); }

void AwaitClockChange() { Pc().AwaitClockChange(); }

void InstallHandler(HandlerHook& hook, std::uint8_t vector, std::uint16_t /*stackSize*/,
                    std::uint8_t activationLimit, TickRoutine routine, std::string_view name) {
  if (vector != TimerTickVector)
    throw std::invalid_argument("only the timer tick vector is served");
  hook.Name = std::string(name.substr(0, MaxHandlerName));
  hook.Routine = std::move(routine);
  hook.ActivationLimit = activationLimit;
  // Comes last: a tick may call the hook as soon as it is linked, so its routine and limit must be
  // set by then.
  Pc().Install(hook);
}

std::uint16_t RemoveHandler(std::uint8_t vector, std::string_view name) {
  return Pc().Remove(vector, name);
}

}  // namespace platform
