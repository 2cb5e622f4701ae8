// Whole runs from start-up through the dialogue, on the simulated PC, checked on the screen they
// leave and on their exit codes.
#include <gtest/gtest.h>

#include <fstream>
#include <variant>

#include "GameHarness.h"
#include "MachineFixture.h"
#include "PagePixels.h"
#include "game/DocChecksum.h"
#include "platform/Time.h"

namespace {

using platform::Millis;
using test::FindText;
using test::GameRun;
using test::TextAt;

constexpr int Row(int line) { return 8 + 16 * line; }  // dialogue line n, from 0

using test::BoundsOf;
using test::Box;

// A farewell: black, one lower line centred on x 319 and standing on the middle row, 5 s, exit 1.
// The two lines are the last texts drawn, exactly so, and the screen shows them and nothing else.
void ExpectFarewell(GameRun& run, int code, const std::string& lower, int colour,
                    platform::Nanos shownAt) {
  EXPECT_EQ(code, 1);
  // The empty upper line is still drawn as a text of its own, which is why two texts are expected
  // at the end of the list.
  const auto lines = test::FarewellLines("", lower, colour);
  // A negative start counts from the end, so -2 takes the last two texts.
  EXPECT_EQ(test::TextsDrawn(run.sim, -2), lines);
  ASSERT_GE(run.sim.Texts().size(), 2u);
  EXPECT_EQ(run.sim.Texts().back().At, shownAt);
  // The false asks for the picture without the red frame that the dialogue pages have.
  EXPECT_EQ(test::PixelsApart(run.Visible(), test::Picture(lines, false)), 0);
  EXPECT_FALSE(run.sim.DisplayOpen()) << "back to text mode";
  const platform::sim::Presented* last = run.sim.LastFrame();
  ASSERT_NE(last, nullptr);
  EXPECT_EQ(last->Colours[0], (platform::Rgb{0, 0, 0}));
  // The run ends as soon as the wait does, so the clock at its end minus the time of the last text
  // is the length of the wait.
  EXPECT_EQ(run.sim.Now() - shownAt, Millis(5000));
  Box text = BoundsOf(run.Visible(), colour);
  ASSERT_FALSE(text.Empty());
  EXPECT_NEAR((text.X1 + text.X2) / 2.0, 319, 3);
  // Together with the next check this makes the lettering straddle row 174, the middle of the 350
  // rows.
  EXPECT_LE(text.Y1, 174);
  EXPECT_GE(text.Y2, 174);
  EXPECT_GT(text.Y1, 174 - 32) << "the upper line is empty";
}

TEST(GameFlow, FirstPageAsksTheGirlQuestion) {
  GameRun run;
  // With nothing typed the run stops at the first key read and returns ScriptRanOut, leaving the
  // page as the player would see it. Other tests here stop in mid-dialogue the same way, by typing
  // just the answers up to the question they look at.
  EXPECT_EQ(run.Run(), test::ScriptRanOut);
  const auto& page = run.Visible();
  EXPECT_EQ(run.sim.LastFrame()->Colours[0], (platform::Rgb{0, 0, 0xAA})) << "blue page";
  EXPECT_EQ(test::UniformColour(page, 0, 0, 639, 1), 4) << "red frame";
  EXPECT_EQ(test::UniformColour(page, 0, 0, 1, 349), 4);
  EXPECT_TRUE(TextAt(page, 8, 8, "Are you a girl ? (y/n)"));
  // The question is 22 cells of 8 pixels from x 8, so the field starts at 184 and the prompt
  // stands at 192.
  EXPECT_TRUE(TextAt(page, 8 + 22 * 8 + 8, 8, "_")) << "prompt in the cell after the field's start";
}

TEST(GameFlow, NotAGirlSaysSorryForFiveSecondsThatNoKeyShortens) {
  GameRun run;
  // Both keys fall inside the five seconds, and the second is Enter; the length checked in
  // ExpectFarewell would come out shorter if either ended the wait.
  run.sim.Type("n\r").KeyAt(Millis(1000), 'x').KeyAt(Millis(2000), 13);
  const int code = run.Run();
  ExpectFarewell(run, code, "Sorry - This Game is For Girls !!", 12, 0);
  EXPECT_EQ(run.Gfx().BkColor(), 0);
}

TEST(GameFlow, YesNoQuestionWaitsForExactlyYOrNOnTheSameLine) {
  GameRun run;
  // Had "YY" passed as a yes, N would have become the player's name and the run would have stopped
  // for want of keys instead of ending with exit code 1.
  run.sim.Type(
      "YY\r"
      "N\r");  // "YY" is refused; N is then typed after it
  const int code = run.Run();
  EXPECT_EQ(code, 1);
  EXPECT_EQ(BoundsOf(run.Visible(), 12).Empty(), false);
}

TEST(GameFlow, FriendsNoThenTryAgainYesGoesOnToTheCount) {
  GameRun run;
  // In order: a girl, her name, no friends, and yes to trying again. The count is left unanswered,
  // so its prompt is still on the page.
  run.sim.Type("y\rAnn\rn\ry\r");
  EXPECT_EQ(run.Run(), test::ScriptRanOut);
  const auto& page = run.Visible();
  EXPECT_TRUE(TextAt(page, 8, Row(1), "What is your name ? Ann"));
  EXPECT_TRUE(TextAt(page, 8, Row(2), "OK "));
  // "OK " fills three cells from x 8, so the text after it starts at 32. The typed n is shown as a
  // capital N.
  EXPECT_TRUE(TextAt(page, 32, Row(2), "Ann do you happen to have any friends ? (y/n) N"));
  EXPECT_TRUE(
      TextAt(page, 8, Row(3), "I'm sorry Ann but you must have friends to play this game."));
  EXPECT_TRUE(TextAt(page, 8, Row(4), "Would you like to try again, Ann ? (y/n) Y"));
  EXPECT_TRUE(TextAt(page, 8, Row(5), "GREAT ! , How many boys do you know ?  _"));
}

TEST(GameFlow, FriendsNoThenTryAgainNoSaysGoodby) {
  GameRun run;
  run.sim.Type("y\rAnn\rn\rn\r");
  // The run is passed by reference and looked at inside the function, after the argument run.Run()
  // has finished, so the order in which the arguments are evaluated does not matter.
  ExpectFarewell(run, run.Run(), "Goodby Ann", 10, 0);
}

TEST(GameFlow, NotLikingLoveSaysGoodby) {
  GameRun run;
  // With one boy no girlfriend's name is asked for, so the last n already answers the LOVE
  // question.
  run.sim.Type("y\rAnn\ry\r1\rBob\rn\r");
  ExpectFarewell(run, run.Run(), "Goodby Ann", 10, 0);
}

// The first refused count picks the first line of the fresh page.
TEST(GameFlow, FirstRefusedCountSaysTooManyOrNotEnough) {
  // 65537 would be an acceptable 1 if it were cut to 16 bits, and the twenty nines do not fit 64
  // bits; both must still count as too many. What is not a number, "3 " with its trailing space
  // included, is treated like 0.
  const struct {
    const char* answer;
    const char* line;
  } cases[] = {
      {"9", "That's too many boys - I'm going to ask you to type in"},
      {"65537", "That's too many boys - I'm going to ask you to type in"},
      {"99999999999999999999", "That's too many boys - I'm going to ask you to type in"},
      {"", "That's not enough - I'm going to ask you to type in"},
      {"abc", "That's not enough - I'm going to ask you to type in"},
      {"0", "That's not enough - I'm going to ask you to type in"},
      {"3 ", "That's not enough - I'm going to ask you to type in"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.answer);
    GameRun run;
    run.sim.Type("y\rAnn\ry\r").Type(c.answer).Type("\r");
    EXPECT_EQ(run.Run(), test::ScriptRanOut);
    const auto& page = run.Visible();
    EXPECT_TRUE(TextAt(page, 8, Row(0), c.line));
    EXPECT_TRUE(TextAt(page, 8, Row(1), "their names so choose somewhere between 1 and 8 boys."));
    EXPECT_TRUE(TextAt(page, 8, Row(2), "1 - 8 ?  _"));
  }
}

TEST(GameFlow, EveryLaterRefusedCountAsksComOnOnAFreshPage) {
  GameRun run;
  // The 9 is the first refusal and gets the other message; the empty line, abc, 0 and the two
  // large numbers are the later ones. The last answer, " 08", is accepted as 8: a leading space
  // and a leading zero do no harm.
  run.sim.Type("y\rAnn\ry\r9\r\r").Type("abc\r0\r65537\r12345678901234567890\r").Type(" 08\r");
  EXPECT_EQ(run.Run(), test::ScriptRanOut);
  const auto& page = run.Visible();
  const std::string comOn = "Com'on Ann enter a number between 1 and 8.";
  // The question stands on the top row although it was asked several times, because each refusal
  // clears the page. Two of the three spaces lie between question and answer, the third was typed.
  EXPECT_TRUE(TextAt(page, 8, Row(0), comOn + "   08"));
  EXPECT_TRUE(TextAt(page, 8, Row(1), "Phew ! that's better."));
  EXPECT_TRUE(TextAt(page, 8, Row(2), "OK Ann you must type in their names and press the enter"));
  EXPECT_TRUE(TextAt(page, 8, Row(3), "key between the names"));
  EXPECT_TRUE(TextAt(page, 8, Row(4), " _"));
  EXPECT_EQ(run.state.Names.BoyCount, 8);
}

// Types everything up to the LOVE question and leaves that answer to the caller. There is one
// girlfriend fewer than boys because the player is the last girl: 2 boys need Boy1, Boy2 and
// Girl1, and 1 boy needs no girl's name. The count has to be from 1 to 8, or the names would be
// taken as answers to the repeated question.
void PlayTo(GameRun& run, int boys) {
  run.sim.Type("y\rAnn\ry\r").Type(std::to_string(boys)).Type("\r");
  for (int i = 1; i <= boys; ++i) run.sim.Type("Boy" + std::to_string(i) + "\r");
  for (int i = 1; i < boys; ++i) run.sim.Type("Girl" + std::to_string(i) + "\r");
}

TEST(GameFlow, OneBoyAsksNoGirlfriendAndThePlayerIsTheOnlyGirl) {
  GameRun run;
  PlayTo(run, 1);
  EXPECT_EQ(run.Run(), test::ScriptRanOut);
  EXPECT_TRUE(TextAt(run.Visible(), 8, Row(0), "Ann Do you like the word LOVE ? (y/n)  _"));
  EXPECT_EQ(run.state.Names.BoyCount, 1);
  EXPECT_EQ(run.state.Names.BoyNames[1], "Boy1");
  // The tables are used from index 1, and the player takes the girls' entry whose number is the
  // count of boys, here 1.
  EXPECT_EQ(run.state.Names.GirlNames[1], "Ann");
  EXPECT_EQ(run.state.Names.BoyNames[2], "");
}

TEST(GameFlow, TwoBoysAskForOneGirlfriend) {
  GameRun run;
  PlayTo(run, 2);
  EXPECT_EQ(run.Run(), test::ScriptRanOut);
  const auto& page = run.Visible();
  // The number in the line is the count of boys less one; the wording stays plural even for 1.
  EXPECT_TRUE(TextAt(page, 8, Row(0), "Thanks, Ann now you must type in 1 girlfriend names"));
  EXPECT_TRUE(TextAt(page, 8, Row(1), " Girl1"));
  EXPECT_TRUE(TextAt(page, 8, Row(2), "Ann Do you like the word LOVE ? (y/n)  _"));
  EXPECT_EQ(run.state.Names.GirlNames[1], "Girl1");
  EXPECT_EQ(run.state.Names.GirlNames[2], "Ann");
}

TEST(GameFlow, EightBoysFillTheTablesAndEndOnTheWaitScreen) {
  GameRun run;
  PlayTo(run, 8);
  // The quit comes after the wait screen is drawn and before anything replaces it, so the checks
  // below see that screen. It ends the run with 255, as Ctrl-Break does.
  run.sim.Type("y\r").QuitAt(Millis(1));  // stop in the first moment of the shuffle
  EXPECT_EQ(run.Run(), 255);
  const auto& names = run.state.Names;
  for (int i = 1; i <= 8; ++i) EXPECT_EQ(names.BoyNames[i], "Boy" + std::to_string(i));
  for (int i = 1; i <= 7; ++i) EXPECT_EQ(names.GirlNames[i], "Girl" + std::to_string(i));
  EXPECT_EQ(names.GirlNames[8], "Ann");
  // The entry after the eighth must stay empty: the player's name fills the last girls' place and
  // nothing runs on past it.
  EXPECT_EQ(names.BoyNames[9], "");
  // Two centred SansSerif lines around the middle: white on the blue page, red frame.
  const auto& page = run.Visible();
  Box text = BoundsOf(page, 15);
  ASSERT_FALSE(text.Empty());
  EXPECT_NEAR((text.X1 + text.X2) / 2.0, 319, 6);
  // The lettering reaches well above and below the middle row, as one line on either side of it
  // does.
  EXPECT_LT(text.Y1, 174 - 12);
  EXPECT_GT(text.Y2, 174 + 4);
  EXPECT_EQ(test::UniformColour(page, 0, 0, 639, 1), 4);
  // The large font is still the selected one when the run is stopped.
  EXPECT_EQ(run.Gfx().TextHeight("W"), 24);
  // Exactly these two lines, the last texts drawn, on a fresh framed page.
  EXPECT_EQ(test::TextsDrawn(run.sim, -2), test::WaitLines());
  EXPECT_EQ(test::PixelsApart(page, test::Picture(test::WaitLines(), true)), 0);
}

TEST(GameFlow, EmptyNameLeavesTheTextsAroundItTouching) {
  GameRun run;
  // The second Enter gives an empty name, which is accepted without asking again.
  run.sim.Type("y\r\rn\r");
  EXPECT_EQ(run.Run(), test::ScriptRanOut);
  const auto& page = run.Visible();
  EXPECT_TRUE(TextAt(page, 32, Row(2), " do you happen to have any friends ? (y/n) N"));
  // The spaces belong to the texts on both sides of the name, so two of them meet here.
  EXPECT_TRUE(TextAt(page, 8, Row(3), "I'm sorry  but you must have friends to play this game."));
  EXPECT_TRUE(TextAt(page, 8, Row(4), "Would you like to try again,  ? (y/n) _"));
  EXPECT_EQ(run.state.Names.PlayerName, "");
}

TEST(GameFlow, LongNameRunsOffTheScreenUncut) {
  GameRun run;
  const std::string name(100, 'a');
  run.sim.Type("y\r").Type(name).Type("\r");
  EXPECT_EQ(run.Run(), test::ScriptRanOut);
  EXPECT_EQ(run.state.Names.PlayerName, name);
  // "OK " at 8, the name from 32 on, past the right edge; nothing wraps to the line below.
  EXPECT_TRUE(TextAt(run.Visible(), 32, Row(2), std::string(76, 'a')));
  // The box starts and ends inside the page's frame, so a single colour 0 means that no letter
  // reached the next line.
  EXPECT_EQ(test::UniformColour(run.Visible(), 8, Row(3), 630, Row(3) + 7), 0);
}

// Lines joined around a name are cut at 255 characters, as the game's strings are, and the
// cursor moves past what was drawn: the prompt follows the cut line.
TEST(GameFlow, LinesComposedWithALongNameStopAt255Characters) {
  using namespace platform::graphics;
  // A name of 250 fits and is cut only once it is joined to other text; one of 300 is already cut
  // to 255 when it is typed.
  for (const std::size_t typed : {250, 300}) {
    SCOPED_TRACE(typed);
    const std::string name(std::min<std::size_t>(typed, 255), 'a');
    const auto cut = [](const std::string& s) { return s.substr(0, 255); };
    {
      GameRun run;
      // The answers lead through every line listed below: no friends, try again, 9 for the first
      // refusal, 0 for the Com'on question, then 2 boys, their names, one girlfriend and yes to
      // LOVE.
      run.sim.Type("y\r").Type(std::string(typed, 'a')).Type("\rn\ry\r9\r0\r2\rB1\rB2\rG1\ry\r");
      // The two keys are given at set times because they belong to the screens after the shuffle,
      // not to a typed answer; the n then declines the printout.
      run.sim.KeyAt(test::FirstKey, 'a').KeyAt(test::SecondKey, 'b').Type("n\r");
      EXPECT_EQ(run.Run(), 1);
      EXPECT_EQ(run.state.Names.PlayerName, name);
      const struct {
        std::string line;
        int promptSteps;  // cells from the line's end to the prompt; 0: none follows
        int vert;
      } lines[] = {
          {cut("I'm sorry " + name + " but you must have friends to play this game."), 0, TopText},
          {cut("Would you like to try again, " + name + " ? (y/n)"), 1, TopText},
          {cut("Com'on " + name + " enter a number between 1 and 8."), 2, TopText},
          {cut("OK " + name + " you must type in their names and press the enter"), 0, TopText},
          {cut("Thanks, " + name + " now you must type in 1 girlfriend names"), 0, TopText},
          {cut(name + " Do you like the word LOVE ? (y/n)"), 2, TopText},
          {cut("Hey " + name + " would you like to print that last screen ? (y/n)"), 1, BottomText},
      };
      // Each search starts one past the last match, so a line drawn too early is not found and
      // fails the test.
      long at = 0;  // the lines come in this order
      for (const auto& l : lines) {
        SCOPED_TRACE(l.line.substr(0, 12));
        // Guards the table itself: a line shorter than this would show nothing about the cut.
        EXPECT_EQ(l.line.size(), 255u);
        at = FindText(run.sim, l.line, at + 1);
        ASSERT_GE(at, 0) << "drawn cut at 255 characters";
        // Takes the line and the text drawn right after it, which is the prompt where one is
        // expected.
        const auto drawn = test::TextsDrawn(run.sim, at, 2);
        ASSERT_EQ(drawn.size(), 2u);
        // The height is copied from what was drawn, so this compares the text, x, font and
        // alignment but leaves y open.
        EXPECT_EQ(drawn[0], (test::Text{l.line, 8, drawn[0].Y, DefaultFont, 1, LeftText, l.vert}));
        if (l.promptSteps > 0) {
          // With two steps the prompt is at 8 + 2040 + 16 = 2064, far off the 640 pixels of the
          // screen, so the list of drawn texts is the place to look for it.
          EXPECT_EQ(drawn[1], (test::Text{"_", 8 + 8 * 255 + 8 * l.promptSteps, drawn[0].Y,
                                          DefaultFont, 1, LeftText, l.vert}));
        }
      }
      // The 250-letter name keeps its space and comma, 252 characters in all; the 255-letter one
      // loses both.
      EXPECT_EQ(test::TextsDrawn(run.sim, -2),
                test::FarewellLines(cut(name + " ,"), "Thanks for playing the Paramoro !", 11));
    }
    // The Goodby line ends a run, so it needs one of its own, with a single boy and a no to LOVE.
    GameRun goodby;
    goodby.sim.Type("y\r").Type(std::string(typed, 'a')).Type("\ry\r1\rB1\rn\r");
    EXPECT_EQ(goodby.Run(), 1);
    EXPECT_EQ(test::TextsDrawn(goodby.sim, -2), test::FarewellLines("", cut("Goodby " + name), 10));
  }
}

TEST(GameFlow, CtrlBreakAtAKeyReadEndsWith255) {
  GameRun run;
  // The break comes in the middle of a name, before any Enter, so it has to act on the key read
  // itself and not on a finished answer.
  run.sim.Type("y\rAn").BreakKey();
  EXPECT_EQ(run.Run(), 255);
  EXPECT_TRUE(run.sim.ScriptDone());
}

TEST(GameFlow, MusicSwitchIsExactlyMinusMAsTheFirstArgument) {
  // The comparison is exact, so another case, another lead character, a longer word or a trailing
  // space leaves the music on. A -m in second place is not looked at, while arguments after a
  // first -m do no harm.
  const struct {
    std::vector<std::string> args;
    int enabled;
  } cases[] = {
      {{}, 1},     {{"-m"}, 0},  {{"-M"}, 1},      {{"-mm"}, 1},
      {{"/m"}, 1}, {{"-m "}, 1}, {{"x", "-m"}, 1}, {{"-m", "x"}, 0},
  };
  for (const auto& c : cases) {
    // The first case has no arguments, so args[0] must not be read there.
    SCOPED_TRACE(c.args.empty() ? "(none)" : c.args[0]);
    GameRun run;
    // Answering no ends the run at the first question, which is enough because the switch is read
    // at the start.
    run.sim.Type("n\r");
    EXPECT_EQ(run.Run(c.args), 1);
    EXPECT_EQ(run.state.Music.MusicEnabled.load(), c.enabled);
    EXPECT_EQ(run.state.Music.MusicPlaying.load(), 0);
  }
}

TEST(GameFlow, FailingRegistrationAbortsInTextModeBeforeLaterItems) {
  using platform::BuiltInDriver;
  using namespace platform::graphics;
  using Item = std::variant<BuiltInDriver, FontId>;
  const struct {
    Item item;
    const char* line;
  } cases[] = {
      {BuiltInDriver::EgaVga, "EGA/VGA: Invalid device driver file\n"},
      {GothicFont, "Gothic: Invalid font file\n"},
      {SansSerifFont, "SansSerif: Invalid font file\n"},
      {SmallFont, "Small: Invalid font file\n"},
      {TriplexFont, "Triplex: Invalid font file\n"},
  };
  // The order in which the game registers its items. With Small refused, the driver, Gothic and
  // SansSerif are registered, and Small and Triplex are not.
  const Item order[] = {BuiltInDriver::EgaVga, GothicFont, SansSerifFont, SmallFont, TriplexFont};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    GameRun run;
    platform::Registrations& registered = run.pc.Registered();
    // The refusal has to be in place before the run, since the registrations are the first thing
    // it does that can fail here.
    std::visit([&](auto item) { registered.Refuse(item); }, c.item);
    EXPECT_EQ(run.Run(), 1);
    EXPECT_EQ(run.console, c.line);
    EXPECT_EQ(run.sim.PresentCount(), 0) << "graphics mode never entered";
    bool before = true;
    for (const Item& item : order) {
      // The flag is cleared before the check, so the refused item itself is also expected to be
      // absent.
      if (item == c.item) before = false;
      EXPECT_EQ(std::visit([&](auto i) { return registered.Has(i); }, item), before);
    }
  }
}

