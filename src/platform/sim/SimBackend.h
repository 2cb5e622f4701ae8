// The simulated PC: a virtual clock that moves only while the program waits, keys from a script,
// timer ticks at exact multiples of the tick period, and logs of what the speaker and the screen
// were told, texts included. The same script always gives the same pixels, notes and bytes.
#pragma once
#include <algorithm>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Backend.h"
#include "platform/Machine.h"
#include "platform/PrinterPort.h"
#include "platform/ScreenText.h"
#include "platform/Ticks.h"

namespace platform::sim {

// Where the simulated PC's clock starts unless a test says otherwise: 10:00:00.
constexpr Nanos DefaultStartTimeOfDay = Millis(10LL * 3600 * 1000);

// The game waited for a key and the script had none left, or the clock passed the time limit.
struct ScriptExhausted {};

struct SpeakerEvent {
  Nanos At;
  std::uint16_t Divisor;  // 0: silent
  bool operator==(const SpeakerEvent&) const = default;
};

struct Presented {
  Nanos At;
  std::vector<std::uint8_t> Pixels;
  Palette Colours;
};

// One text the game drew, as it asked for it.
struct DrawnText {
  Nanos At;
  std::string Text;
  int X, Y;
  graphics::TextSettings Style;
  int Colour;
  int Page;
};

class SimBackend final : public Backend, public TextObserver {
 public:
  // Time of day at the start, in nanoseconds since midnight.
  explicit SimBackend(Nanos startTimeOfDay = DefaultStartTimeOfDay);

  // ---- Script. Entries arrive in order. An entry without a time arrives when the game waits
  // for a key with none waiting; one with a time arrives at that virtual time (or when the entry
  // before it has arrived, if later).
  SimBackend& Type(std::string_view text);                  // one key per character
  SimBackend& Key(std::uint8_t ch, std::uint8_t scan = 0);  // ch 0: a key without a character
  SimBackend& KeyAt(Nanos at, std::uint8_t ch, std::uint8_t scan = 0);
  SimBackend& BreakKey(std::optional<Nanos> at = std::nullopt);
  SimBackend& QuitAt(Nanos at);
  // Runs at the given virtual time, between the program's steps.
  SimBackend& ActionAt(Nanos at, std::function<void()> action);
  bool ScriptDone() const { return script_.empty() && input_.empty(); }

  void SetDisplayAvailable(bool available) { displayAvailable_ = available; }
  // A run that goes on past this virtual time ends as if the script had run out.
  void SetTimeLimit(Nanos limit) { timeLimit_ = limit; }
  // Keep a copy of every frame presented (off by default: the last one is always kept).
  void KeepFrames(bool keep) { keepFrames_ = keep; }
  // Keep every OutTextXY call, empty texts too (off by default, so that long runs stay small).
  void KeepTexts(bool keep) { keepTexts_ = keep; }
  // Told of each frame as it is presented and of each speaker change as it is made, so that a
  // whole run can be followed (into a video) without keeping its frames.
  using PresentWatch = std::function<void(Nanos at, const std::uint8_t* pixels, const Palette&)>;
  using SpeakerWatch = std::function<void(Nanos at, std::uint16_t divisor)>;
  void WatchPresents(PresentWatch watch) { presentWatch_ = std::move(watch); }
  void WatchSpeaker(SpeakerWatch watch) { speakerWatch_ = std::move(watch); }

  // ---- What happened.
  const std::vector<SpeakerEvent>& SpeakerCalls() const { return speaker_; }
  std::uint16_t SpeakerNow() const { return speakerNow_; }
  const std::vector<Presented>& Frames() const { return frames_; }
  const Presented* LastFrame() const { return last_ ? &*last_ : nullptr; }
  int PresentCount() const { return presents_; }
  const std::vector<DrawnText>& Texts() const { return texts_; }
  // The words of the page last presented, as a reader takes them in.
  std::vector<std::string> ShownText() const { return screenText_.Lines(shownPage_); }
  bool DisplayOpen() const { return displayOpen_; }
  bool TicksRunning() const { return ticks_.Running(); }

  // ---- Backend.
  bool OpenDisplay() override;
  void CloseDisplay() override;
  void Present(const std::uint8_t* pixels, const Palette& palette) override;
  Nanos Now() override { return now_; }
  Nanos StartTimeOfDay() override { return startTimeOfDay_; }
  void Wait(std::optional<Nanos> deadline) override;
  std::optional<InputEvent> TakeInput() override;
  // A simulated run ends only through its script.
  bool EndRequested() const override { return false; }
  // The routine's waits take virtual time, so ticks that fall inside a long routine are dropped:
  // the virtual clock stands at the routine's own time all through it.
  void SleepInTick(Nanos until) override { now_ = std::max(now_, until); }
  void SetSpeaker(Nanos at, std::uint16_t divisor, std::optional<std::int64_t> tick) override;
  void StartTicks(TickCall tick) override;
  void StopTicks() override { ticks_.Stop(); }

  // ---- TextObserver.
  void TextDrawn(const TextCall& call) override;
  void PageCleared(int page) override { screenText_.Cleared(page); }
  void PageShown(int page) override { shownPage_ = page; }

 private:
  struct Entry {
    std::optional<Nanos> At;
    InputEvent Event;
    std::function<void()> Action;
  };
  void AdvanceTo(Nanos t);
  void Release(bool waitingForKey);

  Nanos startTimeOfDay_;
  Nanos now_ = 0;
  Nanos timeLimit_ = Millis(4LL * 3600 * 1000);
  std::deque<Entry> script_;
  std::deque<InputEvent> input_;
  TickPump ticks_;
  std::vector<SpeakerEvent> speaker_;
  std::uint16_t speakerNow_ = 0;
  bool displayAvailable_ = true;
  bool displayOpen_ = false;
  bool keepFrames_ = false;
  bool keepTexts_ = false;
  std::vector<DrawnText> texts_;
  ScreenText screenText_;
  int shownPage_ = 0;
  std::vector<Presented> frames_;
  PresentWatch presentWatch_;
  SpeakerWatch speakerWatch_;
  std::optional<Presented> last_;
  int presents_ = 0;
};

// A printer that keeps every byte it is sent.
class MemoryPrinter final : public PrinterPort {
 public:
  explicit MemoryPrinter(std::uint8_t status = ReadyStatus) : status_(status) {}
  std::uint8_t Status() override { return status_; }
  std::uint8_t Write(std::uint8_t byte) override {
    bytes_.push_back(byte);
    return status_;
  }
  void SetStatus(std::uint8_t status) { status_ = status; }
  const std::vector<std::uint8_t>& Bytes() const { return bytes_; }

 private:
  std::uint8_t status_;
  std::vector<std::uint8_t> bytes_;
};

}  // namespace platform::sim
