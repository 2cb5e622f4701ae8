// The desktop's audio clock that places tone changes in the sound card's sample stream, the
// stream that renders them as callbacks come, and the one written ahead of a sound server.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "platform/sdl/AudioOut.h"
#include "platform/sdl/PulseOut.h"

namespace {

using platform::Millis;
using platform::Nanos;
using platform::NoGroup;
using platform::ToneGroup;
using platform::sdl::SampleClock;
using platform::sdl::SpeakerStream;
using platform::sdl::ToneChange;

constexpr int Rate = 48000;
constexpr int Block = 240;
constexpr Nanos BlockNanos = Millis(5);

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

TEST(SdlSpeaker, SampleClockStartsWhereTheSteadyCallbacksGo) {
  // A new stream's first four blocks come at once, filling the server's buffer; the next ones
  // come as it plays, on from the last of those.
  SampleClock clock(Rate, Block);
  const Nanos burst[] = {0, 50'000, 60'000, 70'000};
  double worst = 0;
  for (int k = 0; k < 60; ++k) {
    Nanos at = k < 4 ? burst[k] : burst[3] + (k - 3) * BlockNanos;
    clock.Block(static_cast<std::int64_t>(k) * Block, at);
    if (k >= 4) worst = std::max(worst, std::abs(clock.PositionAt(at) - k * Block));
  }
  EXPECT_LT(worst, 12.0);  // a quarter of a millisecond
}

// A change sent at `SentAt`: it reaches the first callback at or after then.
struct Sent {
  ToneChange Change;
  Nanos SentAt;
};

// The stream's output for callbacks exactly every block from time 0, but none from `stall` to
// `resume`; adds up the changes it reports late.
std::vector<float> Play(const std::vector<Sent>& sent, int blocks, std::int64_t* late = nullptr,
                        Nanos stall = -1, Nanos resume = -1) {
  SpeakerStream stream(Rate, Block);
  std::vector<float> out(static_cast<std::size_t>(blocks) * Block);
  std::vector<ToneChange> batch;
  std::size_t next = 0;
  Nanos now = 0;
  for (int j = 0; j < blocks; ++j, now += BlockNanos) {
    if (now >= stall && now < resume) now = resume;
    batch.clear();
    while (next < sent.size() && sent[next].SentAt <= now) batch.push_back(sent[next++].Change);
    std::int64_t n = stream.Fill(now, batch, &out[static_cast<std::size_t>(j) * Block], Block);
    if (late) *late += n;
  }
  return out;
}

TEST(SdlSpeaker, ALateTicksChangesSoundAsOnTimeOnesMovedTogether) {
  const Nanos latency = SpeakerStream(Rate, Block).Latency();
  // The tick routine's silence at the tick's start and its next note 10 ms later, for the tick
  // before, this one (run late, or overslept between its changes) and the one after.
  const Nanos tick = Millis(200);
  struct Case {
    const char* Name;
    Nanos Late;       // how late the tick's routine ran
    Nanos Overslept;  // how much later than 10 ms in its own time the second change was sent
    std::int64_t Moved;
  };
  const Case cases[] = {
      {"on time", 0, 0, 0},
      {"late, not past the latency", Millis(4), 0, 0},
      {"the first change late", Millis(12), 0, 2},
      {"both changes late", Millis(25), 0, 2},
      {"late by most of a tick", Millis(40), 0, 2},
      {"overslept in between", 0, Millis(20), 1},
  };
  for (const Case& c : cases) {
    auto tickChanges = [&](ToneGroup k, Nanos at, std::uint16_t divisor, Nanos late,
                           Nanos overslept) {
      return std::vector<Sent>{
          {{at, 0, k}, at + late},
          {{at + Millis(10), divisor, k}, std::max(at + Millis(10) + overslept, at + late)}};
    };
    std::vector<Sent> sent = tickChanges(1, Millis(50), 1193, 0, 0);
    for (const Sent& s : tickChanges(2, tick, 2000, c.Late, c.Overslept)) sent.push_back(s);
    sent.push_back({{tick + Millis(110), 0, 3}, tick + Millis(110)});
    std::int64_t late = 0;
    std::vector<float> heard = Play(sent, 100, &late);
    EXPECT_EQ(late, c.Moved) << c.Name;

    // The same changes on time, each of the late tick's moved by as much as the latest one so
    // far had to wait for the block it came in (the next to render then).
    std::vector<Sent> onTime;
    Nanos shift = 0;
    for (const Sent& s : sent) {
      ToneChange change = s.Change;
      if (change.Group == 2) {
        Nanos block = (s.SentAt + BlockNanos - 1) / BlockNanos * BlockNanos;
        shift = std::max(shift, block - (change.At + latency));
        change.At += shift;
      }
      onTime.push_back({change, change.At});
    }
    std::vector<float> expected = Play(onTime, 100);
    double worst = 0;
    for (std::size_t i = 0; i < heard.size(); ++i)
      worst = std::max(worst, static_cast<double>(std::abs(heard[i] - expected[i])));
    EXPECT_LT(worst, 1e-4) << c.Name;
  }
}

TEST(SdlSpeaker, AStalledDeviceResumesWithTheLastToneOnly) {
  // The device stops calling back for a second while the tune's ticks go on; what they sent
  // comes all at once. Long overdue, it is not replayed with its gaps: the last note sounds.
  const Nanos stall = Millis(100), resume = Millis(1100);
  std::vector<Sent> sent;
  ToneGroup k = 1;
  for (Nanos at = stall; at < Millis(800); at += Millis(55), ++k) {
    sent.push_back({{at, 0, k}, at});
    sent.push_back(
        {{at + Millis(10), static_cast<std::uint16_t>(k % 2 ? 2000 : 1500), k}, at + Millis(10)});
  }
  std::vector<float> heard = Play(sent, 250, nullptr, stall, resume);
  // The callback at `resume` renders the block after the last one before the stall.
  const std::size_t first = static_cast<std::size_t>(stall / BlockNanos + 1) * Block;
  const std::size_t quietest = Rate / 4000;  // a quarter of a millisecond
  std::size_t run = 0, longest = 0;
  for (std::size_t i = first + Rate / 1000; i < first + Rate / 10; ++i) {
    run = std::abs(heard[i]) < 0.01f ? run + 1 : 0;
    longest = std::max(longest, run);
  }
  EXPECT_LT(longest, quietest);
}

}  // namespace

// The speaker written ahead of a server and written again at each change: whatever the sizes of
// the server's requests and wherever the changes fall, the samples the server ends up holding are
// one pass of the synthesizer and the filter over the changes where they were placed.
namespace ahead {

using platform::SpeakerFilter;
using platform::SpeakerSynth;
using platform::sdl::SpeakerAhead;

struct Placed {
  double At;
  std::uint16_t Divisor;
};

std::vector<float> OnePass(const std::vector<Placed>& changes, std::size_t count) {
  SpeakerSynth synth(Rate);
  SpeakerFilter filter(Rate);
  for (const Placed& c : changes) synth.SetTone(c.At, c.Divisor);
  std::vector<float> out(count);
  synth.Render(out.data(), count);
  filter.Process(out.data(), count);
  return out;
}

struct Server {
  std::vector<float> held;  // what the server holds, overwritten from each change's sample on
  std::vector<Placed> placed;
  SpeakerAhead ahead{Rate, 12000};

