// The audio device on a thread of its own, its clock, and the tone changes on their way to the
// synthesizer.
#include "platform/sdl/AudioOut.h"

#include <SDL.h>
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <numbers>
#include <string>
#include <string_view>
#include <utility>

#include "platform/Diagnostics.h"
#include "platform/sdl/PulseOut.h"

namespace platform::sdl {

namespace {
// About 5 ms a block at 48 kHz, and a whole number of milliseconds, which the disk driver
// needs to keep real time. A longer block would add its whole length to the delay of every tone
// change without keeping a sound server any better fed: that takes the server's own buffer.
constexpr int WantedRate = 48000;
constexpr int WantedSamples = 240;
// How early a callback may come against the steady clock that follows them: a server hands out
// room in pieces of its own, PulseAudio a quarter of its buffer (5 ms), PipeWire its quantum
// (5.3 ms here), and after a late callback the next comes up to one of those early; threads
// wake with some jitter besides.
constexpr Nanos CallbackJitter = Millis(6);
constexpr double LoopBandwidthHz = 0.5;
// A new stream's first callbacks come at once to fill the server's buffer (four blocks of 20 ms
// here), the steady ones only after them.
constexpr int SettleBlocks = 8;
// A change this late was held up by a stalled or new device, not by a late tick: the speaker's
// state from then on is what counts, not the spacing of what was missed.
constexpr Nanos StaleAfter = Millis(250);
// How often the device's thread looks whether a running device is lost (its sound server gone),
// to take it afresh: SDL goes on calling back a lost device as if it played.
constexpr Nanos LostPoll = Millis(250);
// How long a PulseAudio server has to take the stream before the device is given up on.
constexpr Nanos PulseOpenBound = Millis(1000);
// The name the device's thread gives its own PulseAudio stream, as SDL names its drivers.
constexpr std::string_view OwnPulse = "paramoro-pulse";
// After the device could not be had again, the next tone asks once more no sooner than this.
constexpr Nanos RetryAfter = Millis(1000);
// Changes kept for a device that is opening or stalled; the oldest go first.
constexpr std::size_t MaxQueued = 1024;

// The sound libraries SDL tries in turn (ALSA, when no sound server answers) write their own
// complaints to standard error while a device is first looked for, unless SDL_AUDIODRIVER has
// chosen one. That happens on the device's thread while the game goes on, so standard error goes
// into a pipe meanwhile, and what our own code reported there is passed on when it is let go.
class HeldStderr {
 public:
  void Hold() {
    std::lock_guard lock(mutex_);
    // Not when standard error is closed: the pipe could take its number.
    if (saved_ >= 0 || fcntl(STDERR_FILENO, F_GETFD) < 0) return;
    int fds[2];
    if (pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) return;
    std::fflush(stderr);
    saved_ = fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 0);
    if (saved_ >= 0) dup2(fds[1], STDERR_FILENO);
    close(fds[1]);
    if (saved_ < 0) {
      close(fds[0]);
      return;
    }
    pipe_ = fds[0];
  }
  // From any thread, once or more.
  void Release() {
    std::lock_guard lock(mutex_);
    if (saved_ < 0) return;
    std::fflush(stderr);
    dup2(saved_, STDERR_FILENO);
    close(saved_);
    saved_ = -1;
    std::string held;
    char buffer[4096];
    for (ssize_t n; (n = read(pipe_, buffer, sizeof buffer)) > 0;) held.append(buffer, n);
    close(pipe_);
    pipe_ = -1;
    for (std::size_t at = 0; at < held.size();) {
      std::size_t end = held.find('\n', at);
      end = end == std::string::npos ? held.size() : end + 1;
      std::string_view line(held.data() + at, end - at);
      if (line.starts_with(DiagnosticPrefix)) {
        [[maybe_unused]] ssize_t n = write(STDERR_FILENO, line.data(), line.size());
      }
      at = end;
    }
  }

 private:
  std::mutex mutex_;
  int saved_ = -1;
  int pipe_ = -1;
};
}  // namespace

SampleClock::SampleClock(int sampleRate, int blockSamples)
    : blockNanos_(1e9 * blockSamples / sampleRate), blockSamples_(blockSamples) {
  double omega = 2 * std::numbers::pi * LoopBandwidthHz * blockNanos_ * 1e-9;
  b_ = std::numbers::sqrt2 * omega;
  c_ = omega * omega;
  period_ = blockNanos_ / blockSamples_;
}

