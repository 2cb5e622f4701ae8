// The shuffle effect against a model of the literal loop, in which every pass reseeds and passes
// repeat many times within one clock tick.
#include "pairing/Shuffle.h"

#include <gtest/gtest.h>

#include <map>

#include "GameHarness.h"
#include "MachineFixture.h"
#include "platform/Services.h"

namespace {

using platform::Millis;
using platform::Nanos;

// What the screen and speaker hold at the end of each tick, and the orders drawn.
struct Effect {
  std::map<std::int64_t, int> Colour;             // tick -> background colour
  std::map<std::int64_t, std::uint16_t> Divisor;  // tick -> speaker divisor, 0 silent
  std::array<pairing::OrderArray, 4> Orders{};
};

// The literal loop on a clock that moves on after every `passesPerTick` passes.
Effect Model(std::int64_t firstTick, std::int16_t count, int startColour, int passesPerTick) {
  Effect e;
  std::int64_t tick = firstTick;
  int passesLeft = passesPerTick;
  int colour = startColour;
  std::uint16_t divisor = 0;
  platform::RandomGenerator rng;
  auto pass = [&] {
    if (passesLeft-- == 0) {
      e.Colour[tick] = colour, e.Divisor[tick] = divisor;
      ++tick;
      passesLeft = passesPerTick - 1;
    }
    rng.SeedFrom(platform::TimeFromTicks(tick));
  };
  for (auto& order : e.Orders) {
    if (count >= 1) {
      int i = 1;
      for (;;) {
        pass();
        colour = rng.Next(15);
        const int hz = rng.Next(100) * 20;
        if (hz > 18) divisor = platform::SoundDivisor(hz);
        order[i] = static_cast<std::int16_t>(rng.Next(20));
        if (order[i] > count || order[i] == 0) {
          --i;
        } else {
          for (int j = i - 1; j >= 1; --j) {
            if (order[j] == order[i]) --i;
          }
        }
        if (i == count) break;
        ++i;
      }
    }
    divisor = 0;
  }
  e.Colour[tick] = colour, e.Divisor[tick] = divisor;
  return e;
}

// The same four runs on the simulated PC, read back from what was shown and sounded.
Effect Game(Nanos startTimeOfDay, std::int16_t count) {
  test::GraphicsMachine m(startTimeOfDay);
  m.sim.KeepFrames(true);
  Effect e;
  for (auto& order : e.Orders) pairing::ShuffleOrder(count, order);
  const std::int64_t first = m.pc.TimeOfDayTicks() - platform::TicksAt(m.sim.Now());
  const std::int64_t last = m.pc.TimeOfDayTicks();
  int colour = 1;
  std::uint16_t divisor = 0;
  std::size_t f = 0, s = 0;
  const auto& frames = m.sim.Frames();
  const auto& calls = m.sim.SpeakerCalls();
  for (std::int64_t tick = first; tick <= last; ++tick) {
    const Nanos end = platform::TickTime(tick - first + 1);
    // Every frame shown within a tick is shown at its start, once its passes are done.
    for (; f < frames.size() && frames[f].At < end; ++f) {
      for (int c = 0; c < 16; ++c) {
        if (frames[f].Colours[0] == platform::graphics::EgaPalette[c]) colour = c;
      }
    }
    for (; s < calls.size() && calls[s].At < end; ++s) divisor = calls[s].Divisor;
    e.Colour[tick] = colour, e.Divisor[tick] = divisor;
  }
  e.Colour[last] = m.pc.Gfx().BkColor();  // the last colour is set as the routine returns
  return e;
}

TEST(ShuffleOrder, MatchesTheLiteralLoopTickByTick) {
  const struct {
    Nanos start;
    std::int16_t count;
  } cases[] = {
      {Millis(10LL * 3600 * 1000), 8},
      {Millis(((13LL * 60 + 7) * 60 + 42) * 1000 + 370), 8},
      {Millis(((23LL * 60 + 59) * 60 + 30) * 1000), 3},
      {Millis(8LL * 3600 * 1000 + 123456), 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "count " << c.count << " start " << c.start);
    const Effect game = Game(c.start, c.count);
    const std::int64_t firstTick = game.Colour.begin()->first;
    for (int passesPerTick : {40, 1000}) {
      const Effect model = Model(firstTick, c.count, 1, passesPerTick);
      EXPECT_EQ(game.Orders, model.Orders);
      EXPECT_EQ(game.Colour, model.Colour);
      EXPECT_EQ(game.Divisor, model.Divisor);
    }
    for (const auto& order : game.Orders) {
      std::array<int, 10> seen{};
      for (int i = 1; i <= c.count; ++i) {
        ASSERT_GE(order[i], 1);
        ASSERT_LE(order[i], c.count);
        ++seen[order[i]];
      }
      for (int n = 1; n <= c.count; ++n) EXPECT_EQ(seen[n], 1);
      for (int i = c.count + 1; i <= 9; ++i) EXPECT_EQ(order[i], 0);
    }
    EXPECT_EQ(game.Divisor.rbegin()->second, 0) << "silent at the end";
  }
}

// A whole game: the four runs start on the clock tick of the wait screen, fill the four orders
// in turn, and the first frame of the ring pairs the names by the first two.
TEST(ShuffleOrder, AWholeGameShowsTheOrdersItsShuffleDrew) {
  const struct {
    Nanos start;
    int boys;
  } cases[] = {
      {Millis(((13LL * 60 + 7) * 60 + 42) * 1000 + 370), 8},
      {Millis(((18LL * 60 + 30) * 60 + 5) * 1000 + 990), 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.boys);
    test::GameRun run(c.start);
    test::Dialogue(run, "Ann", c.boys);
    run.sim.QuitAt(Millis(60000));  // the ring turns by then
    EXPECT_EQ(run.Run(), 255);
    const long wait = test::FindText(run.sim, "-- WAIT ONE MOMENT PLEASE !");
    ASSERT_GE(wait, 0);
    const std::int64_t firstTick =
        platform::TicksAt(c.start) + platform::TicksAt(run.sim.Texts()[wait].At);
    const Effect model = Model(firstTick, static_cast<std::int16_t>(c.boys), 1, 40);
    const pairing::Orders& orders = run.state.Orders;
    EXPECT_EQ(orders.BoyOrder, model.Orders[0]);
    EXPECT_EQ(orders.GirlOrder, model.Orders[1]);
    EXPECT_EQ(orders.SpareOrder1, model.Orders[2]);
    EXPECT_EQ(orders.SpareOrder2, model.Orders[3]);
    EXPECT_NE(model.Orders[0], model.Orders[1]) << "a pairing that tells the orders apart";

    // The first frame's captions, after its title: girl, verb, boy at odd positions, boy, verb,
    // girl at even ones, the names looked up through the drawn orders.
    const long title = test::FindText(run.sim, "THE", wait);
    ASSERT_GE(title, 0);
    const auto texts = test::TextsDrawn(run.sim, title + 4, 24);
    ASSERT_EQ(texts.size(), 24u);
    auto boy = [&](int i) {
      const int n = model.Orders[0][i];
      return n == 0 ? std::string() : "B" + std::to_string(n);
    };
    auto girl = [&](int i) {
      const int n = model.Orders[1][i];
      return n == 0 ? std::string() : n == c.boys ? std::string("Ann") : "G" + std::to_string(n);
    };
    for (int i = 1; i <= 8; ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(texts[3 * (i - 1)].S, i % 2 ? girl(i) : boy(i));
      EXPECT_EQ(texts[3 * (i - 1) + 2].S, i % 2 ? boy(i) : girl(i));
    }
  }
}

TEST(ShuffleOrder, TakesAtLeastCountTicksAndAboutTheExpectedTime) {
  test::GraphicsMachine m;
  pairing::OrderArray order{};
  pairing::ShuffleOrder(8, order);
  const std::int64_t ticks = platform::TicksAt(m.sim.Now());
  EXPECT_GE(ticks, 8);
  EXPECT_LT(ticks, 400) << "about 54 ticks on average";
}

TEST(ShuffleOrder, CountBelowOneOnlySilencesTheSpeaker) {
  test::GraphicsMachine m;
  platform::Sound(440);
  pairing::OrderArray order{};
  pairing::ShuffleOrder(0, order);
  EXPECT_EQ(order, pairing::OrderArray{});
  EXPECT_EQ(m.sim.SpeakerNow(), 0);
  EXPECT_EQ(m.sim.Now(), 0);
}

}  // namespace
