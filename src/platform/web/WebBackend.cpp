// The browser backend. The page's JavaScript host keeps the canvas, the key queue and the timers;
// the main flow suspends in Wait (Asyncify) and runs the ticks that came due from there.
#include "platform/web/WebBackend.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Keys.h"
#include "platform/ScreenText.h"
#include "platform/Ticks.h"
#include "platform/Utf8.h"
#include "platform/escp/Escp.h"
#include "platform/web/Host.h"
#include "platform/web/Seen.h"
#include "platform/web/SoundCapture.h"

namespace platform::web {

namespace {

// Runs the game's display, input, clock, speaker and printer on one thread against the page's host
// functions. Times inside are nanoseconds from the backend's start, while the host gets page-clock
// milliseconds. Wait is the hub: it runs due ticks, lets Poll drain the host's queue into input_,
// and otherwise gives control to the page until the next deadline. TakeInput then hands out the
// events one by one. PagePrinter stands apart and pairs each ejected sheet with the bytes that
// made it.
constexpr double NanosPerMilli = 1e6;

class WebBackend final : public Backend, public TextObserver, private TickClock {
 public:
  // origin_ must stay declared before timeOfDay_: members are initialised in that order, and
  // paramoro_host_start is given origin_.
  WebBackend() : origin_(paramoro_host_now()), timeOfDay_(paramoro_host_start(origin_)) {}

  bool OpenDisplay() override { return true; }
  void CloseDisplay() override {}
  void Present(const std::uint8_t* pixels, const Palette& palette) override {
    // Flattened to three bytes a colour, so colour 5 sits at bytes 15 to 17.
    std::array<std::uint8_t, 3 * 16> rgb{};
    for (std::size_t i = 0; i < palette.size(); ++i) {
      rgb[3 * i] = palette[i].R;
      rgb[3 * i + 1] = palette[i].G;
      rgb[3 * i + 2] = palette[i].B;
    }
    FramePresented(pixels, palette);
    paramoro_host_present(pixels, rgb.data());
    HandOverText();
  }

  // The page keeps a copy of the words on the screen for assistive technology.
  void TextDrawn(const TextCall& call) override { text_.Drawn(call); }
  void PageCleared(int page) override { text_.Cleared(page); }
  void PageShown(int page) override { shownPage_ = page; }

  Nanos Now() override { return ToNanos(paramoro_host_now()); }
  Nanos StartTimeOfDay() override {
    return static_cast<Nanos>(std::llround(timeOfDay_ * NanosPerMilli));
  }

  void Wait(std::optional<Nanos> deadline) override;
  std::optional<InputEvent> TakeInput() override;
  // Turns true only after Poll has read the page's stop, and then stays true.
  bool EndRequested() const override { return stopped_; }

  // One thread: the routine cannot sleep here, and need not: the tone changes it makes carry the
  // times they were meant for.
  void SleepInTick(Nanos) override {}
  void SetSpeaker(Nanos at, std::uint16_t divisor, std::optional<std::int64_t>) override {
    // The inverse of ToNanos: with origin_ at 200.0, an `at` of 1,500,000 gives page time 201.5.
    // The capture and the host get the same stamp.
    const double pageMs = origin_ + static_cast<double>(at) / NanosPerMilli;
    SpeakerChanged(pageMs, divisor);
    paramoro_host_speaker(pageMs, divisor);
  }
  void StartTicks(TickCall tick) override { ticks_.Start(Now(), std::move(tick)); }
  void StopTicks() override { ticks_.Stop(); }

 private:
  Nanos ToNanos(double pageMs) const {
    return static_cast<Nanos>(std::llround((pageMs - origin_) * NanosPerMilli));
  }
  // Only the pump's RunDue asks the clock; nothing here sleeps outside Wait.
  bool SleepUntil(Nanos) override { return false; }
  void Poll();
  void Key(const char* code, int modifiers, std::string_view text);
  void HandOverText();