void SampleClock::Block(std::int64_t position, Nanos now) {
  const double resync = 50e6 + 4 * blockNanos_;
  if (locked_ && position > position_) {
    double n = static_cast<double>(position - position_);
    double predicted = t0_ + n * period_;
    double e = static_cast<double>(now) - predicted;
    if (settling_ > 0) {
      --settling_;
      // Still in the burst that fills the server's buffer: the steady callbacks follow on from
      // its latest block, not its first.
      if (e < 0) {
        position_ = position;
        t0_ = static_cast<double>(now);
        return;
      }
    }
    if (std::abs(e) < resync) {
      t0_ = predicted + b_ * e;
      period_ += c_ * e / n;
      position_ = position;
      return;
    }
  }
  // First block, or the device stalled: start again from this one.
  locked_ = true;
  settling_ = SettleBlocks;
  position_ = position;
  t0_ = static_cast<double>(now);
  period_ = blockNanos_ / blockSamples_;
}

double SampleClock::PositionAt(Nanos t) const {
  return static_cast<double>(position_) + (static_cast<double>(t) - t0_) / period_;
}

SpeakerStream::SpeakerStream(int sampleRate, int blockSamples)
    : clock_(sampleRate, blockSamples),
      synth_(sampleRate),
      filter_(sampleRate),
      // A change must reach the callback before its block is rendered: one block, plus the
      // callbacks' jitter.
      latency_(static_cast<Nanos>(1e9 * blockSamples / sampleRate) + CallbackJitter),
      staleSamples_(static_cast<double>(StaleAfter) * 1e-9 * sampleRate) {}

std::int64_t SpeakerStream::Fill(Nanos now, const std::vector<ToneChange>& changes, float* out,
                                 std::size_t count) {
  clock_.Block(synth_.Position(), now);
  const double rendering = static_cast<double>(synth_.Position());
  std::int64_t late = 0;
  for (const ToneChange& change : changes) {
    double position = clock_.PositionAt(change.At + latency_);
    ToneGroup group = position < rendering - staleSamples_ ? NoGroup : change.Group;
    if (synth_.SetTone(position, change.Divisor, group) > 0) ++late;
  }
  synth_.Render(out, count);
  filter_.Process(out, count);
  return late;
}

// What the device's thread, its callback and the owner share. The callback's userdata: it lives
// as long as the device may run, which is past the owner when the device is left behind.
struct AudioOut::Device {
  explicit Device(const Clock& owner) : clock(owner) {}
  // The default device, running; 0 with SDL's reason when there is none.
  SDL_AudioDeviceID Open(std::string& error);
  static void Callback(void* self, Uint8* stream, int bytes);

  const Clock clock;  // a copy, for a callback that outlives the backend's
  bool hold = false;  // SDL is to try its drivers in turn: standard error is held meanwhile
  HeldStderr held;
  std::mutex mutex;
  std::condition_variable changed;
  // Guarded by mutex.
  bool wanted = true;       // the owner wants the device running
  bool ending = false;      // the owner is going: close everything
  bool done = false;        // the thread has closed everything
  bool leftBehind = false;  // the owner went without it: no more calls into SDL
  bool givenUp = false;     // there was no device at the start: silent for the run
  Nanos retryAt = 0;        // after a failure, when a tone may ask for the device again
  std::vector<ToneChange> queued;
  // The PulseAudio stream when the device is one: changes go to it at once, not to a queue.
  std::unique_ptr<PulseOut> pulse;
  bool ownPulse = true;  // SDL_AUDIODRIVER leaves the choice open, or chose PulseAudio

  std::atomic<Nanos> latency{0};
  std::atomic<std::int64_t> late{0};
  // The callback's own while the device runs; set up before it starts.
  std::unique_ptr<SpeakerStream> stream;
  std::vector<ToneChange> taken;
};

void AudioOut::Device::Callback(void* self, Uint8* stream, int bytes) {
  Device& d = *static_cast<Device*>(self);
  const Nanos now = d.clock.Now();
  {
    std::lock_guard lock(d.mutex);
    d.taken.swap(d.queued);
  }
  std::int64_t late = d.stream->Fill(now, d.taken, reinterpret_cast<float*>(stream),
                                     static_cast<std::size_t>(bytes) / sizeof(float));
  d.taken.clear();
  if (late != 0) d.late.fetch_add(late, std::memory_order_relaxed);
}

