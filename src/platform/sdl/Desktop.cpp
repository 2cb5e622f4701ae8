// The desktop backend: window and keyboard on the main thread, the tick on its own thread, the
// speaker in the audio callback, and the run's end on SIGINT, SIGTERM, SIGHUP, a closed window or
// a lost display.
#include "platform/sdl/Desktop.h"

#include <SDL.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/sdl/AudioOut.h"
#include "platform/sdl/Clock.h"
#include "platform/sdl/DesktopFolders.h"
#include "platform/sdl/KeyMap.h"
#include "platform/sdl/Screenshot.h"
#include "platform/sdl/Signals.h"
#include "platform/sdl/TickThread.h"
#include "platform/sdl/Window.h"

namespace platform::sdl {

namespace {

// What PARAMORO_TRACE asks to be written at the end of the run, for the measurement scripts.
class Trace {
 public:
  Trace() {
    if (const char* path = std::getenv("PARAMORO_TRACE"); path != nullptr && *path != 0) {
      path_ = path;
      lines_.reserve(1 << 14);
    }
  }
  bool On() const { return !path_.empty(); }
  void Add(const char* kind, long long a, long long b) {
    if (!On()) return;
    std::lock_guard lock(mutex_);
    if (lines_.size() >= MaxLines) return;
    char line[96];
    std::snprintf(line, sizeof line, "%s %lld %lld\n", kind, a, b);
    lines_.emplace_back(line);
  }
  void Add(const char* kind, const char* word) {
    if (!On()) return;
    std::lock_guard lock(mutex_);
    lines_.push_back(std::string(kind) + ' ' + word + '\n');
  }
  void Write() {
    if (!On()) return;
    std::lock_guard lock(mutex_);
    std::ofstream out(path_);
    for (const std::string& line : lines_) out << line;
    lines_.clear();
  }

 private:
  static constexpr std::size_t MaxLines = 1'000'000;
  std::string path_;
  std::mutex mutex_;
  std::vector<std::string> lines_;
};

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
  void SetSpeaker(Nanos at, std::uint16_t divisor, std::optional<std::int64_t> tick) override;
  void StartTicks(TickCall tick) override;
  void StopTicks() override { ticks_.Stop(); }

 private:
  void PollEvents();
  // Presents a held picture whose time has come.
  void PresentDue(Nanos now);
  // Sleeps until `wake`, an event for the window or a request to end.
  void Block(std::optional<Nanos> wake, Nanos now);
  // Lets the sound device go after a while of silence outside the tick routine's time; when
  // that is still to come, the time to look again.
  std::optional<Nanos> ReleaseAudioIfQuiet(Nanos now);
  void Handle(const SDL_Event& event);
  void Push(const InputEvent& event);
  void RequestQuit();
  void DisplayLost();
  void SaveScreenshot();

