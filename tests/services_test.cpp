// The keyboard, speaker, timing and random-number services on the simulated PC.
#include "platform/Services.h"

#include <gtest/gtest.h>

#include "MachineFixture.h"
#include "platform/Exit.h"

namespace {

using platform::Millis;

// Seeds reach up to 0xFFFFFFFF, so the 32-bit product wraps and the model relies on unsigned
// overflow. The 7 after the 0 shows that a zero range still advances the state.
TEST(Random, GeneratorFollowsItsFormula) {
  for (std::uint32_t seed : {0u, 1u, 0x12345678u, 0xFFFFFFFFu, 0x0A1B0C2Du}) {
    platform::RandomGenerator rng{seed};
    std::uint32_t model = seed;
    for (std::uint16_t n : {1, 5, 15, 20, 100, 65535, 0, 7}) {
      model = model * 134775813u + 1u;
      // The top half of the state, reduced modulo n, is the result; zero is handled apart because
      // the modulo would divide by it. From seed 0 the second state is 134775814, whose high half
      // is 2056, so n = 5 gives 1.
      const std::uint16_t want = n == 0 ? 0 : static_cast<std::uint16_t>((model / 65536) % n);
      EXPECT_EQ(rng.Next(n), want) << "seed " << seed << " n " << n;
    }
  }
}

TEST(Random, SeedIsHourMinuteLowAndSecondHundredthsHigh) {
  platform::RandomGenerator rng;
  rng.SeedFrom({13, 7, 42, 37});
  // Addition binds tighter than the shift, and the shift tighter than the or: 42, 37, 13 and 7
  // give 0x2A250D07.
  EXPECT_EQ(rng.Seed, (42u * 256 + 37) << 16 | (13u * 256 + 7));
}

TEST(Random, TwoRandomizeCallsWithinOneTickGiveTheSameNumbers) {
  test::GraphicsMachine m;
  auto draw = [] {
    platform::Randomize();
    std::vector<int> v;
    for (int i = 0; i < 5; ++i) v.push_back(platform::Random(1000));
    return v;
  };
  // The draws happen 20, 40 and 70 ms in, and the first tick comes just before 55 ms.
  platform::Delay(20);  // still within the first tick
  const auto a = draw();
  platform::Delay(20);
  const auto b = draw();
  EXPECT_EQ(a, b);
  platform::Delay(30);  // past the tick
  EXPECT_NE(draw(), a);
}

TEST(TimeOfDay, AdvancesOncePerTickAsDosCountsIt) {
  const struct {
    std::int64_t ticks;
    platform::TimeOfDay time;
  } cases[] = {
      {0, {0, 0, 0, 0}},        {1, {0, 0, 0, 5}},
      {18, {0, 0, 0, 98}},      {19, {0, 0, 1, 4}},
      {65543, {0, 59, 59, 97}},  // the hour turns within tick 65543
      {65544, {1, 0, 0, 3}},    {platform::TicksPerDay - 1, {23, 59, 59, 79}},
  };
  for (const auto& c : cases) {
    const auto t = platform::TimeFromTicks(c.ticks);
    EXPECT_EQ(std::tie(t.Hour, t.Minute, t.Second, t.Hundredths),
              std::tie(c.time.Hour, c.time.Minute, c.time.Second, c.time.Hundredths))
        << c.ticks;
  }
  // The odd half second matters: ticks counted in phase with midnight would bring one about 45 ms
  // in, but the first is expected between 54 and 55 ms after the start.
  test::GraphicsMachine m(Millis(13LL * 3600 * 1000 + 500));
  const auto start = platform::GetTime();
  platform::Delay(54);
  const auto same = platform::GetTime();
  EXPECT_EQ(start.Hundredths, same.Hundredths) << "no tick yet";
  platform::Delay(1);
  EXPECT_NE(platform::GetTime().Hundredths, start.Hundredths);
  EXPECT_EQ(start.Hour, 13);
}

// At 18 Hz the divisor would be 66287, too large for 16 bits; 19 Hz gives 62799, which fits.
TEST(Speaker, DivisorOfTheFrequencyAndNothingAt18HzOrLess) {
  test::GraphicsMachine m;
  platform::Sound(19);
  EXPECT_EQ(m.sim.SpeakerNow(), 1193181 / 19);
  platform::Sound(18);
  platform::Sound(0);
  EXPECT_EQ(m.sim.SpeakerNow(), 1193181 / 19) << "a low draw leaves the tone on";
  platform::Sound(1046);
  EXPECT_EQ(m.sim.SpeakerNow(), 1140);
  platform::NoSound();
  platform::Sound(5);
  EXPECT_EQ(m.sim.SpeakerNow(), 0) << "and a silent speaker silent";
  // Sound(19), Sound(1046) and NoSound; the ignored frequencies do not reach the backend at all.
  EXPECT_EQ(m.sim.SpeakerCalls().size(), 3u);
}

TEST(Delay, WaitsExactlyAndZeroReturnsAtOnce) {
  test::GraphicsMachine m;
  platform::Delay(0);
  EXPECT_EQ(m.sim.Now(), 0);
  platform::Delay(500);
  EXPECT_EQ(m.sim.Now(), Millis(500));
  m.sim.KeyAt(Millis(600), 'x');
  platform::Delay(500);
  EXPECT_EQ(m.sim.Now(), Millis(1000)) << "a key does not cut a delay short";
  EXPECT_TRUE(platform::KeyPressed());
}

TEST(Keyboard, TwoCodesForKeysWithoutACharacter) {
  test::GraphicsMachine m;
  m.sim.Key(0, 0x3B).Type("a");
  // Scripted keys arrive only once the program waits, which the first ReadKey does.
  EXPECT_FALSE(platform::KeyPressed()) << "nothing has arrived while the game did not wait";
  EXPECT_EQ(platform::ReadKey(), 0);
  EXPECT_TRUE(platform::KeyPressed()) << "the scan code is waiting";
  EXPECT_EQ(platform::ReadKey(), 0x3B);
  EXPECT_EQ(platform::ReadKey(), 'a');
}

TEST(Keyboard, BufferHoldsFifteenKeys) {
  test::GraphicsMachine m;
  // All twenty keys arrive by 29 ms, before any is read; the last five, p to t, are dropped and
  // the oldest kept.
  for (int i = 0; i < 20; ++i) m.sim.KeyAt(Millis(10 + i), static_cast<std::uint8_t>('a' + i));
  platform::Delay(100);
  std::string got;
  while (platform::KeyPressed()) got += static_cast<char>(platform::ReadKey());
  EXPECT_EQ(got, "abcdefghijklmno");
}

TEST(Keyboard, CtrlBreakIsNoticedAtTheNextReadKeyOnly) {
  test::GraphicsMachine m;
  // The break lies between two ordinary keys, yet ReadKey ends the program without first handing
  // out the 'a' that came before it.
  m.sim.KeyAt(Millis(10), 'a').BreakKey(Millis(20)).KeyAt(Millis(30), 'b');
  platform::Delay(100);
  EXPECT_TRUE(platform::KeyPressed()) << "KeyPressed and Delay do not notice it";
  try {
    platform::ReadKey();
    FAIL() << "ReadKey returned";
  } catch (const platform::ProgramExit& e) {
    EXPECT_EQ(e.Code, 255);
  }
  EXPECT_FALSE(m.pc.KeyWaiting()) << "the buffer is emptied";
}

TEST(Machine, EndingInAnyWayLeavesNothingAttachedOrSounding) {
  // The backend and printer are declared outside the block so that they outlive the machine and
  // can still be queried after it is destroyed.
  platform::sim::SimBackend sim;
  platform::sim::MemoryPrinter printer;
  {
    platform::Machine pc(sim, printer);
    test::EnterGraphicsMode();
    platform::HandlerHook hook;
    platform::InstallHandler(
        hook, platform::TimerTickVector, 64, 1,
        [](platform::InterruptContext&, platform::HandlerHook&) { platform::Sound(440); }, "Play");
    // Long enough for three ticks, so the handler has run. It turns the tone on again at each
    // tick, so lasting silence needs the ticks stopped as well as the speaker.
    platform::Delay(200);
    EXPECT_NE(sim.SpeakerNow(), 0);
    EXPECT_TRUE(sim.DisplayOpen());
  }
  EXPECT_EQ(sim.SpeakerNow(), 0);
  EXPECT_FALSE(sim.TicksRunning());
  EXPECT_FALSE(sim.DisplayOpen());
}

}  // namespace