// Every SDL audio call is made here, so that a sound server that does not answer holds up this
// thread alone. SDL_AudioInit rather than SDL_InitSubSystem: SDL_Quit then leaves the audio
// alone, and a device left behind at the end cannot hold the process up there either.
void AudioOut::Run(std::shared_ptr<Device> device) {
  Device& d = *device;
  SDL_AudioDeviceID id = 0;
  bool pulse = false;              // d.pulse is set
  std::unique_ptr<PulseOut> idle;  // still connected to its server, its stream let go
  std::string driver;              // the one that worked, taken again after a loss
  bool initialised = false;
  bool first = true;
  bool told = false;  // the latest failure has been reported
  // The PulseAudio stream, no longer Tone's to write to.
  auto takePulse = [&] {
    std::unique_ptr<PulseOut> gone;
    std::lock_guard guard(d.mutex);
    gone = std::move(d.pulse);
    d.late += gone->LateChanges();
    pulse = false;
    return gone;
  };
  auto close = [&] {
    if (pulse) takePulse().reset();  // its thread ends here
    idle.reset();
    if (id == 0) return;
    SDL_CloseAudioDevice(id);  // waits for a callback in progress
    id = 0;
    d.stream.reset();
  };
  // The server's own stream when one answers; else SDL's drivers, PulseAudio's among them.
  auto openPulse = [&](std::string& error) {
    if (!d.ownPulse || !(driver.empty() || driver == OwnPulse)) return false;
    std::unique_ptr<PulseOut> out = std::move(idle);
    if (out && (out->Lost() || !out->Start(PulseOpenBound, error))) out.reset();
    if (!out) out = PulseOut::Open(d.clock, PulseOpenBound, error);
    if (!out) return false;
    std::lock_guard guard(d.mutex);
    d.latency = PulseOut::Latency();
    for (const ToneChange& change : d.queued) out->Change(change);
    d.queued.clear();
    d.pulse = std::move(out);
    pulse = true;
    driver = OwnPulse;
    return true;
  };
  auto quit = [&] {
    close();
    if (initialised) SDL_AudioQuit();
    initialised = false;
  };

  std::unique_lock lock(d.mutex);
  for (;;) {
    auto due = [&] { return d.ending || d.wanted != (id != 0 || pulse); };
    bool check = false;
    if (id == 0 && !pulse) {
      d.changed.wait(lock, due);
    } else {
      check = !d.changed.wait_for(lock, std::chrono::nanoseconds(LostPoll), due);
    }
    if (d.ending) break;
    const bool wanted = d.wanted;
    lock.unlock();
    // A lost device stays lost: SDL takes the sound server afresh, with the same driver.
    if (check && (pulse ? d.pulse->Lost() : SDL_GetAudioDeviceStatus(id) == SDL_AUDIO_STOPPED))
      quit();
    std::string error;
    bool failed = false;
    if (wanted && id == 0 && !pulse) {
      if (first && d.hold) d.held.Hold();
      if (openPulse(error)) {
        told = false;
      } else if (driver == OwnPulse) {
        failed = true;  // the server that played is gone or stalled: not SDL's drivers instead
      } else {
        error.clear();
        if (!initialised) {
          initialised = SDL_AudioInit(driver.empty() ? nullptr : driver.c_str()) == 0;
          if (!initialised) error = SDL_GetError();
        }
        if (initialised) id = d.Open(error);
        failed = id == 0;
        if (failed) {
          quit();  // the drivers' own threads end here, and with them their complaints
        } else {
          driver = SDL_GetCurrentAudioDriver();
          told = false;
        }
      }
      if (first) d.held.Release();
    } else if (!wanted && pulse) {
      idle = takePulse();
      idle->Stop();
    } else if (!wanted && id != 0) {
      close();
    }
    if (failed && first) {
      Report("no sound (" + error + "); playing on silently");
    } else if (failed && !told) {
      Report("no sound (" + error + "); trying again at the next tone");
      told = true;
    }
    lock.lock();
    if (failed) {
      d.wanted = false;
      d.queued.clear();
      d.givenUp = first;
      d.retryAt = d.clock.Now() + RetryAfter;
    }
    if (wanted) first = false;
  }
  lock.unlock();
  close();
  lock.lock();
  if (d.leftBehind) return;
  lock.unlock();
  quit();
  lock.lock();
  d.done = true;
  d.changed.notify_all();
}