  Clock clock_;
  Trace trace_;
  std::mutex speakerMutex_;  // orders the changes from both threads; guards audio_
  std::uint16_t speaker_ = 0;
  std::unique_ptr<AudioOut> audio_;
  std::unique_ptr<Window> window_;
  TickThread ticks_{clock_};
  DesktopKeys keys_;
  std::deque<InputEvent> input_;
  std::atomic<bool> quit_{false};
  std::mutex wakeMutex_;
  std::condition_variable wake_;
  bool eventsUp_ = false;  // SDL events can be pushed (guarded by wakeMutex_)
  // Wakes a wait on the X connection: SDL's own wake-up would go through a second connection
  // to the display, whose loss Xlib answers by ending the process.
  int wakeFd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  bool displayLost_ = false;
  Screenshots shots_{PictureFolders(ProcessEnvironment())};
  std::unique_ptr<SignalWatch> signals_;
};

DesktopBackend::DesktopBackend() {
  // Our own handlers end the run with 255; SDL's would only post a quit event once video is up.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  SDL_SetHint(SDL_HINT_RENDER_VSYNC, "0");
  signals_ = std::make_unique<SignalWatch>([this] { RequestQuit(); });
  // The steady clock's reading at backend time 0, to line the trace up with other recordings.
  trace_.Add("clock", std::chrono::nanoseconds(clock_.At(0).time_since_epoch()).count(), 0);
}

DesktopBackend::~DesktopBackend() {
  ticks_.Stop();
  CloseDisplay();
  bool audioClosed = true;
  {
    std::lock_guard lock(speakerMutex_);
    if (audio_) {
      trace_.Add("audio-late", audio_->LateChanges(), audio_->Latency());
      audioClosed = audio_->Close();
    }
    audio_.reset();
  }
  trace_.Write();
  // Watched to the end, so that a signal while the run closes neither kills it nor loses the
  // trace; a second one still ends the process at once.
  signals_.reset();
  // A lost display is not closed (see Window): SDL would meet the broken connections again.
  // Nor is SDL while a sound device left behind still runs in it: SDL_Quit frees what it reads.
  if (!displayLost_ && audioClosed) SDL_Quit();
  if (wakeFd_ >= 0) close(wakeFd_);
}

bool DesktopBackend::OpenDisplay() {
  if (window_) return true;
  std::string error;
  window_ = Window::Open(error, [this] { DisplayLost(); });
  if (!window_) return false;
  trace_.Add("presenter", PresenterName(window_->Path()));
  {
    std::lock_guard lock(wakeMutex_);
    eventsUp_ = true;
  }
  std::lock_guard lock(speakerMutex_);
  if (!audio_) {
    audio_ = std::make_unique<AudioOut>(clock_);
    if (speaker_ != 0) audio_->Tone(clock_.Now(), speaker_);
  }
  return true;
}

void DesktopBackend::CloseDisplay() {
  if (!window_) return;
  {
    std::lock_guard lock(wakeMutex_);
    eventsUp_ = false;
  }
  window_.reset();
}

void DesktopBackend::Present(const std::uint8_t* pixels, const Palette& palette) {
  if (!window_) return;
  Nanos now = clock_.Now();
  window_->Show(pixels, palette, now);
  if (trace_.On() && !window_->FramePending())
    trace_.Add("present", now, window_->LastPresentCost());
}

void DesktopBackend::PresentHeld() {
  if (!window_ || !window_->FramePending()) return;
  const Nanos now = clock_.Now();
  window_->PresentNow(now);
  trace_.Add("present", now, window_->LastPresentCost());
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
  if (trace_.On() && !window_->FramePending())
    trace_.Add("present", now, window_->LastPresentCost());
}

void DesktopBackend::Wait(std::optional<Nanos> deadline) {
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
    if (std::optional<Nanos> release = ReleaseAudioIfQuiet(now)) {
      wake = wake ? std::min(*wake, *release) : *release;
    }
    Block(wake, now);
  }
}

