// Line input on a framed page: what each key sequence leaves in the answer, the cursor and the
// screen.
#include <gtest/gtest.h>

#include <optional>

#include "GameHarness.h"
#include "MachineFixture.h"
#include "game/TextInput.h"
#include "platform/Graph.h"

namespace {

// ReadLine returned an answer.
constexpr std::optional<int> Answered;

struct Page {
  Page() : pc(sim, printer) {
    sim.KeepTexts(true);
    test::EnterGraphicsMode();
    text.LineStep = 8;
    game::ResetPage(text, game::Blue);
    text.CursorX = Start;
    text.CursorY = 24;
  }
  // Reads one line: Answered, or the exit code it ended the run with (ScriptRanOut when the
  // script ran out first).
  std::optional<int> Read(bool yesNo) {
    return sim_game::RunUntilStopped([&] { game::ReadLine(text, answer, yesNo); });
  }
  int CellColour(int cell) {  // cell 0 is the field's start, cell 1 the first character's
    const int x = Start + 8 * cell;
    return test::UniformColour(pc.Gfx().PageData(0), x, 24, x + 7, 31);
  }

  static constexpr int Start = 40;
  platform::sim::SimBackend sim;
  platform::sim::MemoryPrinter printer;
  platform::Machine pc;
  game::TextCursor text;
  std::string answer = "old";
};

TEST(ReadLine, KeySequencesGiveTheirAnswerAndCursor) {
  const struct {
    const char* what;
    std::string keys;
    bool yesNo;
    std::string answer;
  } cases[] = {
      {"enter alone", "\r", false, ""},
      {"backspace with nothing typed", "\b\b\r", false, ""},
      {"3 4 backspace", "34\b\r", false, "3"},
      {"small y in yes/no mode", "y\r", true, "Y"},
      {"small y in normal mode", "y\r", false, "y"},
      {"keys outside the accepted set", "!-+,\x1b\t\x7f{\r", false, ""},
      {"question mark, at sign, colon, blank, full stop", "?@: .\r", false, "?@: ."},
      {"up arrow types H", std::string("\0H\r", 3), false, "H"},
      {"function key F1 types ;", std::string("\0;\r", 3), false, ";"},
      {"two letters in yes/no mode", "yy\r", true, "YY"},
      {"other letters in yes/no mode are ignored", "xq1\r", true, ""},
      {"an ignored key after a Y", "Yx\r", true, "Y"},
      {"backspace over an ignored key's place", "Nx\b\r", true, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Page page;
    page.sim.Type(c.keys);
    ASSERT_EQ(page.Read(c.yesNo), Answered);
    EXPECT_EQ(page.answer, c.answer);
    EXPECT_EQ(page.text.CursorX, Page::Start + 8 * static_cast<int>(c.answer.size()));
    EXPECT_EQ(page.text.CursorY, 24);
    for (std::size_t i = 0; i < c.answer.size(); ++i) {
      EXPECT_TRUE(test::TextAt(page.pc.Gfx().PageData(0), Page::Start + 8 * (1 + int(i)), 24,
                               c.answer.substr(i, 1)));
    }
    // Enter blanked the prompt: the cell after the answer is page colour, as is the one after.
    EXPECT_EQ(page.CellColour(1 + int(c.answer.size())), 1);
    EXPECT_NE(page.CellColour(2 + int(c.answer.size())), 15);
    EXPECT_EQ(page.CellColour(0), 0) << "nothing is written before the field";
  }
}

TEST(ReadLine, PromptStaysWhiteAfterAnIgnoredYesNoKey) {
  Page page;
  page.sim.Type("x");
  ASSERT_EQ(page.Read(true), test::ScriptRanOut);
  EXPECT_TRUE(test::TextAt(page.pc.Gfx().PageData(0), Page::Start + 8, 24, "_"));
  EXPECT_EQ(page.pc.Gfx().Color(), 15);
  EXPECT_EQ(page.CellColour(0), 0);
}

TEST(ReadLine, AnswerStopsAt255Characters) {
  Page page;
  page.sim.Type(std::string(300, 'a') + "\r");
  ASSERT_EQ(page.Read(false), Answered);
  EXPECT_EQ(page.answer, std::string(255, 'a'));
  EXPECT_EQ(page.text.CursorX, Page::Start + 8 * 255);
}

TEST(ReadLine, BackspaceBlanksTheLastCellAndMovesThePrompt) {
  Page page;
  page.sim.Type("34\b");
  ASSERT_EQ(page.Read(false), test::ScriptRanOut);
  const auto& screen = page.pc.Gfx().PageData(0);
  EXPECT_TRUE(test::TextAt(screen, Page::Start + 8, 24, "3_"));
  EXPECT_EQ(page.CellColour(3), 1) << "the old prompt is blanked";
}

// Every cell drawn, in order: the prompt one cell after the cursor, blanked before each echo,
// backspace blanking the prompt and the last character, Enter blanking the prompt.
TEST(ReadLine, DrawsPromptEchoAndBlanksCellByCell) {
  Page page;
  page.sim.Type("34\b\r");
  ASSERT_EQ(page.Read(false), Answered);
  const std::string erase = game::EraseGlyph;
  const auto cell = [](std::string s, int x, int colour = 15) {
    return test::Text{std::move(s), x, 24, 0, 1, 0, 2, colour};
  };
  const std::vector<test::Text> expected = {
      cell("_", 48),                                          // the prompt
      cell(erase, 48, 1), cell("3", 48),      cell("_", 56),  // 3
      cell(erase, 56, 1), cell("4", 56),      cell("_", 64),  // 4
      cell(erase, 64, 1), cell(erase, 56, 1), cell("_", 56),  // backspace
      cell(erase, 56, 1),                                     // Enter
  };
  EXPECT_EQ(test::TextsDrawn(page.sim), expected);
}

TEST(ReadLine, CtrlBreakWhileWaitingEndsWith255) {
  Page page;
  page.sim.Type("ab").BreakKey().Type("c\r");
  EXPECT_EQ(page.Read(false), 255);
  EXPECT_FALSE(page.pc.KeyWaiting()) << "the buffer is emptied";
}

}  // namespace
