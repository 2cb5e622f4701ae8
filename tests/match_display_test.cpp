// The match display's frames on pixels: title, corner hearts, the ring, captions, pages, and the
// key that ends it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "GameHarness.h"
#include "MachineFixture.h"
#include "pairing/MatchDisplay.h"

namespace {

using platform::Millis;

// A machine with its game state filled in for the given number of couples. Name and order arrays
// are used from index 1.
struct Display : test::GraphicsMachine {
  explicit Display(int boys) {
    // Recording starts before anything is drawn, so that the list of texts covers the whole first
    // frame.
    sim.KeepTexts(true);
    auto& names = state.Names;
    names.PlayerName = "Ann";
    names.BoyCount = static_cast<std::int16_t>(boys);
    for (int i = 1; i <= boys; ++i) {
      names.BoyNames[i] = "Boy" + std::to_string(i);
      // The last girl carries the player's name; with one boy she is the only girl.
      names.GirlNames[i] = i == boys ? "Ann" : "Girl" + std::to_string(i);
      // A fixed pairing that is not the identity, so that order lookups are exercised.
      state.Orders.BoyOrder[i] = static_cast<std::int16_t>(boys + 1 - i);
      // With eight boys, position 1 pairs Boy8 with Girl1, and position 8 pairs Boy1 with Ann.
      state.Orders.GirlOrder[i] = static_cast<std::int16_t>(i);
    }
    // The tests count from these two values: the first frame goes to page 1 with the ring at 45
    // degrees.
    state.Match.ActivePage = 1;
    state.Match.SpinAngle = 45;
  }
  // Each call moves state.Match on, flipping the page and adding a degree, so repeated calls give
  // successive frames.
  void DrawFrame() {
    pairing::DrawMatchFrame(state.Text, state.Names.BoyNames, state.Names.GirlNames, state.Orders,
                            state.Match);
  }
  // A key must be scheduled before this call, since a key is what ends the display.
  void Run() {
    pairing::RunMatchDisplay(state.Text, state.Names.BoyNames, state.Names.GirlNames, state.Orders,
                             state.Match, state.Music);
  }
};

// Notch of ring position i, from the ring's own geometry.
std::pair<int, int> Notch(int i, int spin) {
  // Positions stand 45 degrees apart, and spin turns them all together.
  const double a = (45.0 * i + spin) / 360.0 * 2.0 * 3.14159;
  const int x = static_cast<int>(std::trunc(133 * std::cos(a))) + 319;
  // The sine part is cut to a whole number before the offset is added, and the sum is cut again;
  // rounding only once could land on a neighbouring row.
  const int y = static_cast<int>(std::trunc(std::trunc(133 * std::sin(a)) + 174.5 - 25 / 1.2));
  return {x, y};
}

bool CaptionLine(const platform::graphics::Page& page, int x, int y, const std::string& s) {
  // x and y are the line's centre, while TextAt takes its top left corner. Characters are 8 by 8
  // pixels, so "Boy8" starts 16 to the left and 4 up.
  return test::TextAt(page, x - 4 * static_cast<int>(s.size()), y - 4, s);
}

TEST(MatchDisplay, FirstFrameLaysOutTitleHeartsAndRing) {
  Display d(8);
  d.DrawFrame();
  const auto& page = d.PageNo(1);
  EXPECT_EQ(d.pc.Gfx().VisualPage(), 1) << "drawn on page 1, then shown";
  EXPECT_EQ(d.state.Match.ActivePage, 0);
  // The angle is advanced after drawing, so this frame's hearts are still found at 45.
  EXPECT_EQ(d.state.Match.SpinAngle, 46);
  EXPECT_EQ(d.pc.Gfx().BkColor(), 1);

  // Checks the helper itself against known numbers: 135 degrees gives -94 + 319 = 225 across, and
  // 94 + 174.5 - 20.83 = 247.67, cut to 247, down.
  EXPECT_EQ(Notch(2, 45), std::make_pair(225, 247));
  for (int i = 1; i <= 8; ++i) {
    SCOPED_TRACE(i);
    auto [x, y] = Notch(i, 45);
    EXPECT_EQ(d.At(1, x, y), 15) << "notch";
    EXPECT_EQ(d.At(1, x - 25, y), 3) << "cyan left lobe";
    EXPECT_EQ(d.At(1, x + 25, y), 3) << "cyan right lobe";
    const std::string girl = d.state.Names.GirlNames[d.state.Orders.GirlOrder[i]];
    const std::string boy = d.state.Names.BoyNames[d.state.Orders.BoyOrder[i]];
    // Odd positions name the girl above the verb and the boy below it; even positions the other
    // way round.
    EXPECT_TRUE(CaptionLine(page, x, y + 8, i % 2 ? girl : boy));
    EXPECT_TRUE(CaptionLine(page, x, y + 24, i % 2 ? boy : girl));
    int verbs = 0;
    // Each verb is tried at the same place and the matches are added up, so the test does not
    // depend on which one was picked.
    for (auto verb : pairing::Verbs) verbs += CaptionLine(page, x, y + 16, std::string(verb));
    EXPECT_EQ(verbs, 1) << "one of the five verbs";
  }
  const std::pair<int, int> corners[] = {{78, 26}, {561, 26}, {561, 271}, {78, 271}};
  for (auto [x, y] : corners) {
    EXPECT_EQ(d.At(1, x, y), 15);
    // The corner hearts are of size 26, so their lobes' centres lie 26 pixels to either side of
    // the notch.
    EXPECT_EQ(d.At(1, x - 26, y), 4) << "red corner heart at " << x << "," << y;
    EXPECT_EQ(d.At(1, x + 26, y), 4);
  }
  EXPECT_EQ(d.At(1, 300, 0), 15);
  EXPECT_EQ(d.At(1, 300, 1), 15) << "the first border is thick";

  // Title: four white bands, centred on x 319 and on y 132, 153, 174, 195.
  std::vector<std::pair<int, int>> bands;
  int minX = 999, maxX = -1;
  for (int y = 110; y <= 215; ++y) {
    bool white = false;
    for (int x = 250; x <= 390; ++x) {
      if (d.At(1, x, y) == 15) white = true;
    }
    // A gap of a few rows is inside a line (the dots of "!!!"); lines stand further apart.
    if (white && (bands.empty() || bands.back().second < y - 4)) bands.push_back({y, y});
    // A white row stretches the current band. With the last white row at 140, one at 144 still
    // belongs to it, while one at 145 starts a new band.
    if (white) bands.back().second = y;
  }
  for (int y = 120; y <= 205; ++y) {
    for (int x = 240; x <= 400; ++x) {
      if (d.At(1, x, y) == 15) minX = std::min(minX, x), maxX = std::max(maxX, x);
    }
  }
  // Must stop the test on failure, because the loop below indexes four bands.
  ASSERT_EQ(bands.size(), 4u);
  const int centres[] = {132, 153, 174, 195};
  for (int k = 0; k < 4; ++k) EXPECT_NEAR((bands[k].first + bands[k].second) / 2.0, centres[k], 5);
  EXPECT_NEAR((minX + maxX) / 2.0, 319, 4);
  EXPECT_EQ(d.state.Text.LineStep, 8) << "the default font's height, for what follows";

  // Every text of the frame, on page 1: the title in SansSerif 2, then each position's caption
  // lines in the default font, all centred both ways.
  using namespace platform::graphics;
  const auto texts = test::TextsDrawn(d.sim);
  // Four title lines, then three caption lines for each of the eight hearts: 28 texts.
  ASSERT_EQ(texts.size(), 4u + 8 * 3);
  for (const auto& drawn : d.sim.Texts()) EXPECT_EQ(drawn.Page, 1);
  const std::vector<test::Text> title = {
      {"THE", 319, 132, SansSerifFont, 2, CenterText, CenterText, 15},
      {"COMPUTER", 319, 153, SansSerifFont, 2, CenterText, CenterText, 15},
      {"MATCHER SAYS", 319, 174, SansSerifFont, 2, CenterText, CenterText, 15},
      {"!!!", 319, 195, SansSerifFont, 2, CenterText, CenterText, 15},
  };
  EXPECT_EQ(std::vector<test::Text>(texts.begin(), texts.begin() + 4), title);
  for (int i = 1; i <= 8; ++i) {
    SCOPED_TRACE(i);
    auto [x, y] = Notch(i, 45);
    const std::string girl = d.state.Names.GirlNames[d.state.Orders.GirlOrder[i]];
    const std::string boy = d.state.Names.BoyNames[d.state.Orders.BoyOrder[i]];
    // Index of the position's first caption line: 4 for position 1, 25 for position 8.
    const std::size_t k = 4 + 3 * (i - 1);
    // The verb is read from the frame and checked against the list, then put into the expected
    // caption so that its place, font and colour are still compared exactly.
    std::string verb = texts[k + 1].S;
    EXPECT_NE(std::find(pairing::Verbs.begin(), pairing::Verbs.end(), verb), pairing::Verbs.end());
    const std::vector<test::Text> caption = {
        {i % 2 ? girl : boy, x, y + 8, DefaultFont, 1, CenterText, CenterText, 15},
        {verb, x, y + 16, DefaultFont, 1, CenterText, CenterText, 15},
        {i % 2 ? boy : girl, x, y + 24, DefaultFont, 1, CenterText, CenterText, 15},
    };
    EXPECT_EQ(std::vector<test::Text>(texts.begin() + k, texts.begin() + k + 3), caption);
  }
}

TEST(MatchDisplay, LaterFramesTurnTheRingOnAlternatePagesWithThinBorders) {
  Display d(8);
  d.DrawFrame();
  d.DrawFrame();
  EXPECT_EQ(d.pc.Gfx().VisualPage(), 0);
  EXPECT_EQ(d.At(0, 300, 0), 15);
  EXPECT_EQ(d.At(0, 300, 1), 0) << "thin border";
  // The second frame is drawn at 46 degrees, the angle the first one left behind.
  auto [x, y] = Notch(1, 46);
  EXPECT_EQ(d.At(0, x, y), 15);
  EXPECT_EQ(d.At(1, 300, 1), 15) << "page 1 keeps its frame";
  // 359 is the last angle before the wrap: the frame must leave 0, not 360.
  d.state.Match.SpinAngle = 359;
  d.DrawFrame();
  EXPECT_EQ(d.state.Match.SpinAngle, 0);
}

TEST(MatchDisplay, OneBoyLeavesSevenHeartsWithAVerbAlone) {
  Display d(1);
  d.DrawFrame();
  const auto& page = d.PageNo(1);
  auto [x1, y1] = Notch(1, 45);
  EXPECT_TRUE(CaptionLine(page, x1, y1 + 8, "Ann"));
  EXPECT_TRUE(CaptionLine(page, x1, y1 + 24, "Boy1"));
  for (int i = 2; i <= 8; ++i) {
    auto [x, y] = Notch(i, 45);
    // The box covers rows y + 4 to y + 11, the cell of the first caption line. The verb's cell
    // starts at y + 12, just below, so plain fill colour here means that no name was drawn.
    EXPECT_EQ(test::UniformColour(page, x - 12, y + 4, x + 12, y + 11), 3) << "no name at " << i;
  }
}

TEST(MatchDisplay, KeyDuringAFrameEndsTheDisplayAfterThatFramesPause) {
  Display d(3);
  d.sim.KeepFrames(true);
  // The key arrives within the second frame, which still runs its full pause: the clock stops at
  // 1000, not at 700.
  d.sim.KeyAt(Millis(700), 'k');
  d.Run();
  EXPECT_EQ(d.sim.Now(), Millis(1000)) << "two frames and their pauses";
  // Two frames take the angle from 45 to 47 and flip the page twice, back to 1.
  EXPECT_EQ(d.state.Match.SpinAngle, 47);
  EXPECT_EQ(d.state.Match.ActivePage, 1);
  EXPECT_EQ(d.state.Music.MusicPlaying.load(), 1);
  EXPECT_TRUE(d.pc.KeyWaiting()) << "the key is left to be read";
  // Each frame was shown whole, once, at the start of its pause.
  ASSERT_EQ(d.sim.Frames().size(), 2u);
  int spin = 45;
  for (const auto& frame : d.sim.Frames()) {
    // Row 26, column 78 - 26 = 52: the centre of the left lobe of the top left heart.
    EXPECT_EQ(frame.Pixels[26 * 640 + 52], 4) << "corner heart present";
    for (int i = 1; i <= 8; ++i) {
      auto [x, y] = Notch(i, spin);
      EXPECT_EQ(frame.Pixels[y * 640 + x - 25], 3) << "ring heart " << i;
    }
    // The next frame kept was drawn one degree further on.
    ++spin;
  }
}

}  // namespace
