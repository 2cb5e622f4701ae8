// Recordings: their text both ways, and a recorded game played again exactly on the simulated
// PC, whatever its own clock and timing say.
#include "platform/Recording.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "GameHarness.h"
#include "platform/Journal.h"

namespace {

using platform::InputEvent;
using platform::InputKind;
using platform::Millis;
using platform::Recording;

Recording Sample() {
  Recording r;
  r.StartTimeOfDay = Millis((23LL * 3600 + 59 * 60 + 58) * 1000) + 123456789;
  r.Args = {"-m", "two words", "", "100%!"};
  r.Inputs = {
      {0, Millis(0), {InputKind::Key, 'y', 0}},     {1, Millis(1500), {InputKind::Key, '\r', 0}},
      {1, Millis(1500), {InputKind::Key, ' ', 0}},  {4, Millis(2001), {InputKind::Key, 0, 0x48}},
      {4, Millis(2002), {InputKind::Key, 0x82, 0}}, {9, Millis(3000), {InputKind::Break, 0, 0}},
      {9, Millis(65000), {InputKind::Quit, 0, 0}}};
  r.Clock = {{3, 4}, {4, 2}, {9, 1}, {400, 7}};
  r.Printer = {{0x90, 1}, {0x10, 28001}, {0x90, 3}};
  r.End = Millis(65010);
  return r;
}

TEST(RecordingText, WritesAndReadsBack) {
  const Recording r = Sample();
  const std::string text = platform::WriteRecording(r);
  std::string error;
  auto back = platform::ParseRecording(text, error);
  ASSERT_TRUE(back) << error << "\n" << text;
  EXPECT_EQ(*back, r) << text;
  // Comments, blank lines and CRLF line ends are taken too.
  std::string edited = "# kept by a player\r\n\r\n" + text;
  back = platform::ParseRecording(edited, error);
  ASSERT_TRUE(back) << error;
  EXPECT_EQ(*back, r);
}

TEST(RecordingText, RefusesWhatIsNoRecordingWithItsReason) {
  const std::string good = platform::WriteRecording(Sample());
  const std::string head = "paramoro-recording 1\nstart 10:00:00.000000000\n";
  struct Case {
    std::string text, reason;
  } cases[] = {
      {"", "this is not a Paramoro recording"},
      {"GIF89a", "this is not a Paramoro recording"},
      {"paramoro-recording 2\n", "a recording of format 2; this game plays format 1"},
      {good.substr(0, good.size() - 10), "cut short"},
      {"paramoro-recording 1\nend 5\n", "has no start"},
      {head + "start 24:00:00.000000000\nend 1\n", "no time of day"},
      {head + "10 1 %0\nend 100\n", "an unknown line"},
      {head + "10 1 %00\nend 100\n", "an unknown line"},
      {head + "10 1 ab\nend 100\n", "an unknown line"},
      {head + "10 -1 a\nend 100\n", "an unknown line"},
      {head + "clock +3\nend 1\n", "clock reading is badly written"},
      {head + "clock 3x0\nend 1\n", "clock reading is badly written"},
      {head + "clock 3 +999999999999 +999999999999\nend 1\n", "out of range"},
      {head + "printer 256\nend 1\n", "printer answer is badly written"},
      {head + "999999999999 0 a\n999999999999 0 a\nend 1\n", "out of range"},
      {head + "10 0 a\nend 5\n", "end is badly written"},
      {head + "end 5\n10 0 a\n", "text after the end"},
  };
  for (const auto& c : cases) {
    std::string error;
    EXPECT_FALSE(platform::ParseRecording(c.text, error)) << c.text;
    EXPECT_NE(error.find(c.reason), std::string::npos) << c.text << " gave: " << error;
  }
}

// The recorded game: keys while the game waits for them, one during the match display, the
// print question answered.
using test::RecordWholeGame;

TEST(Replay, PlaysTheRecordedGameAgainExactly) {
  const test::RecordedGame original = RecordWholeGame();
  ASSERT_EQ(original.code, 1);
  ASSERT_FALSE(original.printed.empty());
  const Recording& r = original.recording;
  EXPECT_EQ(r.StartTimeOfDay, platform::sim::DefaultStartTimeOfDay);
  EXPECT_FALSE(r.Clock.empty());
  EXPECT_FALSE(r.Printer.empty());
  const std::string text = platform::WriteRecording(r);
  EXPECT_LT(text.size(), 1000u) << text;

  std::string error;
  auto parsed = platform::ParseRecording(text, error);
  ASSERT_TRUE(parsed) << error;
  // A machine whose own clock would seed other orders: the recording's readings rule.
  platform::sim::SimBackend sim(Millis(3LL * 3600 * 1000 + 777));
  platform::sim::MemoryPrinter printer(0);  // not ready: the recording's answers rule
  sim.KeepFrames(true);
  test::ScopedCwd cwd(test::SourceDir());
  const auto replayed = sim_game::Replay(*parsed, sim, printer);
  EXPECT_EQ(replayed.Code, 1);
  EXPECT_FALSE(replayed.Diverged);
  EXPECT_EQ(printer.Bytes(), original.printed);
  EXPECT_EQ(sim.LastFrame()->Pixels, original.frames.back().Pixels);
  // The same tune and beeps at the same moments; the replay's machine has also gone, with its
  // speaker's last silence at the recorded end (the original's still stands here).
  auto speaker = sim.SpeakerCalls();
  ASSERT_EQ(speaker.size(), original.speaker.size() + 1);
  EXPECT_EQ(speaker.back().At, r.End);
  speaker.pop_back();
  EXPECT_TRUE(speaker == original.speaker);
}

// A player's machine runs slower than the simulated PC: its keys come at other moments of the
// replay's clock. Reaching the game at the same query, they change nothing.
TEST(Replay, KeysKeepTheirPlaceInTheGameWhateverTheirTime) {
  const test::RecordedGame original = RecordWholeGame();
  Recording shifted = original.recording;
  // The key that ends the match display, drifted by most of a frame either way.
  auto key = std::find_if(shifted.Inputs.begin(), shifted.Inputs.end(),
                          [](const auto& input) { return input.At == test::FirstKey; });
  ASSERT_NE(key, shifted.Inputs.end());
  for (platform::Nanos drift : {Millis(-450), Millis(450)}) {
    key->At = test::FirstKey + drift;
    platform::sim::SimBackend sim;
    platform::sim::MemoryPrinter printer;
    test::ScopedCwd cwd(test::SourceDir());
    const auto replayed = sim_game::Replay(shifted, sim, printer);
    EXPECT_EQ(replayed.Code, 1);
    EXPECT_EQ(printer.Bytes(), original.printed) << drift;
  }
  // While a shuffle reads another clock, the orders, and so the printout, differ.
  Recording reread = original.recording;
  for (auto& reading : reread.Clock) reading.Tick += 1000;
  platform::sim::SimBackend sim;
  platform::sim::MemoryPrinter printer;
  test::ScopedCwd cwd(test::SourceDir());
  sim_game::Replay(reread, sim, printer);
  EXPECT_NE(printer.Bytes(), original.printed);
}

TEST(Replay, SaysWhenTheGameAsksForMoreThanTheRecordingHolds) {
  Recording cut = RecordWholeGame().recording;
  cut.Clock.resize(1);
  platform::sim::SimBackend sim;
  platform::sim::MemoryPrinter printer;
  test::ScopedCwd cwd(test::SourceDir());
  EXPECT_TRUE(sim_game::Replay(cut, sim, printer).Diverged);
}

}  // namespace
