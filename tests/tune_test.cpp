// The tune player on the simulated timer tick: every note on its tick with its gap, the flags,
// and the handler's installation and removal by name.
#include "music/Tune.h"

#include <gtest/gtest.h>

#include <set>

#include "MachineFixture.h"
#include "platform/Interrupts.h"
#include "platform/Services.h"

namespace {

using platform::Millis;
using platform::Nanos;
using platform::TickTime;
using platform::sim::SpeakerEvent;

// Note n has its frequency at index 2n - 1 and its length in ticks at 2n. So 119 notes fill
// indices 1 to 238, and the end marker, a 1 in a frequency's place, stands at 239. The player
// tests below build on the total of 1056 ticks and the single rest.
TEST(Tune, TableHoldsOneFixedPassOf1056Ticks) {
  const auto& tune = music::Tune;
  EXPECT_EQ(tune[239], 1) << "end marker after 119 notes";
  int ticks = 0, rests = 0;
  std::set<int> freqs, lengths;
  for (int i = 1; i <= 237; i += 2) {
    ASSERT_NE(tune[i], 1) << "no marker inside the tune";
    ticks += tune[i + 1];
    rests += tune[i] == 0;
    freqs.insert(tune[i]);
    lengths.insert(tune[i + 1]);
  }
  EXPECT_EQ(ticks, 1056);
  EXPECT_EQ(rests, 1);
  EXPECT_EQ(tune[237], 0) << "the rest is the last note";
  EXPECT_EQ(freqs, (std::set<int>{0, 587, 698, 784, 880, 932, 1046, 1174, 1318, 1396, 1568}));
  EXPECT_EQ(lengths, (std::set<int>{4, 8, 16, 24, 32, 44}));
  // Note 76 is at index 151, note 89 at 177. Equal neighbours can be told apart only by the
  // silence between them, so the pass test looks at this run again.
  for (int n = 76; n <= 89; ++n) EXPECT_EQ(tune[2 * n - 1], 1396);
}

// The flags are set before Install, so the first tick already sees them; tests change them later
// with sim.ActionAt, while WaitUntil runs the clock.
struct Player : test::GraphicsMachine {
  Player(bool playing, bool enabled) {
    state.Music.MusicPlaying = playing;
    state.Music.MusicEnabled = enabled;
  }
  void Install() {
    platform::InstallHandler(
        state.PlayHook, platform::TimerTickVector, 2048, 1,
        [this](platform::InterruptContext&, platform::HandlerHook&) {
          music::PlayTick(state.Tune, state.Music);
        },
        "Play");
  }
  // Delay takes 16-bit milliseconds, hence the cap and the loop. Adding 1 keeps the delay from
  // being 0 when less than 1 ms is left: 2.5 ms left becomes 3 ms. The clock may end up to 1 ms
  // past t, so callers give exact bounds to CallsBetween, whose end is excluded.
  void WaitUntil(Nanos t) {
    while (sim.Now() < t) {
      const Nanos left = t - sim.Now();
      platform::Delay(static_cast<std::uint16_t>(std::min<Nanos>(left / Millis(1) + 1, 60000)));
    }
  }
  std::vector<SpeakerEvent> CallsBetween(Nanos from, Nanos to) {
    std::vector<SpeakerEvent> out;
    for (const auto& e : sim.SpeakerCalls()) {
      if (e.At >= from && e.At < to) out.push_back(e);
    }
    return out;
  }
};

// What the speaker is told from tick `firstTick` on, when note 1 starts there.
std::vector<SpeakerEvent> ExpectedCalls(std::int64_t firstTick, int notes) {
  std::vector<SpeakerEvent> calls;
  std::int64_t tick = firstTick;
  for (int n = 0; n < notes; ++n) {
    const int i = 1 + 2 * (n % 119);
    calls.push_back({TickTime(tick), 0});
    // A rest gives the silence alone. The length in ticks counts from the silence, so the 10 ms
    // gap is part of the note.
    if (music::Tune[i] > 18) {
      calls.push_back({TickTime(tick) + Millis(10), platform::SoundDivisor(music::Tune[i])});
    }
    tick += music::Tune[i + 1];
  }
  return calls;
}

TEST(PlayTick, OnePassAndIntoTheNextNoteByNote) {
  Player p(true, true);
  p.Install();
  // Notes 1 and 2 last 16 ticks each; the nanosecond taken off keeps out the silence that starts
  // note 3. The 121 notes give 241 calls: two each, less one for the rest.
  const Nanos end = TickTime(1 + 1056 + 16 + 16) - 1;  // the pass, then notes 1 and 2 again
  p.WaitUntil(end);
  const auto calls = p.CallsBetween(0, end);
  const auto expected = ExpectedCalls(1, 119 + 2);
  ASSERT_EQ(calls.size(), expected.size());
  for (std::size_t k = 0; k < calls.size(); ++k) {
    ASSERT_EQ(calls[k], expected[k]) << "call " << k;
  }
  // Notes 76 to 89, fourteen times 1396 Hz, are fourteen starts, each after a 10 ms silence.
  std::int64_t tick = 1;
  // The lengths of notes 1 to 75 added to tick 1 give the tick on which note 76 starts.
  for (int n = 1; n < 76; ++n) tick += music::Tune[2 * n];
  const auto run = p.CallsBetween(TickTime(tick), TickTime(tick + 14 * 4));
  ASSERT_EQ(run.size(), 28u);
  for (std::size_t k = 0; k < run.size(); k += 2) {
    EXPECT_EQ(run[k].Divisor, 0);
    EXPECT_EQ(run[k + 1].Divisor, platform::SoundDivisor(1396));
    EXPECT_EQ(run[k + 1].At - run[k].At, Millis(10));
  }
}

TEST(PlayTick, ClearingMusicPlayingSilencesFromTheNextTickOn) {
  Player p(true, true);
  p.Install();
  // Note 1 lasts from tick 1 to tick 17, so a silence at tick 6 shows that the flag is read in the
  // middle of a note too.
  const Nanos cleared = TickTime(5) + Millis(20);  // inside note 1
  p.sim.ActionAt(cleared, [&] { p.state.Music.MusicPlaying = 0; });
  p.WaitUntil(TickTime(40));
  const auto after = p.CallsBetween(cleared, TickTime(40));
  ASSERT_FALSE(after.empty());
  EXPECT_EQ(after.front(), (SpeakerEvent{TickTime(6), 0}));
  for (const auto& e : after) EXPECT_EQ(e.Divisor, 0);
}

TEST(PlayTick, FirstTickWithBothFlagsStartsTheNextNoteAtOnce) {
  Player p(false, true);
  p.Install();
  const Nanos set = TickTime(30) + Millis(1);
  p.sim.ActionAt(set, [&] { p.state.Music.MusicPlaying = 1; });
  p.WaitUntil(TickTime(60));
  // Ticks 1 to 30 started no note, so tick 31 starts note 1. Note 2 follows at tick 47, and note 3
  // would at 63, after the window.
  EXPECT_EQ(p.CallsBetween(set, TickTime(60)), ExpectedCalls(31, 2));
  for (const auto& e : p.CallsBetween(0, set)) EXPECT_EQ(e.Divisor, 0) << "silenced every tick";
  EXPECT_EQ(p.CallsBetween(0, set).size(), 30u);
}

TEST(PlayTick, WithoutMusicNoNoteEverSounds) {
  Player p(true, false);
  p.Install();
  p.WaitUntil(TickTime(400));
  EXPECT_EQ(p.sim.SpeakerCalls().size(), 400u);
  for (const auto& e : p.sim.SpeakerCalls()) EXPECT_EQ(e.Divisor, 0);
}

// Removal looks at the name of the handler now on the vector. TickCount starts at 1 and goes down
// by one a tick while nothing plays, so its value tells how many ticks have reached Play.
TEST(TickService, RemoveHandlerOnlyByTheNameOnTheVector) {
  Player p(false, true);
  std::uint64_t otherCalls = 0;
  platform::HandlerHook other;
  platform::InstallHandler(
      other, platform::TimerTickVector, 512, 1,
      [&](platform::InterruptContext&, platform::HandlerHook&) { ++otherCalls; }, "Resident");
  p.Install();
  p.WaitUntil(TickTime(10) + 1);
  EXPECT_EQ(otherCalls, 0u) << "the handler before is not called while Play is attached";
  EXPECT_EQ(p.state.Tune.TickCount, 1 - 10);
  // Three refusals: a handler that lies under Play, a mere beginning of the name, and the right
  // name on another vector.
  EXPECT_EQ(platform::RemoveHandler(platform::TimerTickVector, "Resident"), 0);
  EXPECT_EQ(platform::RemoveHandler(platform::TimerTickVector, "Pla"), 0);
  EXPECT_EQ(platform::RemoveHandler(0x08, "Play"), 0);
  p.WaitUntil(TickTime(20) + 1);
  EXPECT_EQ(p.state.Tune.TickCount, 1 - 20) << "still attached";
  EXPECT_NE(platform::RemoveHandler(platform::TimerTickVector, "Play"), 0);
  EXPECT_EQ(platform::RemoveHandler(platform::TimerTickVector, "Play"), 0);
  p.WaitUntil(TickTime(30) + 1);
  EXPECT_EQ(p.state.Tune.TickCount, 1 - 20) << "no tick reaches it after removal";
  EXPECT_EQ(otherCalls, 10u) << "the handler before takes the ticks again";
}

TEST(TickService, NeverOverlapsAndDropsTicksThatComeWhileItRuns) {
  test::GraphicsMachine m;
  platform::HandlerHook hook;
  int calls = 0, active = 0, most = 0;
  platform::InstallHandler(
      hook, platform::TimerTickVector, 2048, 1,
      [&](platform::InterruptContext&, platform::HandlerHook&) {
        ++calls;
        // The count is raised before the delay and lowered after it, so a nested call would push
        // the maximum to 2.
        most = std::max(most, ++active);
        platform::Delay(60);  // longer than a tick
        --active;
      },
      "Slow");
  platform::Delay(static_cast<std::uint16_t>(TickTime(20) / Millis(1) + 1));
  EXPECT_EQ(most, 1);
  // The call begun on tick 1 runs past tick 2 but ends before tick 3, so the odd ticks 1 to 19 get
  // through: ten of twenty.
  EXPECT_EQ(calls, 10) << "every other tick is dropped, none is made up for";
}

TEST(TickService, HandlerNameHoldsNineCharacters) {
  test::GraphicsMachine m;
  platform::HandlerHook hook;
  platform::InstallHandler(
      hook, platform::TimerTickVector, 64, 1,
      [](platform::InterruptContext&, platform::HandlerHook&) {}, "LongerThanNine");
  // The name is cut when installed but not when looked up, so the full one no longer matches.
  EXPECT_EQ(platform::RemoveHandler(platform::TimerTickVector, "LongerThanNine"), 0);
  EXPECT_NE(platform::RemoveHandler(platform::TimerTickVector, "LongerTha"), 0);
}

}  // namespace
