// The desktop backend: the adapter that wires the window, the keyboard's events, the main flow's
// sleep, the speaker's sound device, the tick thread, screenshots, the sound and video captures,
// the trace and the signals that end the run (SIGINT, SIGTERM, SIGHUP; also a closed window or a
// lost display).
#include "platform/sdl/Desktop.h"

#include <SDL.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include "platform/Diagnostics.h"
#include "platform/sdl/Captures.h"
#include "platform/sdl/Clock.h"
#include "platform/sdl/DesktopFolders.h"
#include "platform/sdl/EventWait.h"
#include "platform/sdl/Events.h"
#include "platform/sdl/Screenshot.h"
#include "platform/sdl/Signals.h"
#include "platform/sdl/Sound.h"
#include "platform/sdl/TickThread.h"
#include "platform/sdl/Trace.h"
#include "platform/sdl/Window.h"

namespace platform::sdl {

namespace {

// libX11 parses the locale's whole Compose file (thousands of lines) each time SDL opens its input
// method; given a cache folder it reads the parsed table back instead. Dead keys compose as
// before. A player's own XCOMPOSECACHE or ~/.compose-cache stands; libX11 caches nothing for root.
void CacheComposeTable() {
  namespace fs = std::filesystem;
  const char* home = std::getenv("HOME");
  const char* xdg = std::getenv("XDG_CACHE_HOME");
  std::error_code error;
  if (std::getenv("XCOMPOSECACHE") != nullptr || geteuid() == 0 || home == nullptr ||
      *home != '/' || fs::exists(fs::path(home) / ".compose-cache", error))
    return;
  const fs::path folder =
      (xdg != nullptr && *xdg == '/' ? fs::path(xdg) : fs::path(home) / ".cache") / "paramoro";
  fs::create_directories(folder, error);
  if (fs::is_directory(folder, error)) setenv("XCOMPOSECACHE", folder.c_str(), 0);
}

// Whether the player named a display or a video driver: only then is a window that cannot be had
// worth its reason beside the game's own line that there is no display.
bool DisplayAskedFor() {
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER"}) {
    if (const char* value = std::getenv(name); value != nullptr && *value != 0) return true;
  }
  return false;
}

class DesktopBackend final : public Desktop {
 public:
  DesktopBackend();
  ~DesktopBackend() override;

  bool OpenDisplay() override;
  void CloseDisplay() override;
  void Present(const std::uint8_t* pixels, const Palette& palette) override;
  void PresentHeld() override;
  bool KeepUp() override;
  Nanos Now() override { return clock_.Now(); }
  Nanos StartTimeOfDay() override { return clock_.StartTimeOfDay(); }
  void Wait(std::optional<Nanos> deadline) override;
  std::optional<InputEvent> TakeInput() override;
  bool EndRequested() const override { return quit_; }
  // To the absolute time of the routine's own, so an oversleep neither adds up nor moves the
  // sound: what the routine does next is stamped where it was meant to happen.
  void SleepInTick(Nanos until) override { std::this_thread::sleep_until(clock_.At(until)); }
  void SetSpeaker(Nanos at, std::uint16_t divisor, std::optional<std::int64_t> tick) override {
    sound_.Set(at, divisor, tick);
    captures_.Tone(at, divisor);
  }
  void StartTicks(TickCall tick) override;
  void StopTicks() override { ticks_.Stop(); }

 private:
  void PollEvents();
  void Handle(const SDL_Event& event) { events_.Handle(event, window_.get(), clock_.Now()); }
  // Presents a held picture whose time has come.
  void PresentDue(Nanos now);
  void Push(const InputEvent& event);
  void RequestQuit();
  void DisplayLost();
  void SaveScreenshot();
  void ToggleVideo();
  // The window put its picture on the screen at `at`.
  void Presented(Nanos at);