  double origin_;     // page clock at Now() == 0, in ms
  double timeOfDay_;  // local time of day then, in ms since midnight
  TickPump ticks_;
  KeyTranslator keys_;
  std::deque<InputEvent> input_;
  bool stopped_ = false;
  ScreenText text_;
  int shownPage_ = 0;
  std::string sentText_;
};

// Runs with every Present, but calls the host only when the words differ from those last sent.
void WebBackend::HandOverText() {
  std::string lines;
  for (const std::string& line : text_.Lines(shownPage_)) lines += line + '\n';
  if (lines == sentText_) return;
  sentText_ = std::move(lines);
  paramoro_host_text(sentText_.data(), static_cast<int>(sentText_.size()));
}

// Empties the host's queue in one go, up to None. A Stop ends the reading at once and leaves
// anything behind it unread.
void WebBackend::Poll() {
  std::array<char, HostCodeSize> code{};
  std::array<char, 16> text{};
  int modifiers = 0;
  for (;;) {
    const auto kind = static_cast<HostInput>(
        paramoro_host_next_input(code.data(), static_cast<int>(code.size()), &modifiers,
                                 text.data(), static_cast<int>(text.size())));
    switch (kind) {
      case HostInput::None:
        return;
      case HostInput::Stop:
        stopped_ = true;
        return;
      case HostInput::Break:
        // Pushed without the length check that Key makes, so a full queue cannot lose a Break.
        input_.push_back({InputKind::Break, 0, 0});
        break;
      case HostInput::Key:
        Key(code.data(), modifiers, text.data());
        break;
    }
  }
}

void WebBackend::Key(const char* code, int modifiers, std::string_view text) {
  auto push = [this](const InputEvent& e) {
    // When the queue is full the new event is dropped and the older ones stay.
    if (input_.size() < InputQueueLength) input_.push_back(e);
  };
  KeyPress press;
  // A code without a usage goes on as 0, so its typed character can still count.
  press.Usage = UsageFromCode(code).value_or(0);
  std::size_t at = 0;
  if (!text.empty()) press.Character = NextUtf8(text, at).value_or(0);
  auto mod = [modifiers](int bit, KeyMods m) { return (modifiers & bit) != 0 ? m : KeyMods::None; };
  press.Mods = mod(HostModifier::Shift, KeyMods::Shift) | mod(HostModifier::Ctrl, KeyMods::Ctrl) |
               mod(HostModifier::Alt, KeyMods::Alt) | mod(HostModifier::NumLock, KeyMods::NumLock);
  press.Repeat = (modifiers & HostModifier::Repeat) != 0 ? KeyRepeat::Repeat : KeyRepeat::First;
  if (auto e = keys_.KeyDown(press)) push(*e);
  // The browser gives the typed character with the key-down itself.
  if (!text.empty()) {
    for (const InputEvent& e : keys_.Text(text)) push(e);
  }
}

// Returns on input, on a stop or once the deadline has passed; without a deadline only the first
// two end it. Due ticks run before these checks, so even a Wait whose deadline is already past
// runs them.
void WebBackend::Wait(std::optional<Nanos> deadline) {
  const TickObserver trace = [](std::int64_t k, Nanos lateness) {
    paramoro_host_tick(static_cast<double>(k), static_cast<double>(lateness) / NanosPerMilli);
  };
  for (;;) {
    ticks_.RunDue(*this, trace);
    Poll();
    if (!input_.empty() || stopped_) return;
    const Nanos now = Now();
    if (deadline && now >= *deadline) return;
    std::optional<Nanos> wake = deadline;
    // Sleeps to the earlier of the two: with a deadline at 50 ms and a tick at 20 ms it wakes at
    // 20, runs the tick and goes round again. With neither, the host gets -1.
    if (auto next = ticks_.NextDeadline()) wake = wake ? std::min(*wake, *next) : *next;
    paramoro_host_wait(wake ? origin_ + static_cast<double>(*wake) / NanosPerMilli : -1.0);
  }
}

std::optional<InputEvent> WebBackend::TakeInput() {
  if (input_.empty()) Poll();
  // Checked before the queue, so a stop overtakes events still waiting, and every later call gives
  // Quit again.
  if (stopped_) return InputEvent{InputKind::Quit, 0, 0};
  if (input_.empty()) return std::nullopt;
  InputEvent e = input_.front();
  input_.pop_front();
  return e;
}

class PagePrinter final : public PrinterPort {
 public:
  // Finish runs while bytes_ still exists, so a sheet it ejects can be handed over as usual.
  ~PagePrinter() override { paper_.Finish(); }
  std::uint8_t Status() override {
    return paramoro_host_printer_selected() != 0 ? ReadyStatus : NoPrinterStatus;
  }
  std::uint8_t Write(std::uint8_t byte) override {
    if (paramoro_host_printer_selected() == 0) return NoPrinterStatus;
    // Stored before Feed, which may eject the sheet and call HandOver: the ejecting byte then goes
    // with its own sheet.
    bytes_.push_back(byte);
    paper_.Feed(byte);
    return ReadyStatus;
  }

 private:
  // Each ejected sheet goes to the page with the bytes that made it.
  void HandOver(const escp::PrintedPage& sheet) {
    // Coordinates lie in pairs, but the count passed is of dots: three dots make six ints and a
    // count of 3.
    std::vector<int> xy;
    xy.reserve(2 * sheet.Dots.size());
    for (const escp::Dot& d : sheet.Dots) xy.insert(xy.end(), {d.X, d.Y});
    paramoro_host_printed(xy.data(), static_cast<int>(sheet.Dots.size()), bytes_.data(),
                          static_cast<int>(bytes_.size()));
    bytes_.clear();
  }

  std::vector<std::uint8_t> bytes_;
  // The callback holds `this`, so the port must stay at the address where it was built.
  escp::Paper paper_{[this](const escp::PrintedPage& sheet) { HandOver(sheet); }};
};

}  // namespace

std::unique_ptr<Backend> MakeWebBackend() { return std::make_unique<WebBackend>(); }
std::unique_ptr<PrinterPort> MakePagePrinter() { return std::make_unique<PagePrinter>(); }

}  // namespace platform::web
