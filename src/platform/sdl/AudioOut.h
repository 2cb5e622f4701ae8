// The speaker on the sound card: tone changes stamped with backend time, turned into sample
// positions in the audio callback with a fixed latency, so their spacing is exact in the sound.
#pragma once
#include <SDL_audio.h>

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/Speaker.h"
#include "platform/Time.h"
#include "platform/sdl/Clock.h"

namespace platform::sdl {

// Follows the audio device's own sample clock against backend time from the callbacks' arrival
// times (a second-order delay-locked loop), so that jittery callbacks and a device clock that
// runs a little fast or slow still map each instant to one steady sample position.
class SampleClock {
 public:
  SampleClock(int sampleRate, int blockSamples);
  // A callback for the block that starts at sample `position` arrived at backend time `now`.
  void Block(std::int64_t position, Nanos now);
  // The sample position at which backend time t plays (before any fixed offset).
  double PositionAt(Nanos t) const;
  bool Locked() const { return locked_; }

 private:
  double blockNanos_;
  double blockSamples_;
  double b_, c_;
  bool locked_ = false;
  std::int64_t position_ = 0;  // start of the current block
  double t0_ = 0;              // filtered start time of this block
  double period_ = 0;          // filtered block duration
};

// How long the speaker stays silent before the device is let go, so that a program waiting for
// a key wakes nothing two hundred times a second.
constexpr Nanos QuietBeforeRelease = Millis(2000);

class AudioOut {
 public:
  // Opens the default device, or leaves the speaker silent with one line on standard error.
  explicit AudioOut(const Clock& clock);
  ~AudioOut();
  AudioOut(const AudioOut&) = delete;
  AudioOut& operator=(const AudioOut&) = delete;

  // From any thread: the speaker follows `divisor` from backend time `at` on. A tone takes the
  // device back if it was let go; it sounds as soon as the device runs.
  void Tone(Nanos at, std::uint16_t divisor);
  // When the device may be let go: QuietBeforeRelease after the speaker fell silent; none while
  // it sounds or once it is let go. The caller orders these with Tone.
  std::optional<Nanos> ReleaseDue() const;
  // Lets the device go when the speaker has been silent long enough by `now`.
  void ReleaseIfQuiet(Nanos now);
  // Changes that came too late to play at their exact time.
  std::int64_t LateChanges() const;
  Nanos Latency() const { return latency_; }

 private:
  bool OpenDevice(std::string& error);
  static void Callback(void* self, Uint8* stream, int bytes);
  void Fill(float* out, int count);

  const Clock& clock_;
  SDL_AudioDeviceID device_ = 0;
  bool released_ = false;  // the device was let go while silent and can be had again
  std::uint16_t divisor_ = 0;
  Nanos silentSince_ = 0;
  int sampleRate_ = 48000;
  Nanos latency_ = 0;
  std::unique_ptr<SpeakerSynth> synth_;
  std::unique_ptr<SpeakerFilter> filter_;
  std::unique_ptr<SampleClock> sampleClock_;
  mutable std::mutex mutex_;
  std::vector<std::pair<Nanos, std::uint16_t>> queued_;
  std::vector<std::pair<Nanos, std::uint16_t>> taken_;  // callback's own
  std::int64_t late_ = 0;
};

}  // namespace platform::sdl