SDL_AudioDeviceID AudioOut::Device::Open(std::string& error) {
  SDL_AudioSpec want{}, have{};
  want.freq = WantedRate;
  want.format = AUDIO_F32SYS;
  want.channels = 1;
  want.samples = WantedSamples;
  want.callback = &Device::Callback;
  want.userdata = this;
  SDL_AudioDeviceID id =
      SDL_OpenAudioDevice(nullptr, 0, &want, &have, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE);
  if (id == 0) {
    error = SDL_GetError();
    return 0;
  }
  // Fresh from silence: nothing of an earlier stream is left to play out.
  stream = std::make_unique<SpeakerStream>(have.freq, have.samples);
  latency = stream->Latency();
  taken.clear();
  taken.reserve(MaxQueued);
  SDL_PauseAudioDevice(id, 0);
  return id;
}

AudioOut::AudioOut(const Clock& clock) : device_(std::make_shared<Device>(clock)) {
  // Before the device runs: the callback swaps these.
  device_->queued.reserve(MaxQueued);
  const char* chosen = std::getenv("SDL_AUDIODRIVER");
  device_->hold = chosen == nullptr || *chosen == 0;
  device_->ownPulse = device_->hold || std::string_view(chosen) == "pulseaudio";
  silentSince_ = clock.Now();
  thread_ = std::thread(&AudioOut::Run, device_);
}

bool AudioOut::Close() {
  if (!thread_.joinable()) return closed_;
  std::unique_lock lock(device_->mutex);
  device_->ending = true;
  device_->changed.notify_all();
  closed_ = device_->changed.wait_for(lock, std::chrono::nanoseconds(CloseBound),
                                      [this] { return device_->done; });
  if (!closed_) device_->leftBehind = true;
  lock.unlock();
  if (closed_) {
    thread_.join();
    return true;
  }
  // The sound server does not answer: the thread and the device stay with it until the
  // process ends, which does not wait for them.
  device_->held.Release();
  thread_.detach();
  return false;
}

void AudioOut::Want(Nanos now) {
  Device& d = *device_;
  if (d.wanted || d.givenUp || now < d.retryAt) return;
  d.wanted = true;
  d.changed.notify_all();
}

void AudioOut::Tone(Nanos at, std::uint16_t divisor, ToneGroup group) {
  if (divisor == 0 && divisor_ != 0) silentSince_ = at;
  divisor_ = divisor;
  Device& d = *device_;
  std::lock_guard lock(d.mutex);
  if (divisor != 0) Want(d.clock.Now());
  if (!d.wanted) return;
  if (d.pulse) {
    d.pulse->Change({at, divisor, group});
    return;
  }
  if (d.queued.size() >= MaxQueued)
    d.queued.erase(d.queued.begin(), d.queued.begin() + MaxQueued / 2);
  d.queued.push_back({at, divisor, group});
}

void AudioOut::Expect(Nanos now) {
  std::lock_guard lock(device_->mutex);
  Want(now);
  if (divisor_ == 0) silentSince_ = std::max(silentSince_, now);
}

std::optional<Nanos> AudioOut::ReleaseDue() const {
  std::lock_guard lock(device_->mutex);
  if (!device_->wanted || divisor_ != 0) return std::nullopt;
  return silentSince_ + device_->latency.load() + QuietBeforeRelease;
}

void AudioOut::ReleaseIfQuiet(Nanos now) {
  std::optional<Nanos> due = ReleaseDue();
  if (!due || now < *due) return;
  std::lock_guard lock(device_->mutex);
  device_->wanted = false;
  device_->queued.clear();
  device_->changed.notify_all();
}

std::int64_t AudioOut::LateChanges() const {
  std::lock_guard lock(device_->mutex);
  return device_->late.load() + (device_->pulse ? device_->pulse->LateChanges() : 0);
}

Nanos AudioOut::Latency() const { return device_->latency.load(); }

}  // namespace platform::sdl
