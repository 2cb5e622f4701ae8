// Whole games from the dialogue to the last farewell: the frozen frame, the second key, the print
// question, the printout, the tune around them, and the handler's removal.
#include <gtest/gtest.h>

#include "GameHarness.h"
#include "platform/Interrupts.h"

namespace {

using platform::Millis;
using platform::Nanos;
using platform::TicksAt;
using platform::TickTime;
using test::GameRun;

using test::Dialogue;
using test::FirstKey;
using test::PlayToTheQuestion;
using test::SecondKey;

bool IsMatchFrame(const platform::sim::Presented& f) {
  return f.Pixels[26 * 640 + 52] == 4 && f.Pixels[26 * 640 + 104] == 4;  // the top-left heart
}

// The frame that was on view when the second key came.
const platform::sim::Presented* LastMatchFrame(GameRun& run) {
  const platform::sim::Presented* last = nullptr;
  for (const auto& f : run.sim.Frames()) {
    if (IsMatchFrame(f) && f.At < SecondKey) last = &f;
  }
  return last;
}

// The first picture shown after the second key: the print question.
std::optional<platform::graphics::Page> QuestionPage(GameRun& run) {
  for (const auto& f : run.sim.Frames()) {
    if (f.At < SecondKey) continue;
    platform::graphics::Page page;
    std::copy(f.Pixels.begin(), f.Pixels.end(), page.begin());
    return page;
  }
  return std::nullopt;
}

int Count(const std::vector<std::uint8_t>& pixels, int colour) {
  return static_cast<int>(std::count(pixels.begin(), pixels.end(), colour));
}

// The thank-you lines are the last texts drawn, and the screen shows them and nothing else.
void ExpectThanks(GameRun& run, const std::string& upper) {
  const auto lines = test::FarewellLines(upper, "Thanks for playing the Paramoro !", 11);
  EXPECT_EQ(test::TextsDrawn(run.sim, -2), lines);
  platform::graphics::Page shown;
  std::copy(run.sim.LastFrame()->Pixels.begin(), run.sim.LastFrame()->Pixels.end(), shown.begin());
  EXPECT_EQ(test::PixelsApart(shown, test::Picture(lines, false)), 0);
}

// The question and its prompt, left and bottom on y 16, and nothing drawn after them.
void ExpectQuestion(GameRun& run, const std::string& question, long at) {
  using namespace platform::graphics;
  ASSERT_GE(at, 0) << "the question was drawn";
  const int promptX = 8 + 8 * static_cast<int>(question.size()) + 8;
  EXPECT_EQ(
      test::TextsDrawn(run.sim, at, 2),
      (std::vector<test::Text>{{question, 8, 16, DefaultFont, 1, LeftText, BottomText, 15},
                               {"_", promptX, 16, DefaultFont, 1, LeftText, BottomText, 15}}));
  EXPECT_EQ(run.sim.Texts()[at].Page, run.state.Match.ActivePage) << "on the hidden page";
}

TEST(Closing, YesPrintsTheLastFrameAndSaysThanks) {
  GameRun run;
  PlayToTheQuestion(run);
  run.sim.Type("y\r");
  const int code = run.Run();
  EXPECT_EQ(code, 1);
  const auto* frame = LastMatchFrame(run);
  ASSERT_NE(frame, nullptr);
  // The printout is the dump of that frame: its white pixels, strip by strip, bottom row first.
  const auto& bytes = run.printer.Bytes();
  ASSERT_EQ(bytes.size(), 28804u);
  EXPECT_EQ(std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + 3),
            (std::vector<std::uint8_t>{27, 51, 24}));
  EXPECT_EQ(bytes.back(), 12);
  int mismatches = 0;
  for (int s = 0; s < 80; ++s) {
    const std::size_t base = 3 + s * 360;
    ASSERT_EQ(bytes[base], 27);
    ASSERT_EQ(bytes[base + 4], 27);
    for (int j = 0; j < 350; ++j) {
      for (int k = 0; k < 8; ++k) {
        const bool dot = bytes[base + 8 + j] & (0x80 >> k);
        mismatches += dot != (frame->Pixels[(349 - j) * 640 + 8 * s + k] == 15);
      }
    }
  }
  EXPECT_EQ(mismatches, 0);
  // The frame was back on the screen while it was printed, after the question.
  bool questionSeen = false, frameAgain = false;
  for (const auto& f : run.sim.Frames()) {
    if (f.At < SecondKey) continue;
    if (f.Pixels[26 * 640 + 52] != 4) questionSeen = true;
    if (questionSeen && f.Pixels == frame->Pixels) frameAgain = true;
  }
  EXPECT_TRUE(frameAgain);
  // The thank-you screen: light cyan on black, then text mode.
  const auto* last = run.sim.LastFrame();
  EXPECT_EQ(last->Colours[0], (platform::Rgb{0, 0, 0}));
  EXPECT_GT(Count(last->Pixels, 11), 100);
  EXPECT_FALSE(run.sim.DisplayOpen());
  ExpectThanks(run, "Ann ,");
}

