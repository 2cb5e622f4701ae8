// The audio device, its clock, and the tone changes on their way to the synthesizer.
#include "platform/sdl/AudioOut.h"

#include <SDL.h>
#include <fcntl.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <numbers>
#include <string>

namespace platform::sdl {

namespace {
// About 5 ms a block at 48 kHz, and a whole number of milliseconds, which the disk driver
// needs to keep real time. A longer block would add its whole length to the delay of every tone
// change without keeping a sound server any better fed: that takes the server's own buffer.
constexpr int WantedRate = 48000;
constexpr int WantedSamples = 240;
// SDL asks PulseAudio for one block of buffering (tlength), too little for a server's scheduling;
// libpulse's own setting gives the server 20 ms instead, unless the user has chosen otherwise.
constexpr const char* ServerBufferMs = "20";
// How early a callback may come against the steady clock that follows them: a server hands out
// room in pieces of its own, PulseAudio a quarter of its buffer (5 ms), PipeWire its quantum
// (5.3 ms here), and after a late callback the next comes up to one of those early; threads
// wake with some jitter besides.
constexpr Nanos CallbackJitter = Millis(6);
constexpr double LoopBandwidthHz = 0.5;

// The sound libraries SDL tries in turn (ALSA, JACK) write their own complaints to standard
// error; while a device is looked for, those go nowhere and SDL's reason is reported instead.
class QuietStderr {
 public:
  QuietStderr() {
    std::fflush(stderr);
    saved_ = dup(STDERR_FILENO);
    int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (saved_ >= 0 && null >= 0) dup2(null, STDERR_FILENO);
    if (null >= 0) close(null);
  }
  ~QuietStderr() {
    if (saved_ < 0) return;
    std::fflush(stderr);
    dup2(saved_, STDERR_FILENO);
    close(saved_);
  }
  QuietStderr(const QuietStderr&) = delete;
  QuietStderr& operator=(const QuietStderr&) = delete;

 private:
  int saved_ = -1;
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
    if (std::abs(e) < resync) {
      t0_ = predicted + b_ * e;
      period_ += c_ * e / n;
      position_ = position;
      return;
    }
  }
  // First block, or the device stalled: start again from this one.
  locked_ = true;
  position_ = position;
  t0_ = static_cast<double>(now);
  period_ = blockNanos_ / blockSamples_;
}

double SampleClock::PositionAt(Nanos t) const {
  return static_cast<double>(position_) + (static_cast<double>(t) - t0_) / period_;
}

AudioOut::AudioOut(const Clock& clock) : clock_(clock) {
  // Before the device runs: the callback swaps these.
  queued_.reserve(256);
  taken_.reserve(256);
  std::string error;
  {
    QuietStderr quiet;
    setenv("PULSE_LATENCY_MSEC", ServerBufferMs, 0);
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
      error = SDL_GetError();
    } else if (!OpenDevice(error)) {
      SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }
  }
  if (device_ == 0) {
    std::fprintf(stderr, "paramoro: no sound (%s); playing on silently\n", error.c_str());
    return;
  }
  silentSince_ = clock_.Now();
}

bool AudioOut::OpenDevice(std::string& error) {
  SDL_AudioSpec want{}, have{};
  want.freq = WantedRate;
  want.format = AUDIO_F32SYS;
  want.channels = 1;
  want.samples = WantedSamples;
  want.callback = &AudioOut::Callback;
  want.userdata = this;
  device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE);
  if (device_ == 0) {
    error = SDL_GetError();
    return false;
  }
  // Fresh from silence: nothing of an earlier stream is left to play out.
  sampleRate_ = have.freq;
  synth_ = std::make_unique<SpeakerSynth>(sampleRate_);
  filter_ = std::make_unique<SpeakerFilter>(sampleRate_);
  sampleClock_ = std::make_unique<SampleClock>(sampleRate_, have.samples);
  // A change must reach the callback before its block is rendered: one block, plus the
  // callbacks' jitter.
  Nanos block = static_cast<Nanos>(1e9 * have.samples / sampleRate_);
  latency_ = block + CallbackJitter;
  SDL_PauseAudioDevice(device_, 0);
  return true;
}

AudioOut::~AudioOut() {
  if (device_ != 0) SDL_CloseAudioDevice(device_);
  if (device_ != 0 || released_) SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

void AudioOut::Tone(Nanos at, std::uint16_t divisor) {
  if (device_ == 0 && released_ && divisor != 0) {
    released_ = false;
    std::string error;
    bool opened;
    {
      QuietStderr quiet;
      opened = OpenDevice(error);
    }
    if (!opened)
      std::fprintf(stderr, "paramoro: no sound (%s); playing on silently\n", error.c_str());
  }
  if (divisor == 0 && divisor_ != 0) silentSince_ = at;
  divisor_ = divisor;
  if (device_ == 0) return;
  std::lock_guard lock(mutex_);
  queued_.emplace_back(at, divisor);
}

std::optional<Nanos> AudioOut::ReleaseDue() const {
  if (device_ == 0 || divisor_ != 0) return std::nullopt;
  return silentSince_ + latency_ + QuietBeforeRelease;
}

void AudioOut::ReleaseIfQuiet(Nanos now) {
  std::optional<Nanos> due = ReleaseDue();
  if (!due || now < *due) return;
  SDL_CloseAudioDevice(device_);  // waits for a callback in progress
  device_ = 0;
  released_ = true;
  std::lock_guard lock(mutex_);
  queued_.clear();
}

std::int64_t AudioOut::LateChanges() const {
  std::lock_guard lock(mutex_);
  return late_;
}

void AudioOut::Callback(void* self, Uint8* stream, int bytes) {
  static_cast<AudioOut*>(self)->Fill(reinterpret_cast<float*>(stream),
                                     bytes / static_cast<int>(sizeof(float)));
}

void AudioOut::Fill(float* out, int count) {
  sampleClock_->Block(synth_->Position(), clock_.Now());
  std::int64_t late = 0;
  {
    std::lock_guard lock(mutex_);
    taken_.swap(queued_);
  }
  for (auto [at, divisor] : taken_) {
    double position = sampleClock_->PositionAt(at + latency_);
    if (position < static_cast<double>(synth_->Position())) ++late;
    synth_->SetTone(position, divisor);
  }
  taken_.clear();
  if (late != 0) {
    std::lock_guard lock(mutex_);
    late_ += late;
  }
  synth_->Render(out, static_cast<std::size_t>(count));
  filter_->Process(out, static_cast<std::size_t>(count));
}

}  // namespace platform::sdl