  void Extend(std::size_t count) {
    std::size_t from = held.size();
    held.resize(from + count);
    ahead.Extend(held.data() + from, count);
    ASSERT_EQ(ahead.Written(), static_cast<std::int64_t>(held.size()));
  }
  double Change(double at, std::int64_t floor, std::uint16_t divisor, ToneGroup group) {
    std::vector<float> out;
    double late = 0;
    std::int64_t from = ahead.SetTone(at, floor, divisor, group, out, late);
    EXPECT_GE(from, floor > ahead.Written() ? ahead.Written() : floor);
    EXPECT_EQ(from + static_cast<std::int64_t>(out.size()), ahead.Written());
    std::copy(out.begin(), out.end(), held.begin() + from);
    placed.push_back({at + late, divisor});
    return late;
  }
};

TEST(SpeakerAhead, WrittenAgainEqualsOnePass) {
  Server run;
  std::uint32_t noise = 777;
  auto next = [&](std::uint32_t n) {
    noise = noise * 1664525u + 1013904223u;
    return (noise >> 8) % n;
  };
  const std::uint16_t divisors[] = {0, 1140, 2032, 1709, 0, 1016, 4560, 0};
  double at = 100;
  for (int i = 0; i < 300; ++i) {
    run.Extend(1 + next(4800));
    // Changes mostly inside what was written (a few past it), in time order.
    at += next(3000) + next(1000) / 1000.0;
    const std::int64_t floor = std::max<std::int64_t>(0, run.ahead.Written() - 6000);
    double placedAt = std::max(at, static_cast<double>(floor));
    double late = run.Change(placedAt, floor, divisors[next(8)], NoGroup);
    EXPECT_EQ(late, 0);
    at = std::max(at, placedAt);
  }
  run.Extend(20000);
  std::vector<float> reference = OnePass(run.placed, run.held.size());
  double worst = 0;
  for (std::size_t i = 0; i < reference.size(); ++i) {
    worst = std::max(worst, static_cast<double>(std::abs(reference[i] - run.held[i])));
  }
  EXPECT_EQ(worst, 0) << "the held samples differ from one pass";
}

TEST(SpeakerAhead, AChangeBehindTheFloorMovesItsGroup) {
  Server run;
  run.Extend(9600);
  // The group's first change is 500 samples too early for what the server may still take; its
  // second keeps the spacing, an ungrouped one after it does not move.
  EXPECT_EQ(run.Change(1000, 1500, 1140, 7), 500);
  EXPECT_EQ(run.Change(1480, 1500, 0, 7), 500);
  EXPECT_EQ(run.Change(4000, 1500, 2032, NoGroup), 0);
  // Far past the written samples: nothing to write again yet, and it sounds where it falls.
  EXPECT_EQ(run.Change(20000, 1500, 0, NoGroup), 0);
  run.Extend(16000);
  std::vector<float> reference = OnePass(run.placed, run.held.size());
  EXPECT_EQ(reference, run.held);
}

}  // namespace ahead