// The simulated PC's start-up, which the tests of single routines use, registers what the game's
// own does.
TEST(GameFlow, TheSimulatedStartUpRegistersWhatTheGameDoes) {
  using namespace platform::graphics;
  // Lists the driver and the four fonts as yes or no in a fixed order, so that two machines can be
  // compared with one equality.
  const auto registered = [](const platform::Registrations& r) {
    std::vector<bool> has{r.Has(platform::BuiltInDriver::EgaVga)};
    for (FontId font : {TriplexFont, SmallFont, SansSerifFont, GothicFont}) {
      has.push_back(r.Has(font));
    }
    return has;
  };
  // Kept outside the block because the game and its machine are gone before the simulated start-up
  // is made.
  std::vector<bool> byTheGame;
  {
    GameRun game;
    ASSERT_EQ(game.Run(), test::ScriptRanOut) << "waits at the first question";
    byTheGame = registered(game.pc.Registered());
  }
  test::GraphicsMachine simulated;
  EXPECT_EQ(registered(simulated.pc.Registered()), byTheGame);
}

TEST(GameFlow, NoDisplayAbortsInTextMode) {
  GameRun run;
  // Has to come before the run, which looks for the display during start-up and reports the
  // failure on the text console.
  run.sim.SetDisplayAvailable(false);
  EXPECT_EQ(run.Run(), 1);
  EXPECT_EQ(run.console,
            "Sorry - Need EGA or better to run this program: Graphics hardware not detected\n");
}

