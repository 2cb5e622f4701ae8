// The PC speaker as sound: the timer's square wave, band-limited at every edge, and the small
// speaker's response. Offline classes: a backend's audio output feeds them, tests render them
// directly.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/Time.h"

namespace platform {

// Changes that belong together, such as those of one run of the timer tick routine: when one of
// them comes too late for its time and moves on, the group's later changes move as far, so that
// the gaps between them stay exact. NoGroup: each change on its own.
using ToneGroup = std::int64_t;
constexpr ToneGroup NoGroup = -1;

// Square wave from timer divisors, each edge a windowed-sinc step (band-limited impulse, then
// integrated), so nothing above the sample rate's Nyquist limit folds back. Output lags the
// requested times by Delay() samples.
class SpeakerSynth {
 public:
  explicit SpeakerSynth(int sampleRate, float amplitude = 0.25f);

  int SampleRate() const { return sampleRate_; }
  // Index of the next sample Render writes.
  std::int64_t Position() const { return base_; }
  static constexpr int Delay() { return Taps / 2; }

  // From sample time `at` on (fractional; an earlier time means now), the speaker follows the
  // timer divisor, 0 being silent. Changes are kept in the order given. Returns how many samples
  // after `at` the change sounds: more than 0 when it, or an earlier one of its group, came late.
  double SetTone(double at, std::uint16_t divisor, ToneGroup group = NoGroup);
  void Render(float* out, std::size_t count);

 private:
  static constexpr int Taps = 48;
  static constexpr int Phases = 128;

  void AddStep(double at, double delta);
  bool Audible(std::uint16_t divisor) const;
  double HalfPeriod(std::uint16_t divisor) const;

  struct Change {
    double At;
    std::uint16_t Divisor;
  };

  int sampleRate_;
  double amplitude_;
  // (Phases + 1) rows of Taps, each summing to 1: one for every synthesizer, since a stream that
  // renders ahead takes copies often.
  static std::shared_ptr<const std::vector<double>> SharedKernel();
  std::shared_ptr<const std::vector<double>> kernel_;
  std::vector<double> pending_;  // impulses from base_ on
  // Pending changes, oldest first; a vector whose storage is kept, so that an audio callback
  // that renders allocates nothing once it has seen its busiest moment.
  std::vector<Change> changes_;
  std::int64_t base_ = 0;
  // Where each silence to come becomes exact: the sample after its step has rung out.
  std::vector<std::int64_t> quiet_;
  double lastChange_ = 0;
  ToneGroup group_ = NoGroup;  // the latest group's changes move by groupShift_
  double groupShift_ = 0;
  double integral_ = 0;
  double level_ = 0;
  double halfPeriod_ = 0;
  double nextEdge_ = 0;
  bool sounding_ = false;
};

// A small speaker in a box: a gentle high-pass near 100 Hz and low-pass near 5 kHz.
class SpeakerFilter {
 public:
  explicit SpeakerFilter(int sampleRate);
  void Process(float* samples, std::size_t count);

 private:
  struct Biquad {
    double B0 = 1, B1 = 0, B2 = 0, A1 = 0, A2 = 0;
    double X1 = 0, X2 = 0, Y1 = 0, Y2 = 0;
    double Run(double x);
  };
  Biquad highPass_, lowPass_;
};

}  // namespace platform
