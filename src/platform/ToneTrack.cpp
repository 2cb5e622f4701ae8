// Offline rendering of timed tone changes through the live synthesizer chain, and WAV encoding.
#include "platform/ToneTrack.h"

#include <algorithm>
#include <cmath>

namespace platform {

namespace {
// Rendered a piece at a time, so that a long capture needs no synthesizer buffer of its length.
constexpr std::int64_t Piece = 4800;
}  // namespace

ToneTrack::ToneTrack(Nanos start, int sampleRate)
    : start_(start), sampleRate_(sampleRate), synth_(sampleRate), filter_(sampleRate) {}

void ToneTrack::Add(Nanos at, std::uint16_t divisor) {
  // The synthesizer's sample 0 is the track's: its output, Delay() samples late, is read from
  // its sample Delay() on. The fraction is kept exactly, whatever the length of the run.
  const __int128 scaled = static_cast<__int128>(at - start_) * sampleRate_;
  const std::int64_t whole = static_cast<std::int64_t>(scaled / 1'000'000'000);
  const std::int64_t rest = static_cast<std::int64_t>(scaled % 1'000'000'000);
  synth_.SetTone(static_cast<double>(whole) + static_cast<double>(rest) * 1e-9, divisor);
}

std::int64_t ToneTrack::SampleAt(Nanos t) const {
  if (t <= start_) return 0;
  const __int128 scaled = static_cast<__int128>(t - start_) * sampleRate_;
  return static_cast<std::int64_t>((scaled + 999'999'999) / 1'000'000'000);
}

void ToneTrack::RenderUntil(Nanos until, std::vector<float>& out) {
  std::vector<float> block;
  if (!primed_) {
    // The live chain filters these too: they are where a step's first half rings.
    block.resize(SpeakerSynth::Delay());
    synth_.Render(block.data(), block.size());
    filter_.Process(block.data(), block.size());
    primed_ = true;
  }
  const std::int64_t end = SampleAt(until);
  if (end <= rendered_) return;
  out.reserve(out.size() + static_cast<std::size_t>(end - rendered_));
  while (rendered_ < end) {
    const std::size_t count = static_cast<std::size_t>(std::min(Piece, end - rendered_));
    const std::size_t at = out.size();
    out.resize(at + count);
    synth_.Render(out.data() + at, count);
    filter_.Process(out.data() + at, count);
    rendered_ += static_cast<std::int64_t>(count);
  }
}

std::vector<std::uint8_t> EncodeWav(const std::vector<float>& samples, int sampleRate) {
  const std::uint32_t dataBytes = static_cast<std::uint32_t>(samples.size() * 2);
  std::vector<std::uint8_t> bytes(44 + static_cast<std::size_t>(dataBytes));
  std::size_t at = 0;
  auto text = [&](const char(&s)[5]) {
    for (int i = 0; i < 4; ++i) bytes[at++] = static_cast<std::uint8_t>(s[i]);
  };
  auto u16 = [&](std::uint32_t v) {
    bytes[at++] = static_cast<std::uint8_t>(v);
    bytes[at++] = static_cast<std::uint8_t>(v >> 8);
  };
  auto u32 = [&](std::uint32_t v) {
    u16(v & 0xFFFF);
    u16(v >> 16);
  };
  text("RIFF");
  u32(36 + dataBytes);
  text("WAVE");
  text("fmt ");
  u32(16);
  u16(1);  // PCM
  u16(1);  // mono
  u32(static_cast<std::uint32_t>(sampleRate));
  u32(static_cast<std::uint32_t>(sampleRate) * 2);
  u16(2);
  u16(16);
  text("data");
  u32(dataBytes);
  for (float s : samples) {
    // NaN is silence; the rest rounds to the nearest step.
    const double clipped = std::isnan(s) ? 0.0 : std::clamp(static_cast<double>(s), -1.0, 1.0);
    u16(static_cast<std::uint16_t>(static_cast<std::int16_t>(std::lround(clipped * 32767))));
  }
  return bytes;
}

}  // namespace platform