  Clock clock_;
  Trace trace_;
  Sound sound_{clock_, trace_};
  std::unique_ptr<Window> window_;
  TickThread ticks_{clock_};
  WindowEvents events_{{[this](const InputEvent& key) { Push(key); }, [this] { quit_ = true; },
                        [this] { SaveScreenshot(); },
                        [this] { captures_.ToggleSound(clock_.Now()); },
                        [this] { ToggleVideo(); }}};
  std::deque<InputEvent> input_;
  std::atomic<bool> quit_{false};
  EventWait sleep_{clock_};
  bool displayLost_ = false;
  Screenshots shots_{PictureFolders(ProcessEnvironment()),
                     ShotSizeFrom(std::getenv("PARAMORO_SCREENSHOT"))};
  Captures captures_{shots_, clock_, trace_};
  std::unique_ptr<SignalWatch> signals_;
  // No display was named at all: said once the game's own line is out.
  bool noDisplay_ = false;
};

DesktopBackend::DesktopBackend() {
  // Our own handlers end the run with 255; SDL's would only post a quit event once video is up.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  SDL_SetHint(SDL_HINT_RENDER_VSYNC, "0");
  // A Wayland compositor ties the window to its launcher by the app id, which SDL takes from the
  // environment only (X11's class stays the program's name, the entry's StartupWMClass); a
  // player's own choice stands.
  setenv("SDL_VIDEO_WAYLAND_WMCLASS", PARAMORO_APP_ID, 0);
  CacheComposeTable();
  signals_ = std::make_unique<SignalWatch>([this] { RequestQuit(); });
  // The steady clock's reading at backend time 0, to line the trace up with other recordings.
  trace_.Add("clock", std::chrono::nanoseconds(clock_.At(0).time_since_epoch()).count(), 0);
}

DesktopBackend::~DesktopBackend() {
  ticks_.Stop();
  // A run that ends while capturing still finishes the files.
  captures_.Finish(clock_.Now());
  CloseDisplay();
  const bool audioClosed = sound_.Close();
  trace_.Write();
  if (noDisplay_) Report("no display: neither DISPLAY nor WAYLAND_DISPLAY is set");
  // Watched to the end, so that a signal while the run closes neither kills it nor loses the
  // trace; a second one still ends the process at once.
  signals_.reset();
  // A lost display is not closed (see Window): SDL would meet the broken connections again.
  // Nor is SDL while a sound device left behind still runs in it: SDL_Quit frees what it reads.
  if (!displayLost_ && audioClosed) SDL_Quit();
}

bool DesktopBackend::OpenDisplay() {
  if (window_) return true;
  std::string error;
  window_ = Window::Open(error, [this] { DisplayLost(); });
  if (!window_) {
    // Without a display at all, the game's own line says so, and this backend what it missed
    // once that line is out.
    if (DisplayAskedFor()) {
      Report("cannot open the game's window (" + error + ")");
    } else {
      noDisplay_ = true;
    }
    return false;
  }
  trace_.Add("presenter", PresenterName(window_->Path()));
  sleep_.WindowOpen(true);
  return true;
}

void DesktopBackend::CloseDisplay() {
  if (!window_) return;
  sleep_.WindowOpen(false);
  window_.reset();
}

void DesktopBackend::Present(const std::uint8_t* pixels, const Palette& palette) {
  if (!window_) return;
  Nanos now = clock_.Now();
  window_->Show(pixels, palette, now);
  if (!window_->FramePending()) Presented(now);
}

void DesktopBackend::PresentHeld() {
  if (!window_ || !window_->FramePending()) return;
  const Nanos now = clock_.Now();
  window_->PresentNow(now);
  Presented(now);
}

bool DesktopBackend::KeepUp() {
  PollEvents();
  PresentDue(clock_.Now());
  return quit_;
}

void DesktopBackend::PollEvents() {
  SDL_Event event;
  while (window_ && !window_->Lost() && SDL_PollEvent(&event)) Handle(event);
}

void DesktopBackend::PresentDue(Nanos now) {
  if (!window_ || !window_->FramePending()) return;
  window_->PresentIfDue(now);
  if (!window_->FramePending()) Presented(now);
}

void DesktopBackend::Presented(Nanos at) {
  trace_.Add("present", at, window_->LastPresentCost());
  captures_.Presented(at, window_->Pixels().data(), window_->Colours());
}

void DesktopBackend::Wait(std::optional<Nanos> deadline) {
  // The game has started and waits for the first time: its tones come later, the device is
  // opened now so that none waits for it.
  sound_.Open();
  for (;;) {
    Nanos now = clock_.Now();
    // Presenting first: what it takes in from the display is handled before the wait.
    PresentDue(now);
    PollEvents();
    if (!input_.empty() || quit_) return;
    if (deadline && now >= *deadline) return;
    std::optional<Nanos> wake = deadline;
    if (window_ && window_->FramePending()) {
      wake = wake ? std::min(*wake, window_->FrameDue()) : window_->FrameDue();
    }
    // The tune's rests are short, but its routine may sound at any tick: the device stays.
    if (!ticks_.Running()) {
      if (std::optional<Nanos> release = sound_.ReleaseIfQuiet(now)) {
        wake = wake ? std::min(*wake, *release) : *release;
      }
    }
    if (auto event = sleep_.Sleep(window_.get(), wake, now, quit_)) Handle(*event);
  }
}

std::optional<InputEvent> DesktopBackend::TakeInput() {
  if (quit_) return InputEvent{InputKind::Quit, 0, 0};
  if (input_.empty()) PollEvents();
  if (quit_) return InputEvent{InputKind::Quit, 0, 0};
  if (input_.empty()) return std::nullopt;
  InputEvent event = input_.front();
  input_.pop_front();
  return event;
}

void DesktopBackend::Push(const InputEvent& event) {
  trace_.Add("key", clock_.Now(), event.Char);
  if (input_.size() < InputQueueLength) input_.push_back(event);
}

void DesktopBackend::RequestQuit() {
  quit_ = true;
  sleep_.Wake();
}

// On the main thread, inside the SDL call that met the broken connection: the run is marked
// ended, and the main flow ends it once that call has returned.
void DesktopBackend::DisplayLost() {
  displayLost_ = true;
  quit_ = true;
  trace_.Add("display-lost", clock_.Now(), 0);
  Report("the connection to the display was lost; the game ends");
}

void DesktopBackend::SaveScreenshot() {
  if (!window_ || window_->Pixels().empty()) return;
  Report(shots_.Save(window_->Pixels().data(), window_->Colours()).Message);
}

void DesktopBackend::ToggleVideo() {
  const bool shown = window_ && !window_->Pixels().empty();
  captures_.ToggleVideo(clock_.Now(), shown ? window_->Pixels().data() : nullptr,
                        shown ? window_->Colours() : Palette{});
}

void DesktopBackend::StartTicks(TickCall tick) {
  // The routine may sound at its first tick: the device is not to keep it waiting.
  sound_.Expect(clock_.Now());
  ticks_.Start(std::move(tick),
               [this](std::int64_t k, Nanos lateness) { trace_.Add("tick", k, lateness); });
}

}  // namespace

std::unique_ptr<Desktop> MakeDesktopBackend() { return std::make_unique<DesktopBackend>(); }

}  // namespace platform::sdl
