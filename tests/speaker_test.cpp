// The speaker synthesizer every backend shares, rendered offline: pitch, exact gaps, no aliasing,
// the speaker's filter.
#include "platform/Speaker.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdint>
#include <numbers>
#include <vector>

namespace {

using platform::SpeakerFilter;
using platform::SpeakerSynth;

constexpr double TimerHz = platform::TimerHz;
constexpr int Rate = 48000;
constexpr float Amplitude = 0.25f;

std::vector<float> Render(SpeakerSynth& synth, std::size_t count, std::size_t block = 240) {
  std::vector<float> out(count);
  for (std::size_t i = 0; i < count; i += block) {
    synth.Render(out.data() + i, std::min(block, count - i));
  }
  return out;
}

// Where the signal's magnitude crosses `level`, interpolated, from sample `from` on.
double Crossing(const std::vector<float>& x, std::size_t from, double level, bool rising) {
  for (std::size_t i = from + 1; i < x.size(); ++i) {
    double a = std::abs(x[i - 1]), b = std::abs(x[i]);
    if (rising ? (a < level && b >= level) : (a >= level && b < level)) {
      return static_cast<double>(i - 1) + (level - a) / (b - a);
    }
  }
  return -1;
}

void Fft(std::vector<std::complex<double>>& a) {
  const std::size_t n = a.size();
  for (std::size_t i = 1, j = 0; i < n; ++i) {
    std::size_t bit = n >> 1;
    for (; j & bit; bit >>= 1) j ^= bit;
    j ^= bit;
    if (i < j) std::swap(a[i], a[j]);
  }
  for (std::size_t len = 2; len <= n; len <<= 1) {
    std::complex<double> w = std::polar(1.0, -2 * std::numbers::pi / static_cast<double>(len));
    for (std::size_t i = 0; i < n; i += len) {
      std::complex<double> wk = 1;
      for (std::size_t k = 0; k < len / 2; ++k, wk *= w) {
        auto u = a[i + k], v = a[i + k + len / 2] * wk;
        a[i + k] = u + v;
        a[i + k + len / 2] = u - v;
      }
    }
  }
}

// Energy away from the square wave's own harmonics (those below the Nyquist limit), relative to
// the fundamental, in dB: what aliasing folds back.
double AliasLevel(const std::vector<float>& x, double f0) {
  const std::size_t n = x.size();
  std::vector<std::complex<double>> a(n);
  for (std::size_t i = 0; i < n; ++i) {
    // Blackman-Harris: leakage far below what is measured.
    double t = 2 * std::numbers::pi * static_cast<double>(i) / static_cast<double>(n);
    double w =
        0.35875 - 0.48829 * std::cos(t) + 0.14128 * std::cos(2 * t) - 0.01168 * std::cos(3 * t);
    a[i] = x[i] * w;
  }
  Fft(a);
  std::vector<bool> harmonic(n / 2 + 1, false);
  for (int m = 1; m * f0 < Rate / 2.0; m += 2) {
    long centre = std::lround(m * f0 * static_cast<double>(n) / Rate);
    for (long k = centre - 8; k <= centre + 8; ++k) {
      if (k >= 0 && k <= static_cast<long>(n / 2)) harmonic[k] = true;
    }
  }
  long fundamental = std::lround(f0 * static_cast<double>(n) / Rate);
  double signal = 0, alias = 0;
  for (std::size_t k = 1; k <= n / 2; ++k) {
    double p = std::norm(a[k]);
    if (std::abs(static_cast<long>(k) - fundamental) <= 8) signal += p;
    if (!harmonic[k]) alias += p;
  }
  return 10 * std::log10(alias / signal);
}

TEST(Speaker, ToneHasTheTimersFrequency) {
  for (std::uint16_t divisor : {std::uint16_t{1193}, std::uint16_t{2711}, std::uint16_t{761}}) {
    SpeakerSynth synth(Rate, Amplitude);
    synth.SetTone(0, divisor);
    std::vector<float> x = Render(synth, Rate);
    // Rising zero crossings, interpolated, from the second one to the last.
    std::vector<double> rising;
    for (std::size_t i = 1000; i < x.size(); ++i) {
      if (x[i - 1] < 0 && x[i] >= 0)
        rising.push_back(static_cast<double>(i - 1) + x[i - 1] / (x[i - 1] - x[i]));
    }
    ASSERT_GT(rising.size(), 50u);
    double measured =
        static_cast<double>(rising.size() - 1) * Rate / (rising.back() - rising.front());
    EXPECT_NEAR(measured, TimerHz / divisor, TimerHz / divisor * 1e-4) << divisor;
  }
}

TEST(Speaker, ChangesSoundAtTheirExactTimes) {
  SpeakerSynth synth(Rate, Amplitude);
  const std::uint16_t divisor = 2000;
  const double half = divisor * static_cast<double>(Rate) / TimerHz / 2;
  const double start = 100.3;
  const double stop = start + 40.5 * half;  // between two edges
  const double gap = Rate * 0.010;          // 10 ms
  synth.SetTone(start, divisor);
  synth.SetTone(stop, 0);
  synth.SetTone(stop + gap, divisor);
  synth.SetTone(stop + gap + 30.5 * half, 0);
  std::vector<float> x = Render(synth, 4800);
  const double delay = SpeakerSynth::Delay();
  EXPECT_NEAR(Crossing(x, 0, Amplitude / 2, true), start + delay, 0.05);
  double off = Crossing(x, static_cast<std::size_t>(stop), Amplitude / 2, false);
  double on = Crossing(x, static_cast<std::size_t>(stop + delay + 2), Amplitude / 2, true);
  EXPECT_NEAR(off, stop + delay, 0.05);
  EXPECT_NEAR(on - off, gap, 0.05);
  // Once the last step has settled, silence is exactly zero: no offset is left behind.
  std::size_t settled = static_cast<std::size_t>(stop + gap + 30.5 * half + 2 * delay + 1);
  for (std::size_t i = settled; i < x.size(); ++i) ASSERT_EQ(x[i], 0.0f) << i;
}

TEST(Speaker, AChangeForAPastTimeSoundsNow) {
  SpeakerSynth synth(Rate, Amplitude);
  Render(synth, 480);
  synth.SetTone(10, 1193);  // long gone: starts at the next sample to render
  std::vector<float> x = Render(synth, 480);
  EXPECT_NEAR(Crossing(x, 0, Amplitude / 2, true), SpeakerSynth::Delay(), 0.05);
}

// One run of the tick routine: silence, the next note 10 ms later, each handed to the synthesizer
// once it has rendered up to the sample given; then the next tick's silence, on time.
TEST(Speaker, ALateGroupKeepsItsSpacing) {
  const std::uint16_t divisor = 2000;
  const double half = divisor * static_cast<double>(Rate) / TimerHz / 2;
  const double start = 100.3;
  const double gap = Rate * 0.010;
  // Every stop falls between two edges of the note, where its step stands alone.
  auto between = [&](int edge) {
    return static_cast<std::size_t>(std::lround(start + (edge + 0.5) * half));
  };
  const double stop = start + 20.5 * half;
  struct Case {
    const char* Name;
    std::size_t FirstGiven, SecondGiven;  // samples rendered when each change is handed over
    double Off, On;                       // where they sound
  };
  const Case cases[] = {
      {"on time", 240, 240, stop, stop + gap},
      {"the first late", between(25), between(25), double(between(25)), between(25) + gap},
      {"both late", between(35), between(35), double(between(35)), between(35) + gap},
      {"the second late alone", 240, between(40), stop, double(between(40))},
  };
  const double delay = SpeakerSynth::Delay();
  for (const Case& c : cases) {
    SpeakerSynth synth(Rate, Amplitude);
    synth.SetTone(start, divisor, 6);
    std::vector<float> x;
    auto renderTo = [&](std::size_t end) {
      std::vector<float> part = Render(synth, end - x.size());
      x.insert(x.end(), part.begin(), part.end());
    };
    renderTo(c.FirstGiven);
    synth.SetTone(stop, 0, 7);
    renderTo(c.SecondGiven);
    EXPECT_NEAR(synth.SetTone(stop + gap, divisor, 7), c.On - (stop + gap), 1e-9) << c.Name;
    const double nextStop = c.On + 30.5 * half;
    renderTo(between(40) + 1);
    EXPECT_EQ(synth.SetTone(nextStop, 0, 8), 0.0) << c.Name;
    renderTo(4800);
    // Searched from past the last edge before each stop.
    auto falling = [&](double at) {
      return Crossing(x, static_cast<std::size_t>(at + delay / 2), Amplitude / 2, false);
    };
    double off = falling(c.Off);
    double on = Crossing(x, static_cast<std::size_t>(c.On + 1), Amplitude / 2, true);
    double nextOff = falling(nextStop);
    EXPECT_NEAR(off, c.Off + delay, 0.05) << c.Name;
    EXPECT_NEAR(on, c.On + delay, 0.05) << c.Name;
    // The next group is on its own, at its time.
    EXPECT_NEAR(nextOff, nextStop + delay, 0.05) << c.Name;
  }
}

TEST(Speaker, HighTonesDoNotAlias) {
  // 7457 Hz: its 5th and higher harmonics lie above 24 kHz and would fold back.
  const std::uint16_t divisor = 160;
  const double f0 = TimerHz / divisor;
  SpeakerSynth synth(Rate, Amplitude);
  synth.SetTone(0, divisor);
  std::vector<float> x = Render(synth, 4096 + 32768);
  std::vector<float> steady(x.begin() + 4096, x.end());
  EXPECT_LT(AliasLevel(steady, f0), -80.0);

  // The measure does see aliasing: a square wave sampled without band-limiting fails it.
  std::vector<float> naive(steady.size());
  for (std::size_t i = 0; i < naive.size(); ++i) {
    double phase = std::fmod(static_cast<double>(i) * f0 / Rate, 1.0);
    naive[i] = phase < 0.5 ? Amplitude : -Amplitude;
  }
  EXPECT_GT(AliasLevel(naive, f0), -40.0);
}

TEST(Speaker, ToneAboveWhatTheStepsCarryIsSilent) {
  SpeakerSynth synth(Rate, Amplitude);
  synth.SetTone(0, 40);  // 29.8 kHz
  std::vector<float> x = Render(synth, 2400);
  for (float v : x) ASSERT_EQ(v, 0.0f);
}

double Gain(double hz) {
  SpeakerFilter filter(Rate);
  std::vector<float> x(Rate);
  for (std::size_t i = 0; i < x.size(); ++i) {
    x[i] = static_cast<float>(std::sin(2 * std::numbers::pi * hz * static_cast<double>(i) / Rate));
  }
  filter.Process(x.data(), x.size());
  double sum = 0;
  for (std::size_t i = x.size() / 2; i < x.size(); ++i) sum += x[i] * x[i];
  return 10 * std::log10(sum / (x.size() / 2) / 0.5);
}

TEST(Speaker, FilterIsASmallSpeaker) {
  EXPECT_NEAR(Gain(1000), 0.0, 1.0);
  EXPECT_NEAR(Gain(100), -3.0, 1.0);
  EXPECT_NEAR(Gain(5000), -3.0, 1.5);
  EXPECT_LT(Gain(30), -18.0);
  EXPECT_LT(Gain(15000), -15.0);
}

// Callbacks of 240 samples from a device whose clock runs `ratio` times the nominal rate, each
// arriving up to `jitter` early or late; returns the worst mapping error after the loop settles.

}  // namespace