// The document check: missing, altered, or found under another letter case, here or in a data
// folder of the installed game; a refusal also says in one line on standard error what is wrong.
TEST(GameFlow, MissingOrAlteredDocumentSaysItHasBeenModified) {
  std::ifstream in(test::SourceDir() / "Paramoro.doc", std::ios::binary);
  const std::string doc((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::string altered = doc;
  // One character raised by one is the smallest alteration, and moves the sum by one.
  altered[10] = static_cast<char>(altered[10] + 1);
  enum class Where { Here, Data };
  const struct {
    const char* what;
    // A null name means that no document is written, so both places are searched in vain.
    const char* file;
    std::string contents;
    Where where;
    bool refused;
    // Each @ stands for the temporary folder and a slash, known only when the case runs: "@data"
    // becomes that folder's path followed by "/data".
    const char* line;  // on standard error, after the folders' names
  } cases[] = {
      {"missing", nullptr, "", Where::Here, true, "Paramoro.doc is missing; looked in @, @data"},
      {"altered", "Paramoro.doc", altered, Where::Here, true, "@Paramoro.doc has been modified"},
      {"other case", "PARAMORO.DOC", doc, Where::Here, false, ""},
      {"installed", "Paramoro.doc", doc, Where::Data, false, ""},
      {"installed, other case", "paramoro.DOC", doc, Where::Data, false, ""},
      {"installed, altered", "Paramoro.doc", altered, Where::Data, true,
       "@data/Paramoro.doc has been modified"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    test::TempDir dir;
    const auto data = dir.Path() / "data";
    std::filesystem::create_directory(data);
    // Has to outlive the run below, which finds the installed document through it. The data folder
    // is set in every case, so a document in the current folder is seen to need nothing from it.
    const test::ScopedDataFolders installed({data});
    if (c.file) {
      std::ofstream(c.where == Where::Here ? dir.Path() / c.file : data / c.file, std::ios::binary)
          << c.contents;
    }
    GameRun run;
    // Typed for the refused cases too, where it stays unread because the run ends before the first
    // question.
    run.sim.Type("n\r");
    ::testing::internal::CaptureStderr();
    const int code = run.Run({}, dir.Path());
    const std::string errors = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(code, 1);
    const auto& page = run.Visible();
    if (c.refused) {
      // "Sorry" above the middle row, the message on it, light red on black.
      Box text = BoundsOf(page, 12);
      ASSERT_FALSE(text.Empty());
      // Unlike the other farewells this one has an upper line, so its lettering begins more than
      // 24 rows above the middle.
      EXPECT_LT(text.Y1, 174 - 24);
      EXPECT_GE(text.Y2, 174);
      EXPECT_EQ(run.sim.Now(), Millis(5000)) << "nothing of the dialogue was asked";
      const auto lines = test::FarewellLines("Sorry", "Paramoro.doc has been modified", 12);
      // Without a start index every text of the run is compared, so a single question drawn before
      // the refusal would fail here.
      EXPECT_EQ(test::TextsDrawn(run.sim), lines) << "the only texts of the run";
      EXPECT_EQ(test::PixelsApart(page, test::Picture(lines, false)), 0);
      std::string line = std::string("paramoro: ") + c.line + "\n";
      // The search starts from the front after each replacement, so it ends only if the folder's
      // own path holds no @.
      for (std::size_t at; (at = line.find('@')) != std::string::npos;)
        line.replace(at, 1, dir.Path().string() + "/");
      EXPECT_EQ(errors, line);
    } else {
      EXPECT_FALSE(BoundsOf(page, 12).Empty()) << "the girl farewell";
      EXPECT_EQ(errors, "");
    }
  }
}

}  // namespace
