// The speaker's sound rendered offline from timed tone changes, for captures, and the WAV file
// that holds it.
#pragma once
#include <cstdint>
#include <vector>

#include "platform/Speaker.h"
#include "platform/Time.h"

namespace platform {

constexpr int CaptureSampleRate = 48000;

// The speaker's sound rendered offline from timed tone changes by the project's own synthesizer
// (SpeakerSynth + SpeakerFilter, exactly the live chain), so a capture is exact whatever the sound
// device did. Sample i is the sound at start + i / rate (the synth's Delay() compensated).
class ToneTrack {
 public:
  explicit ToneTrack(Nanos start, int sampleRate = CaptureSampleRate);
  // The speaker from `at` on: a timer divisor, 0 silent. Changes in time order (an earlier one
  // than the last is taken as at the last's time).
  void Add(Nanos at, std::uint16_t divisor);
  // Appends the samples from where the last call ended up to `until` (exclusive).
  void RenderUntil(Nanos until, std::vector<float>& out);

 private:
  // The first sample at or after `t`.
  std::int64_t SampleAt(Nanos t) const;

  Nanos start_;
  int sampleRate_;
  SpeakerSynth synth_;
  SpeakerFilter filter_;
  std::int64_t rendered_ = 0;  // samples handed out
  bool primed_ = false;        // the synth's delay has been rendered and dropped
};

// 16-bit PCM mono RIFF/WAVE bytes of these samples (clipped to [-1, 1]).
std::vector<std::uint8_t> EncodeWav(const std::vector<float>& samples, int sampleRate);

}  // namespace platform