TEST(Closing, TheQuestionReplacesTheFrameAtOneStroke) {
  GameRun run;
  PlayToTheQuestion(run, "Ann");
  run.sim.Type("n\r");
  EXPECT_EQ(run.Run(), 1);
  // The first frame shown after the second key is the whole question page.
  const auto page = QuestionPage(run);
  ASSERT_TRUE(page.has_value());
  EXPECT_TRUE(
      test::TextAt(*page, 8, 9, "Hey Ann would you like to print that last screen ? (y/n)"));
  EXPECT_EQ(test::UniformColour(*page, 0, 0, 639, 1), 4) << "framed";
  EXPECT_TRUE(run.printer.Bytes().empty());
  const std::string question = "Hey Ann would you like to print that last screen ? (y/n)";
  const long at = test::FindText(run.sim, question);
  ExpectQuestion(run, question, at);
}

// Ctrl-Break is noticed at the next key read: the one that takes the key that ended the display,
// the one after the wait for the second key (which the wait itself does not notice), and the
// print question's. The run ends there with 255, having printed nothing and said no thanks.
TEST(Closing, CtrlBreakAtTheClosingKeyReadsEndsWith255) {
  const std::string question = "Hey Ann would you like to print that last screen ? (y/n)";
  const struct {
    const char* what;
    Nanos breakAt;  // 0: when the print question waits
    Nanos endsAt;   // 0: when the display ends, half a second after its last frame
    bool asked;
  } cases[] = {
      {"while the ring turns", Millis(30000), 0, false},
      {"while the last frame waits", Millis(41000), SecondKey, false},
      {"at the print question", 0, SecondKey, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    GameRun run;
    run.sim.KeepFrames(true);
    Dialogue(run, "Ann", 3);
    if (c.breakAt != 0 && c.breakAt < FirstKey) run.sim.BreakKey(c.breakAt);
    run.sim.KeyAt(FirstKey, 'a');
    if (c.breakAt > FirstKey) run.sim.BreakKey(c.breakAt);
    run.sim.KeyAt(SecondKey, 'b');
    if (c.breakAt == 0) run.sim.BreakKey();
    run.sim.Type("y\r");
    EXPECT_EQ(run.Run(), 255);
    EXPECT_EQ(run.sim.Now(), c.endsAt != 0 ? c.endsAt : run.sim.LastFrame()->At + Millis(500));
    EXPECT_EQ(test::FindText(run.sim, question) >= 0, c.asked);
    if (c.asked) ExpectQuestion(run, question, test::FindText(run.sim, question));
    EXPECT_EQ(test::FindText(run.sim, "Thanks for playing the Paramoro !"), -1);
    EXPECT_TRUE(run.printer.Bytes().empty());
    EXPECT_FALSE(run.sim.ScriptDone()) << "the answer was never read";
    if (c.breakAt > FirstKey) {
      // The tune plays on while the last frame waits, Ctrl-Break or not.
      bool note = false;
      for (const auto& e : run.sim.SpeakerCalls()) {
        note = note || (e.At > c.breakAt && e.At < SecondKey && e.Divisor != 0);
      }
      EXPECT_TRUE(note);
    }
  }
}

TEST(Closing, YesWithoutASelectedPrinterSkipsThePrintoutSilently) {
  GameRun run;
  run.printer.SetStatus(platform::NoPrinterStatus);
  PlayToTheQuestion(run);
  run.sim.Type("Y\r");
  EXPECT_EQ(run.Run(), 1);
  EXPECT_TRUE(run.printer.Bytes().empty());
  EXPECT_GT(Count(run.sim.LastFrame()->Pixels, 11), 100) << "thank-you screen";
}

TEST(Closing, OnlyExactlyYOrNAnswersTheQuestion) {
  GameRun run;
  PlayToTheQuestion(run);
  run.sim.Type("\rYY\r").Type("\b\b\r");  // empty, two letters, then rubbed out and empty again
  EXPECT_EQ(run.Run(), test::ScriptRanOut);
  EXPECT_TRUE(run.printer.Bytes().empty());
}

TEST(Closing, ATwoCodeKeyEndsTheDisplayAndIsAlsoTheSecondKey) {
  GameRun run;
  run.sim.KeepFrames(true);
  Dialogue(run, "Ann", 2);
  run.sim.KeyAt(FirstKey, 0, 0x48).Type("y\r");
  EXPECT_EQ(run.Run(), 1);
  EXPECT_EQ(run.printer.Bytes().size(), 28804u);
}

TEST(Closing, EmptyNamePutsTwoBlanksInTheQuestionAndOpensTheThanksWithABlank) {
  GameRun run;
  PlayToTheQuestion(run, "");
  run.sim.Type("n\r");
  EXPECT_EQ(run.Run(), 1);
  const auto page = QuestionPage(run);
  ASSERT_TRUE(page.has_value());
  EXPECT_TRUE(test::TextAt(*page, 8, 9, "Hey  would you like to print that last screen ? (y/n) _"));
  // " ," above the middle row: a small mark left of centre's right, light cyan.
  const auto& last = run.sim.LastFrame()->Pixels;
  int upper = 0;
  for (int y = 120; y < 165; ++y) {
    for (int x = 0; x < 640; ++x) upper += last[y * 640 + x] == 11;
  }
  EXPECT_GT(upper, 0);
  EXPECT_LT(upper, 200) << "only a comma";
  ExpectThanks(run, " ,");
}

TEST(Closing, NoHandlerToRemoveEndsAtOnceWithZero) {
  platform::HandlerHook intruder;  // another resident program hooks the tick after ours
  GameRun run;
  PlayToTheQuestion(run);
  run.sim.ActionAt(Millis(30000), [&] {
    platform::InstallHandler(
        intruder, platform::TimerTickVector, 256, 1,
        [](platform::InterruptContext&, platform::HandlerHook&) {}, "Other");
  });
  run.sim.Type("n\r");
  EXPECT_EQ(run.Run(), 0);
  EXPECT_TRUE(run.sim.DisplayOpen()) << "still in graphics mode";
  EXPECT_EQ(Count(run.sim.LastFrame()->Pixels, 11), 0) << "no thank-you screen";
  EXPECT_EQ(run.pc.TickVector(), &intruder);
}

// The tune around the display: its first note, its silence after the second key, and -m.
TEST(Closing, TuneStartsOnTheTickAfterTheFirstFrameAndStopsAfterTheSecondKey) {
  GameRun run;
  PlayToTheQuestion(run);
  run.sim.Type("n\r");
  EXPECT_EQ(run.Run(), 1);
  const platform::sim::Presented* first = nullptr;
  for (const auto& f : run.sim.Frames()) {
    if (IsMatchFrame(f) && !first) first = &f;
  }
  ASSERT_NE(first, nullptr);
  const std::int64_t tick = TicksAt(first->At) + 1;
  const platform::sim::SpeakerEvent* note = nullptr;
  for (const auto& e : run.sim.SpeakerCalls()) {
    if (e.At > first->At && e.Divisor != 0 && !note) note = &e;
  }
  ASSERT_NE(note, nullptr);
  EXPECT_EQ(note->Divisor, platform::SoundDivisor(587));
  EXPECT_EQ(note->At, TickTime(tick) + Millis(10));
  // Silent from the tick after the second key until the end.
  const std::int64_t after = TicksAt(SecondKey) + 1;
  for (const auto& e : run.sim.SpeakerCalls()) {
    if (e.At >= TickTime(after)) {
      EXPECT_EQ(e.Divisor, 0) << "at " << e.At;
    }
  }
  EXPECT_EQ(run.pc.TickVector(), nullptr) << "handler removed";
}

TEST(Closing, KeysTypedAheadOfTheNextTickLeaveNoNoteSoundingThroughTheThanks) {
  GameRun run;
  run.sim.KeepFrames(true);
  Dialogue(run, "Ann", 2);
  // The second key and the answer come at once, in the middle of a note, before the tick that
  // would have silenced it.
  const Nanos keys = TickTime(TicksAt(SecondKey)) + Millis(30);  // past any gap between notes
  run.sim.KeyAt(FirstKey, 'a').KeyAt(keys, 'b').KeyAt(keys, 'n').KeyAt(keys, 13);
  EXPECT_EQ(run.Run(), 1);
  EXPECT_GT(Count(run.sim.LastFrame()->Pixels, 11), 100) << "thank-you screen";
  std::uint16_t sounding = 0;
  for (const auto& e : run.sim.SpeakerCalls()) {
    if (e.At < keys) sounding = e.Divisor;
  }
  EXPECT_NE(sounding, 0) << "a note was sounding when the keys came";
  EXPECT_EQ(run.sim.SpeakerNow(), 0);
  EXPECT_EQ(run.sim.SpeakerCalls().back().At, keys) << "silenced at once, not after the farewell";
}

TEST(Closing, WithMinusMNoNoteSoundsAndTheThanksStillComes) {
  GameRun run;
  PlayToTheQuestion(run);
  run.sim.Type("n\r");
  EXPECT_EQ(run.Run({"-m"}), 1);
  const platform::sim::Presented* first = nullptr;
  for (const auto& f : run.sim.Frames()) {
    if (IsMatchFrame(f) && !first) first = &f;
  }
  ASSERT_NE(first, nullptr);
  for (const auto& e : run.sim.SpeakerCalls()) {
    // The shuffle's last beep shares the first frame's moment.
    if (e.At > first->At) {
      EXPECT_EQ(e.Divisor, 0);
    }
  }
  EXPECT_GT(run.state.PlayHook.Calls.load(), 100u) << "installed all the same";
  EXPECT_GT(Count(run.sim.LastFrame()->Pixels, 11), 100) << "thank-you screen";
}

}  // namespace
