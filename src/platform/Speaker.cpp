// Band-limited square-wave synthesis of the PC speaker and its filter.
#include "platform/Speaker.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace platform {

namespace {

double BesselI0(double x) {
  double sum = 1, term = 1;
  for (int k = 1; k < 40; ++k) {
    term *= (x / (2 * k)) * (x / (2 * k));
    sum += term;
    if (term < sum * 1e-17) break;
  }
  return sum;
}

// Cut-off of the steps, as a fraction of the sample rate: low enough that the kernel's stop band
// starts before the Nyquist limit, high enough to be far above what the speaker passes.
constexpr double CutOff = 0.42;
constexpr double KaiserBeta = 10.0;

}  // namespace

std::shared_ptr<const std::vector<double>> SpeakerSynth::SharedKernel() {
  // In samples, so the same at every rate: built once for every synthesizer and its copies.
  static const std::shared_ptr<const std::vector<double>> shared = [] {
    auto kernel = std::make_shared<std::vector<double>>((Phases + 1) * Taps);
    const double half = Taps / 2.0;
    for (int p = 0; p <= Phases; ++p) {
      double* row = &(*kernel)[p * Taps];
      double sum = 0;
      std::vector<double> values(Taps);
      for (int j = 0; j < Taps; ++j) {
        // Distance of sample j from the impulse centre, for a step at fraction p / Phases. The
        // running sum of impulses at j - 1/2 samples the step itself at j: a half sample later.
        double x = j - half - static_cast<double>(p) / Phases - 0.5;
        double sinc = x == 0 ? 1
                             : std::sin(std::numbers::pi * 2 * CutOff * x) /
                                   (std::numbers::pi * 2 * CutOff * x);
        double r = x / half;
        double window = std::abs(r) >= 1
                            ? 0
                            : BesselI0(KaiserBeta * std::sqrt(1 - r * r)) / BesselI0(KaiserBeta);
        values[j] = sinc * window;
        sum += values[j];
      }
      for (int j = 0; j < Taps; ++j) row[j] = values[j] / sum;
    }
    return std::shared_ptr<const std::vector<double>>(std::move(kernel));
  }();
  return shared;
}

SpeakerSynth::SpeakerSynth(int sampleRate, float amplitude)
    : sampleRate_(sampleRate), amplitude_(amplitude), kernel_(SharedKernel()) {
  changes_.reserve(256);
  quiet_.reserve(64);
}

bool SpeakerSynth::Audible(std::uint16_t divisor) const {
  // A tone above the steps' cut-off is only its mean value, which is silence.
  return divisor != 0 && static_cast<double>(TimerHz) / divisor < CutOff * sampleRate_;
}

double SpeakerSynth::HalfPeriod(std::uint16_t divisor) const {
  return divisor * static_cast<double>(sampleRate_) / static_cast<double>(TimerHz) / 2;
}

double SpeakerSynth::SetTone(double at, std::uint16_t divisor, ToneGroup group) {
  double wanted = at;
  if (group != NoGroup) {
    if (group != group_) {
      group_ = group;
      groupShift_ = 0;
    }
    wanted += groupShift_;
  }
  const double placed = std::max({wanted, static_cast<double>(base_), lastChange_});
  if (group != NoGroup) groupShift_ += placed - wanted;
  lastChange_ = placed;
  changes_.push_back({placed, divisor});
  return placed - at;
}

void SpeakerSynth::AddStep(double at, double delta) {
  double whole = std::floor(at);
  double phase = (at - whole) * Phases;
  int p = std::min(static_cast<int>(phase), Phases - 1);
  double mix = phase - p;
  std::size_t offset = static_cast<std::size_t>(static_cast<std::int64_t>(whole) - base_);
  if (pending_.size() < offset + Taps) pending_.resize(offset + Taps, 0.0);
  const double* a = &(*kernel_)[p * Taps];
  const double* b = &(*kernel_)[(p + 1) * Taps];
  for (int j = 0; j < Taps; ++j) {
    pending_[offset + j] += delta * ((1 - mix) * a[j] + mix * b[j]);
  }
}

