// The speaker synthesizer as a small module of its own for the AudioWorklet: tone changes in,
// filtered samples out, at the audio context's rate.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/Speaker.h"

namespace {

struct Voice {
  explicit Voice(int rate) : Synth(rate), Filter(rate) {}
  platform::SpeakerSynth Synth;
  platform::SpeakerFilter Filter;
  std::vector<float> Block;
};

std::unique_ptr<Voice> voice;

}  // namespace

extern "C" {

// Starts afresh at sample 0; returns the synthesizer's delay in samples.
__attribute__((export_name("speaker_start"))) int SpeakerStart(int sampleRate) {
  voice = std::make_unique<Voice>(sampleRate);
  return platform::SpeakerSynth::Delay();
}

__attribute__((export_name("speaker_tone"))) void SpeakerTone(double atSample, int divisor) {
  if (voice) voice->Synth.SetTone(atSample, static_cast<std::uint16_t>(divisor));
}

// Renders the next `count` samples; returns where they are.
__attribute__((export_name("speaker_render"))) float* SpeakerRender(int count) {
  if (!voice || count <= 0) return nullptr;
  voice->Block.resize(static_cast<std::size_t>(count));
  voice->Synth.Render(voice->Block.data(), voice->Block.size());
  voice->Filter.Process(voice->Block.data(), voice->Block.size());
  return voice->Block.data();
}
}
