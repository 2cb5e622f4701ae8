// The screen's words as a reader gets them: typed and erased cells, stacked captions, pages
// cleared, and whole games on the simulated PC.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "GameHarness.h"
#include "platform/ScreenText.h"

namespace {

using platform::TextCall;
using Lines = std::vector<std::string>;

TextCall Cells(std::string_view s, int x, int y, int page = 0) { return {s, x, y, {}, 15, page}; }
TextCall Centred(std::string_view s, int x, int y) {
  TextCall call{s, x, y, {}, 15, 0};
  call.Style.Horiz = platform::graphics::CenterText;
  call.Style.Vert = platform::graphics::CenterText;
  return call;
}

TEST(ScreenText, CellsAreTypedOverwrittenAndBlanked) {
  platform::ScreenText text;
  text.Drawn(Cells("Name ?", 8, 8));
  text.Drawn(Cells("_", 64, 8));
  text.Drawn(Cells("A", 64, 8));  // the character where the prompt stood
  text.Drawn(Cells("_", 72, 8));
  text.Drawn(Cells("x", 72, 8));
  text.Drawn(Cells("\xDB", 72, 8));  // erased
  text.Drawn(Cells("Next", 8, 24));
  EXPECT_EQ(text.Lines(0), (Lines{"Name ? A", "Next"}));
  text.Drawn(Cells("\xDB\xDB\xDB\xDB", 8, 24));
  EXPECT_EQ(text.Lines(0), (Lines{"Name ? A"}));
  // The PC's own characters above 127 come out as their Unicode letters.
  text.Drawn(Cells("\x82\x03", 8, 40));
  EXPECT_EQ(text.Lines(0), (Lines{"Name ? A", "\xC3\xA9\xE2\x99\xA5"}));
}

TEST(ScreenText, StackedTextsReadAsOneAndPagesAreKeptApart) {
  platform::ScreenText text;
  for (auto [s, y] : {std::pair{"Ann", 100}, {"loves", 108}, {"Bob", 116}}) {
    text.Drawn(Centred(s, 300, y));
  }
  text.Drawn(Centred("Eve", 300, 300));  // the same point, far below: another caption
  text.Drawn(Centred("", 300, 308));     // nobody
  text.Drawn(Centred("Tom", 300, 316));
  text.Drawn(Centred("Fay", 200, 108));  // another point
  text.Drawn(Cells("other page", 8, 8, 1));
  EXPECT_EQ(text.Lines(0), (Lines{"Ann loves Bob", "Eve Tom", "Fay"}));
  EXPECT_EQ(text.Lines(1), (Lines{"other page"}));
  text.Cleared(0);
  EXPECT_EQ(text.Lines(0), Lines{});
  EXPECT_EQ(text.Lines(1), (Lines{"other page"}));
}

TEST(ScreenText, WholeGamesGiveTheWordsOfEachScreen) {
  {
    test::GameRun run;
    run.sim.Type("y\rAnx\b");
    EXPECT_EQ(run.Run(), test::ScriptRanOut);
    EXPECT_EQ(run.sim.ShownText(), (Lines{"Are you a girl ? (y/n) Y", "What is your name ? An_"}));
  }
  {
    test::GameRun run;
    run.sim.Type("n\r");
    EXPECT_EQ(run.Run(), 1);
    EXPECT_EQ(run.sim.ShownText(), (Lines{"Sorry - This Game is For Girls !!"}));
  }
  {
    test::GameRun run;
    test::Dialogue(run, "Ann", 3);
    run.sim.SetTimeLimit(test::FirstKey);
    EXPECT_EQ(run.Run(), test::ScriptRanOut);
    const Lines shown = run.sim.ShownText();
    ASSERT_EQ(shown.size(), 9u);
    EXPECT_EQ(shown[0], "THE COMPUTER MATCHER SAYS !!!");
    // Each heart's caption: a girl, a verb, a boy, the other way round on every second heart
    // (the player is one of the girls; an order's empty place shows nobody).
    const std::string girl = "((Ann|G[12]) )?", boy = "( B[123])?";
    const std::string verb = "(Hugs|Loves|Admires|Kisses|Adores)";
    for (std::size_t i = 1; i < shown.size(); ++i) {
      const std::string caption =
          i % 2 == 1 ? girl + verb + boy : "(B[123] )?" + verb + "( (Ann|G[12]))?";
      EXPECT_THAT(shown[i], testing::MatchesRegex(caption)) << "heart " << i;
    }
  }
}

}  // namespace
