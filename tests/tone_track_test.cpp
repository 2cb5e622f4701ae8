// The capture's sound track: the live synthesizer chain to the sample, whatever the pieces it is
// rendered in, with changes at their own (fractional) samples; and the WAV bytes it is saved as.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include "platform/ToneTrack.h"

namespace {

using platform::Millis;
using platform::Nanos;
using platform::SpeakerFilter;
using platform::SpeakerSynth;
using platform::ToneTrack;

constexpr int Rate = platform::CaptureSampleRate;
constexpr Nanos Start = 7'000'000'123;  // a backend's clock is never 0 when a capture starts

struct Change {
  Nanos At;  // after Start
  std::uint16_t Divisor;
};

// A few notes of the tune's kind: 10 ms gaps, changes between two samples (at 12482.25 and
// 14400.75, exact in binary, so that the reference below computes the same times), a tone change
// while sounding, and silence to the end.
const std::vector<Change> Tune = {
    {0, 2711},
    {Millis(120), 0},
    {Millis(130), 2415},
    {Millis(250), 0},
    {Millis(260) + 46'875, 3043},
    {Millis(300) + 15'625, 2280},
    {Millis(420), 0},
    {Millis(430), 1809},
    {Millis(600), 0},
};
constexpr Nanos Length = Millis(700);

// The live chain driven by hand as a backend's audio callback does: blocks of 240 samples, the
// synth's output read Delay() samples late.
std::vector<float> Reference(const std::vector<Change>& changes, std::size_t count) {
  SpeakerSynth synth(Rate);
  SpeakerFilter filter(Rate);
  for (const Change& c : changes) {
    synth.SetTone(static_cast<double>(c.At) * Rate / 1e9, c.Divisor);
  }
  const std::size_t total = count + SpeakerSynth::Delay();
  std::vector<float> out(total);
  for (std::size_t i = 0; i < total; i += 240) {
    const std::size_t n = std::min<std::size_t>(240, total - i);
    synth.Render(out.data() + i, n);
    filter.Process(out.data() + i, n);
  }
  out.erase(out.begin(), out.begin() + SpeakerSynth::Delay());
  return out;
}

std::vector<float> Track(const std::vector<Change>& changes, const std::vector<Nanos>& cuts) {
  ToneTrack track(Start);
  for (const Change& c : changes) track.Add(Start + c.At, c.Divisor);
  std::vector<float> out;
  for (Nanos cut : cuts) track.RenderUntil(Start + cut, out);
  return out;
}

TEST(ToneTrack, IsTheLiveChainToTheSampleInAnyPieces) {
  const std::vector<float> expected = Reference(Tune, Length * Rate / 1'000'000'000);
  ASSERT_EQ(expected.size(), 33600u);
  const std::vector<std::vector<Nanos>> pieces = {
      {Length},
      {1, Length},                                      // one sample, then the rest
      {Millis(5), Millis(5), Millis(100) + 3, Length},  // the same end twice, a fraction
      {Millis(99), Millis(100) + 20'834, Millis(101), Millis(260) + 7, Length},
  };
  for (const auto& cuts : pieces) {
    SCOPED_TRACE(::testing::Message() << cuts.size() << " pieces");
    std::vector<float> got = Track(Tune, cuts);
    ASSERT_EQ(got.size(), expected.size());
    EXPECT_EQ(std::memcmp(got.data(), expected.data(), got.size() * sizeof(float)), 0);
  }
}

TEST(ToneTrack, RendersEverySampleBeforeTheEnd) {
  struct Case {
    Nanos Until;
    std::size_t Samples;
  };
  // Sample i is at i / 48000 s: the end counts the samples that begin before it.
  const Case cases[] = {{-5, 0},
                        {0, 0},
                        {1, 1},
                        {20'833, 1},
                        {20'834, 2},
                        {Millis(10), 480},
                        {Millis(10) + 1, 481},
                        {1'000'000'000, 48000}};
  for (const Case& c : cases) {
    ToneTrack track(Start);
    std::vector<float> out;
    track.RenderUntil(Start + c.Until, out);
    EXPECT_EQ(out.size(), c.Samples) << c.Until << " ns";
  }
}

// Where |x| first reaches `level`, interpolated between samples.
double Reaches(const std::vector<float>& x, double level) {
  for (std::size_t i = 1; i < x.size(); ++i) {
    double a = std::abs(x[i - 1]), b = std::abs(x[i]);
    if (a < level && b >= level) return static_cast<double>(i - 1) + (level - a) / (b - a);
  }
  return -1;
}

TEST(ToneTrack, AnOnsetSoundsAtItsOwnSample) {
  // Onsets at whole and fractional samples: the step (its half height, through the small
  // speaker's 5 kHz low-pass) comes within a sample or so of it, not the synth's 24 samples late;
  // a fractional one between the whole ones around it.
  const double onsets[] = {480, 480.25, 480.5, 481};
  double previous = -1;
  for (double onset : onsets) {
    const Nanos at = std::llround(onset * 1e9 / Rate);
    std::vector<float> x = Track({{at, 2711}}, {Millis(20)});
    const double crossing = Reaches(x, 0.125);
    EXPECT_GT(crossing, onset) << onset;
    EXPECT_LT(crossing, onset + 2.5) << onset;
    EXPECT_GT(crossing, previous) << onset;
    previous = crossing;
    // Before the band-limited step's first half, silence.
    for (std::size_t i = 0; i + SpeakerSynth::Delay() < onset; ++i) ASSERT_EQ(x[i], 0.0f) << i;
  }
}

TEST(ToneTrack, ALateChangeTakesTheLastOnesTime) {
  // A change given after a later one sounds with it, at the later time.
  std::vector<float> late = Track({{Millis(10), 2711}, {Millis(5), 3043}}, {Millis(40)});
  std::vector<float> together = Track({{Millis(10), 2711}, {Millis(10), 3043}}, {Millis(40)});
  std::vector<float> early = Track({{Millis(5), 3043}, {Millis(10), 2711}}, {Millis(40)});
  EXPECT_EQ(late, together);
  EXPECT_NE(late, early);
}

// The little-endian fields of a WAV header.
std::uint32_t U32(const std::vector<std::uint8_t>& b, std::size_t at) {
  return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<std::uint32_t>(b[at + 3]) << 24;
}
std::uint16_t U16(const std::vector<std::uint8_t>& b, std::size_t at) {
  return static_cast<std::uint16_t>(b[at] | b[at + 1] << 8);
}

TEST(ToneTrack, WavIsMonoSixteenBitPcmClipped) {
  const std::vector<float> samples = {
      0.0f, 0.5f, -0.5f, 1.0f, -1.0f, 1.5f, -3.0f, 1e-6f, std::numeric_limits<float>::quiet_NaN()};
  const std::int16_t expected[] = {0, 16384, -16384, 32767, -32767, 32767, -32767, 0, 0};
  const std::vector<std::uint8_t> wav = platform::EncodeWav(samples, 44100);
  ASSERT_EQ(wav.size(), 44 + 2 * samples.size());
  EXPECT_EQ(std::string(wav.begin(), wav.begin() + 4), "RIFF");
  EXPECT_EQ(U32(wav, 4), wav.size() - 8);
  EXPECT_EQ(std::string(wav.begin() + 8, wav.begin() + 16), "WAVEfmt ");
  EXPECT_EQ(U32(wav, 16), 16u);     // the format's length
  EXPECT_EQ(U16(wav, 20), 1u);      // PCM
  EXPECT_EQ(U16(wav, 22), 1u);      // mono
  EXPECT_EQ(U32(wav, 24), 44100u);  // samples a second
  EXPECT_EQ(U32(wav, 28), 88200u);  // bytes a second
  EXPECT_EQ(U16(wav, 32), 2u);      // bytes a sample
  EXPECT_EQ(U16(wav, 34), 16u);     // bits a sample
  EXPECT_EQ(std::string(wav.begin() + 36, wav.begin() + 40), "data");
  EXPECT_EQ(U32(wav, 40), 2 * samples.size());
  for (std::size_t i = 0; i < samples.size(); ++i) {
    EXPECT_EQ(static_cast<std::int16_t>(U16(wav, 44 + 2 * i)), expected[i]) << i;
  }
}

}  // namespace
