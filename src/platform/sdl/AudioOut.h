// The speaker on the sound card: tone changes stamped with backend time, turned into sample
// positions with a fixed latency, so their spacing is exact in the sound: in SDL's audio
// callback, or in the game's own stream on a sound server (PulseOut).
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <thread>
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

 private:
  double blockNanos_;
  double blockSamples_;
  double b_, c_;
  bool locked_ = false;
  int settling_ = 0;           // blocks left in which an early one moves the line to itself
  std::int64_t position_ = 0;  // start of the current block
  double t0_ = 0;              // filtered start time of this block
  double period_ = 0;          // filtered block duration
};

struct ToneChange {
  Nanos At;
  std::uint16_t Divisor;
  ToneGroup Group;
};

// One run of the device's sound: its sample clock, the synthesizer and the filter, and where
// each tone change falls among the samples. The audio callback's own; tests feed it made-up
// callback times.
class SpeakerStream {
 public:
  SpeakerStream(int sampleRate, int blockSamples);
  // The fixed delay from a change's time to its sample.
  Nanos Latency() const { return latency_; }
  // A callback for the next `count` samples arrived at `now`, with the changes sent since the
  // last one; returns how many of them sound later than their time.
  std::int64_t Fill(Nanos now, const std::vector<ToneChange>& changes, float* out,
                    std::size_t count);

 private:
  SampleClock clock_;
  SpeakerSynth synth_;
  SpeakerFilter filter_;
  Nanos latency_;
  double staleSamples_;
};

// How long the speaker stays silent before the device is let go, so that a program waiting for
// a key wakes nothing two hundred times a second.
constexpr Nanos QuietBeforeRelease = Millis(2000);
// How long the run's end waits for the device to close; a sound server that does not answer
// keeps it, and the process leaves without it.
constexpr Nanos CloseBound = Millis(300);

class AudioOut {
 public:
  // Starts opening the default device on a thread of its own; if there is none, the speaker
  // stays silent, with one line on standard error.
  explicit AudioOut(const Clock& clock);
  ~AudioOut() { Close(); }
  AudioOut(const AudioOut&) = delete;
  AudioOut& operator=(const AudioOut&) = delete;

  // From any thread, never waiting for the device: the speaker follows `divisor` from backend
  // time `at` on. A tone takes the device back if it was let go or lost; it sounds as soon as
  // the device runs. A group's changes keep their spacing however late they reach the device.
  void Tone(Nanos at, std::uint16_t divisor, ToneGroup group = NoGroup);
  // A tone is coming (the timer tick's routine is in place): the device is taken back now, so
  // that the tone does not wait for it, and kept for QuietBeforeRelease at least.
  void Expect(Nanos now);
  // When the device may be let go: QuietBeforeRelease after the speaker fell silent; none while
  // it sounds or once it is let go. The caller orders these with Tone.
  std::optional<Nanos> ReleaseDue() const;
  // Lets the device go when the speaker has been silent long enough by `now`.
  void ReleaseIfQuiet(Nanos now);
  // Closes the device, or leaves it behind after CloseBound, its threads still in SDL: then
  // false, and SDL_Quit must not run under them. Later calls only answer again.
  bool Close();
  // Changes that came too late to play at their exact time.
  std::int64_t LateChanges() const;
  Nanos Latency() const;

 private:
  struct Device;
  static void Run(std::shared_ptr<Device> device);
  // Asks for the device unless it is wanted already or may not be asked for yet.
  void Want(Nanos now);

  // Shared with the device's thread and its callback, which may outlive this object.
  std::shared_ptr<Device> device_;
  std::thread thread_;
  bool closed_ = true;
  std::uint16_t divisor_ = 0;
  Nanos silentSince_ = 0;
};

}  // namespace platform::sdl
