// The desktop's audio clock that places tone changes in the sound card's sample stream.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "platform/sdl/AudioOut.h"

namespace {

using platform::sdl::SampleClock;

constexpr int Rate = 48000;

double WorstMappingError(double ratio, double jitterNanos, bool stall = false) {
  SampleClock clock(Rate, 240);
  const double blockNanos = 1e9 * 240 / Rate / ratio;
  std::uint32_t noise = 12345;
  double worst = 0;
  double stallNanos = 0;
  for (int k = 0; k < 4000; ++k) {
    if (stall && k == 2000) stallNanos += 300e6;
    double exact = k * blockNanos + stallNanos;
    noise = noise * 1664525u + 1013904223u;
    double jitter = ((noise >> 8) / double(1 << 24) * 2 - 1) * jitterNanos;
    clock.Block(static_cast<std::int64_t>(k) * 240, static_cast<platform::Nanos>(exact + jitter));
    if (k > 1000 && (!stall || k > 3000)) {
      double error = clock.PositionAt(static_cast<platform::Nanos>(exact)) - k * 240.0;
      worst = std::max(worst, std::abs(error));
    }
  }
  return worst;
}

TEST(SdlSpeaker, SampleClockFollowsTheDevice) {
  // In samples: 48 is 1 ms.
  EXPECT_LT(WorstMappingError(1.0, 0), 1.0);
  EXPECT_LT(WorstMappingError(1.0, 2e6), 24.0);
  EXPECT_LT(WorstMappingError(0.98, 1e6), 24.0);
  EXPECT_LT(WorstMappingError(1.0005, 1e6), 24.0);
  EXPECT_LT(WorstMappingError(1.0, 1e6, true), 24.0);
}

}  // namespace