void DesktopBackend::Block(std::optional<Nanos> wake, Nanos now) {
  int timeout = -1;
  if (wake) {
    Nanos ms = (*wake - now + 999'999) / 1'000'000;  // rounded up: never wake before it
    timeout = static_cast<int>(std::clamp<Nanos>(ms, 0, INT_MAX));
  }
  if (const int connection = window_ ? window_->EventDescriptor() : -1; connection >= 0) {
    // Events a present or a handler read in wait in Xlib's queue, where poll cannot see them.
    SDL_PumpEvents();
    if (SDL_HasEvents(SDL_FIRSTEVENT, SDL_LASTEVENT) == SDL_TRUE) return;
    pollfd fds[] = {{connection, POLLIN, 0}, {wakeFd_, POLLIN, 0}};
    if (poll(fds, 2, timeout) > 0 && (fds[1].revents & POLLIN) != 0) {
      std::uint64_t count = 0;
      [[maybe_unused]] ssize_t n = read(wakeFd_, &count, sizeof count);
    }
  } else if (window_) {
    SDL_Event event;
    const int got = timeout < 0 ? SDL_WaitEvent(&event) : SDL_WaitEventTimeout(&event, timeout);
    if (got) Handle(event);
  } else {
    std::unique_lock lock(wakeMutex_);
    auto quitting = [this] { return quit_.load(); };
    if (wake) {
      wake_.wait_until(lock, clock_.At(*wake), quitting);
    } else {
      wake_.wait(lock, quitting);
    }
  }
}

std::optional<Nanos> DesktopBackend::ReleaseAudioIfQuiet(Nanos now) {
  // The tune's rests are short, but its routine may sound at any tick: the device stays.
  if (ticks_.Running()) return std::nullopt;
  std::lock_guard lock(speakerMutex_);
  if (!audio_) return std::nullopt;
  audio_->ReleaseIfQuiet(now);
  return audio_->ReleaseDue();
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

void DesktopBackend::Handle(const SDL_Event& event) {
  Nanos now = clock_.Now();
  switch (event.type) {
    case SDL_QUIT:
      quit_ = true;
      break;
    case SDL_WINDOWEVENT:
      switch (event.window.event) {
        case SDL_WINDOWEVENT_CLOSE:
          quit_ = true;
          break;
        case SDL_WINDOWEVENT_EXPOSED:
        case SDL_WINDOWEVENT_SIZE_CHANGED:
        case SDL_WINDOWEVENT_SHOWN:
        case SDL_WINDOWEVENT_RESTORED:
          if (window_) window_->Redraw(now);
          break;
        default:
          break;
      }
      break;
    case SDL_RENDER_TARGETS_RESET:
    case SDL_RENDER_DEVICE_RESET:
      if (window_) {
        window_->ResetTextures();
        window_->Redraw(now);
      }
      break;
    case SDL_KEYDOWN: {
      KeyResult result = keys_.KeyDown(
          event.key.keysym, event.key.repeat != 0 ? KeyRepeat::Repeat : KeyRepeat::First);
      if (result.Event) Push(*result.Event);
      if (result.Window == WindowKey::ToggleFullScreen && window_) window_->ToggleFullScreen(now);
      if (result.Window == WindowKey::Screenshot) SaveScreenshot();
      break;
    }
    case SDL_TEXTINPUT:
      for (const InputEvent& key : keys_.Text(event.text.text)) Push(key);
      break;
    default:
      break;
  }
}

void DesktopBackend::RequestQuit() {
  quit_ = true;
  {
    std::lock_guard lock(wakeMutex_);
    if (eventsUp_) {
      SDL_Event wakeUp{};
      wakeUp.type = SDL_USEREVENT;
      SDL_PushEvent(&wakeUp);
    }
  }
  if (wakeFd_ >= 0) {
    const std::uint64_t one = 1;
    [[maybe_unused]] ssize_t n = write(wakeFd_, &one, sizeof one);
  }
  wake_.notify_all();
}

// On the main thread, inside the SDL call that met the broken connection: the run is marked
// ended, and the main flow ends it once that call has returned.
void DesktopBackend::DisplayLost() {
  displayLost_ = true;
  quit_ = true;
  trace_.Add("display-lost", clock_.Now(), 0);
  std::fputs("paramoro: the connection to the display was lost; the game ends\n", stderr);
}

void DesktopBackend::SaveScreenshot() {
  if (!window_ || window_->Pixels().empty()) return;
  const SavedShot shot = shots_.Save(window_->Pixels().data(), window_->Colours());
  std::fprintf(stderr, "%s\n", shot.Line.c_str());
}

void DesktopBackend::SetSpeaker(Nanos at, std::uint16_t divisor,
                                std::optional<std::int64_t> tick) {
  std::lock_guard lock(speakerMutex_);
  speaker_ = divisor;
  // A tick's changes keep their spacing together.
  if (audio_) audio_->Tone(at, divisor, tick.value_or(NoGroup));
  trace_.Add("speaker", at, divisor);
}

void DesktopBackend::StartTicks(TickCall tick) {
  TickObserver observer = [this](std::int64_t k, Nanos lateness) {
    trace_.Add("tick", k, lateness);
  };
  {
    // The routine may sound at its first tick: the device is not to keep it waiting.
    std::lock_guard lock(speakerMutex_);
    if (audio_) audio_->Expect(clock_.Now());
  }
  ticks_.Start(std::move(tick), std::move(observer));
}

}  // namespace

std::unique_ptr<Desktop> MakeDesktopBackend() { return std::make_unique<DesktopBackend>(); }

}  // namespace platform::sdl