void SpeakerSynth::Render(float* out, std::size_t count) {
  const double end = static_cast<double>(base_ + static_cast<std::int64_t>(count));
  if (pending_.size() < count) pending_.resize(count, 0.0);
  std::size_t next = 0;
  for (;;) {
    double edge = sounding_ ? nextEdge_ : INFINITY;
    double change = next < changes_.size() ? changes_[next].At : INFINITY;
    if (std::min(edge, change) >= end) break;
    if (edge <= change) {
      AddStep(edge, -2 * level_);
      level_ = -level_;
      nextEdge_ += halfPeriod_;
      continue;
    }
    Change c = changes_[next++];
    bool audible = Audible(c.Divisor);
    if (audible && !sounding_) {
      // The silence before it was never exact, when its step had not yet rung out.
      if (!quiet_.empty() && quiet_.back() > static_cast<std::int64_t>(std::floor(c.At))) {
        quiet_.pop_back();
      }
      level_ = amplitude_;
      AddStep(c.At, level_);
      halfPeriod_ = HalfPeriod(c.Divisor);
      nextEdge_ = c.At + halfPeriod_;
      sounding_ = true;
    } else if (!audible && sounding_) {
      AddStep(c.At, -level_);
      level_ = 0;
      sounding_ = false;
      quiet_.push_back(static_cast<std::int64_t>(std::floor(c.At)) + Taps);
    } else if (audible) {
      // The timer takes a new count at the end of the half cycle under way.
      halfPeriod_ = HalfPeriod(c.Divisor);
    }
  }
  changes_.erase(changes_.begin(), changes_.begin() + static_cast<std::ptrdiff_t>(next));
  // Once the step into a silence has passed, the silence is exactly zero: rounding leaves no
  // offset behind. Where that falls is the steps' own business, so the samples are the same
  // however the rendering is cut into pieces.
  std::size_t quiet = 0;
  for (std::size_t i = 0; i < count; ++i) {
    integral_ += pending_[i];
    if (quiet < quiet_.size() && quiet_[quiet] == base_ + static_cast<std::int64_t>(i)) {
      integral_ = 0;
      ++quiet;
    }
    out[i] = static_cast<float>(integral_);
  }
  quiet_.erase(quiet_.begin(), quiet_.begin() + static_cast<std::ptrdiff_t>(quiet));
  pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(count));
  base_ += static_cast<std::int64_t>(count);
}

double SpeakerFilter::Biquad::Run(double x) {
  double y = B0 * x + B1 * X1 + B2 * X2 - A1 * Y1 - A2 * Y2;
  X2 = X1;
  X1 = x;
  Y2 = Y1;
  Y1 = y;
  return y;
}

SpeakerFilter::SpeakerFilter(int sampleRate) {
  // Second-order Butterworth sections (Q = 1/sqrt 2).
  const double q = std::numbers::sqrt2 / 2;
  auto design = [&](double hz, bool high) {
    double w = 2 * std::numbers::pi * hz / sampleRate;
    double alpha = std::sin(w) / (2 * q);
    double cosw = std::cos(w);
    double a0 = 1 + alpha;
    Biquad f;
    if (high) {
      f.B0 = (1 + cosw) / 2 / a0;
      f.B1 = -(1 + cosw) / a0;
    } else {
      f.B0 = (1 - cosw) / 2 / a0;
      f.B1 = (1 - cosw) / a0;
    }
    f.B2 = f.B0;
    f.A1 = -2 * cosw / a0;
    f.A2 = (1 - alpha) / a0;
    return f;
  };
  highPass_ = design(100.0, true);
  lowPass_ = design(std::min(5000.0, sampleRate * 0.45), false);
}

void SpeakerFilter::Process(float* samples, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) {
    samples[i] = static_cast<float>(lowPass_.Run(highPass_.Run(samples[i])));
  }
}

}  // namespace platform
