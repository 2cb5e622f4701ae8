// The PC the game runs on: one per run. It owns the graphics library's state, the keyboard
// buffer, the random generator and the interrupt vectors, and reaches the world through a
// backend and a printer port. The published services find it through Pc().
#pragma once
#include <array>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <string_view>

#include "platform/Backend.h"
#include "platform/Interrupts.h"
#include "platform/Journal.h"
#include "platform/PrinterPort.h"
#include "platform/Services.h"
#include "platform/Ticks.h"
#include "platform/graphics/Device.h"

namespace platform {

// One OutTextXY call: the text and point it was given, and the settings it is drawn with.
struct TextCall {
  std::string_view Text;
  int X = 0, Y = 0;
  graphics::TextSettings Style;
  int Colour = 0;
  int Page = 0;  // the active page
};

// Told of every OutTextXY call, of pages cleared and of the page about to be presented. A
// backend that is also a TextObserver (the simulated PC, which keeps a log of the screen's text;
// the page, which hands the words to assistive technology) is told by its machine; others cost
// one null test.
class TextObserver {
 public:
  virtual void TextDrawn(const TextCall& call) = 0;
  virtual void PageCleared(int /*page*/) {}
  virtual void PageShown(int /*page*/) {}

 protected:
  ~TextObserver() = default;
};

// The graphics library's built-in driver; its built-in fonts are graphics::FontId.
enum class BuiltInDriver : std::uint8_t { EgaVga };

// What the program has registered of the driver and fonts linked into it.
class Registrations {
 public:
  bool Has(BuiltInDriver) const { return driver_; }
  // The default font is always there; the stroked ones once registered.
  bool Has(graphics::FontId font) const;
  // False when refused.
  bool Add(BuiltInDriver);
  bool Add(graphics::FontId font);
  // For tests: this registration is refused, as a damaged linked-in file would be.
  void Refuse(BuiltInDriver) { refuseDriver_ = true; }
  void Refuse(graphics::FontId font) { refusedFont_ = font; }

 private:
  bool driver_ = false;
  bool refuseDriver_ = false;
  std::array<bool, graphics::GothicFont + 1> fonts_{};
  std::optional<graphics::FontId> refusedFont_;
};

class Machine {
 public:
  Machine(Backend& backend, PrinterPort& printer);
  ~Machine();
  Machine(const Machine&) = delete;
  Machine& operator=(const Machine&) = delete;

  Backend& Io() { return backend_; }
  graphics::Device& Gfx() { return gfx_; }

  // The graphics library's state beside its pages.
  Registrations& Registered() { return registered_; }
  // Graphics mode: the display opens and the pages start afresh; false when no display can be
  // had. Leaving it closes the display.
  bool EnterGraphicsMode();
  void LeaveGraphicsMode();
  bool InGraphicsMode() const { return inGraphicsMode_; }
  // The library's last error (0: none), kept until taken.
  void SetGraphResult(int error) { graphResult_ = error; }
  int TakeGraphResult();
  // Who is told of the texts drawn; nullptr for nobody.
  TextObserver* Texts() const { return texts_; }

  // Main flow: show what changed, wait for the deadline or for input, take the input.
  void WaitMain(std::optional<Nanos> deadline);
  // Presents the visible page if it changed since it was last shown.
  void ShowChanges();

  // The first parallel port. The screen is brought up to date first, held pictures included,
  // as the PC showed its picture while the printer was fed, however long that took. A run told
  // to end while the port waited ends as soon as it returns.
  std::uint8_t PrinterStatus();
  std::uint8_t PrinterWrite(std::uint8_t byte);
  // Moves backend input into the keyboard buffer; ends the run on Quit.
  void Pump();
  // For long work of the main flow between its waits (reading a large file): every few
  // milliseconds, takes the input that came, so that a run told to end ends at once.
  void Attend();

  // The run's journal, attached before the game starts: recording keeps what the run takes from
  // outside; replaying takes it from there instead (the player's keys are passed over until the
  // recording has no more, closing the window still ends the run). nullptr: neither.
  void Attach(Journal* journal);
  // The game's own question to the keyboard (KeyPressed, ReadKey, WaitForKey) is about to look:
  // the input that came is taken first. Each input is recorded with the number of questions that
  // had looked before it came, so that replayed it reaches the game at the same question.
  void BeginQuery();

  // Keyboard buffer, as the BIOS keeps it (15 keys).
  bool KeyWaiting() const { return pendingScan_.has_value() || !keys_.empty(); }
  std::uint8_t TakeKeyCode();
  bool TakeBreak();

  std::int64_t TimeOfDayTicks();
  // Seeds the generator from the time of day, remembering the tick it read.
  void Randomize();
  // Returns once the time of day differs from the one the last Randomize read; replayed, once
  // the clock has reached the recording's next reading.
  void AwaitClockChange();
  std::uint16_t Random(std::uint16_t n) { return rng_.Next(n); }
  // The tick the last Randomize read; -1 before the first.
  std::int64_t SeedTick() const { return seedTick_; }

  // The speaker, from the main flow or the tick routine: the change carries Now(), or inside the
  // routine its own time and tick.
  void SetSpeaker(std::uint16_t divisor);
  // Tick routine only: its own time moves on by `duration`, to which the backend may sleep.
  void WaitInTick(Nanos duration);

  // Vector 1Ch.
  void Install(HandlerHook& hook);
  std::uint16_t Remove(std::uint8_t vector, std::string_view name);
  HandlerHook* TickVector();
  // Takes a hook off the vector wherever it stands in the chain.
  void Detach(HandlerHook& hook);

  static constexpr std::size_t KeyBufferSize = 15;

 private:
  void DispatchTick(std::int64_t tick);
  void BeforePrinter();
  void AfterPrinter();
  std::uint8_t Answer(std::uint8_t live);
  void Take(const InputEvent& event);
  bool ReplayingInput() const {
    return journal_ != nullptr && journal_->Replaying() && journal_->InputsLeft();
  }
  void PumpBackend();

  Backend& backend_;
  PrinterPort& printer_;
  graphics::Device gfx_;
  Registrations registered_;
  bool inGraphicsMode_ = false;
  int graphResult_ = 0;
  TextObserver* texts_ = nullptr;
  std::deque<InputEvent> keys_;
  std::optional<std::uint8_t> pendingScan_;
  bool break_ = false;
  RandomGenerator rng_;
  std::int64_t seedTick_ = -1;
  Journal* journal_ = nullptr;
  std::int64_t queries_ = 0;
  std::int64_t startTicks_ = 0;
  std::mutex vectorMutex_;
  HandlerHook* tickVector_ = nullptr;  // nullptr: the BIOS's own, which does nothing
  bool ticksRunning_ = false;
  // The routine's own time and the tick it serves: the tick's thread's alone, under vectorMutex_.
  TickCursor tickCursor_;
  std::int64_t tick_ = 0;
  Nanos attended_ = -(Nanos{1} << 60);  // the first call attends
};

// The machine of the current run.
Machine& Pc();
// Machine::Attend on the current run's machine; nothing without one.
void AttendIfRunning();
// True while the tick routine runs on this thread: the machine's one answer to whether a service
// is called from the routine or from the main flow.
bool InTickRoutine();

}  // namespace platform
