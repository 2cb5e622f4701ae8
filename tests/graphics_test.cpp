// The in-memory graphics library on its own: pages, palette, lines, arcs, flood fill and text,
// checked pixel by pixel.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <deque>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "PagePixels.h"
#include "platform/graphics/Device.h"

namespace {

using platform::graphics::ArcCoords;
using platform::graphics::Device;
using platform::graphics::EgaPalette;
using platform::graphics::Height;
using platform::graphics::Page;
using platform::graphics::Width;

using test::BoundsOf;
using test::Box;

int CountOf(const Page& page, int colour) {
  return static_cast<int>(std::count(page.begin(), page.end(), colour));
}

// True when the pixels of the colour form one 8-connected piece.
bool Connected8(const Page& page, int colour) {
  // Spreads from the first pixel of the colour and compares how many it reached with how many
  // exist. A page without the colour counts as connected, so callers that need something drawn
  // must check that separately.
  const int total = CountOf(page, colour);
  if (total == 0) return true;
  std::vector<bool> seen(page.size());
  const int first = static_cast<int>(std::find(page.begin(), page.end(), colour) - page.begin());
  std::deque<int> queue{first};
  // Pixels are marked when queued, not when taken out, so none is queued twice and the number
  // reached can be compared with the total.
  seen[first] = true;
  int reached = 0;
  while (!queue.empty()) {
    const int i = queue.front();
    queue.pop_front();
    ++reached;
    const int x = i % Width, y = i / Width;
    for (int dy = -1; dy <= 1; ++dy) {
      for (int dx = -1; dx <= 1; ++dx) {
        const int nx = x + dx, ny = y + dy;
        // The coordinates must be tested before the index is formed: x = -1 would otherwise land
        // on the last pixel of the row above.
        if (nx < 0 || nx >= Width || ny < 0 || ny >= Height) continue;
        const int j = ny * Width + nx;
        if (!seen[j] && page[j] == colour) {
          seen[j] = true;
          queue.push_back(j);
        }
      }
    }
  }
  return reached == total;
}

// Googletest builds a new fixture for each test, so every test starts with a fresh device. The
// owning pointer must stay declared before the reference, because members are initialised in that
// order.
class DeviceTest : public ::testing::Test {
 protected:
  std::unique_ptr<Device> owned = std::make_unique<Device>();
  Device& gfx = *owned;
  // Follows the active page, the one being drawn on, and not the visual page. After
  // SetActivePage(1) it returns page 1.
  const Page& Shown() { return gfx.PageData(gfx.ActivePage()); }
};

// Moves the pages, colours, line style and text settings off their defaults and draws on page 1,
// so that the checks after Reset can tell a restored value from one that was never changed.
TEST_F(DeviceTest, ResetRestoresTheStateAfterInitGraph) {
  gfx.SetActivePage(1);
  gfx.SetVisualPage(1);
  gfx.SetColor(4);
  gfx.SetBkColor(2);
  gfx.SetLineStyle(0, 0, 3);
  gfx.SetTextStyle(3, 0, 2);
  gfx.SetTextJustify(1, 1);
  gfx.Line(0, 0, 100, 100);
  gfx.Reset();
  EXPECT_EQ(gfx.ActivePage(), 0);
  EXPECT_EQ(gfx.VisualPage(), 0);
  EXPECT_EQ(gfx.Color(), 15);
  EXPECT_EQ(gfx.BkColor(), 0);
  EXPECT_EQ(CountOf(gfx.PageData(0), 0), Width * Height);
  EXPECT_EQ(CountOf(gfx.PageData(1), 0), Width * Height);
  EXPECT_EQ(gfx.TextWidth("W"), 8);
  EXPECT_EQ(gfx.TextHeight("W"), 8);
  // Thin lines, white, left/top text.
  gfx.Line(10, 10, 20, 10);
  // Both ends are included, so x 10 to 20 gives 11 pixels. A leftover thickness of 3 would give
  // three rows and 33.
  EXPECT_EQ(CountOf(Shown(), 15), 11);
  gfx.OutTextXY(100, 100, "\xDB");
  // With left/top text the 8 x 8 solid block covers 100 to 107 both ways, so its two opposite
  // corners show both the size and the justification.
  EXPECT_EQ(gfx.GetPixel(100, 100), 15);
  EXPECT_EQ(gfx.GetPixel(107, 107), 15);
}

TEST_F(DeviceTest, PagesAreKeptApart) {
  gfx.SetActivePage(1);
  gfx.Line(0, 5, 639, 5);
  EXPECT_EQ(gfx.VisualPage(), 0);
  EXPECT_EQ(CountOf(gfx.PageData(0), 0), Width * Height);
  EXPECT_EQ(CountOf(gfx.PageData(1), 15), Width);
  EXPECT_EQ(gfx.GetPixel(3, 5), 15);

  gfx.SetActivePage(0);
  EXPECT_EQ(gfx.GetPixel(3, 5), 0);
  // Gives page 0 something to lose, so that the clear is seen to work there while the line on page
  // 1 survives.
  gfx.PutPixel(3, 5, 9);
  gfx.ClearDevice();  // the active page only
  EXPECT_EQ(CountOf(gfx.PageData(0), 0), Width * Height);
  EXPECT_EQ(CountOf(gfx.PageData(1), 15), Width);

  gfx.SetActivePage(7);  // no such page: nothing changes
  EXPECT_EQ(gfx.ActivePage(), 0);
}

TEST_F(DeviceTest, BackgroundColourChangesPaletteEntryZeroOnly) {
  gfx.PutPixel(1, 1, 5);
  // The page holds colour indices, so a new background must alter only the palette they are shown
  // through. This copy is compared at the end to prove that no pixel was rewritten.
  const Page before = Shown();
  for (int c : {0, 1, 4, 14, 15}) {
    gfx.SetBkColor(c);
    const auto shown = gfx.ShownPalette();
    EXPECT_EQ(shown[0], EgaPalette[c]);
    for (int i = 1; i < 16; ++i) EXPECT_EQ(shown[i], EgaPalette[i]) << "entry " << i;
  }
  EXPECT_EQ(Shown(), before);
  // The loop compares the device with the EgaPalette table itself and would agree with a wrong
  // entry, so two entries are also checked against literal values.
  EXPECT_EQ(EgaPalette[6], (platform::Rgb{0xAA, 0x55, 0x00}));
  EXPECT_EQ(EgaPalette[9], (platform::Rgb{0x55, 0x55, 0xFF}));
}

// TakeVisibleChange reads the flag and clears it. The second call after each case checks the
// clearing and also leaves the flag down for the next case.
TEST_F(DeviceTest, VisibleChangeIsReportedOnceAndOnlyForWhatIsShown) {
  EXPECT_TRUE(gfx.TakeVisibleChange());  // Reset
  EXPECT_FALSE(gfx.TakeVisibleChange());

  struct Case {
    const char* what;
    void (*act)(Device&);
    bool visible;
  };
  // The cases share one device and run in order, each starting from the pages and styles left by
  // those before it. Moving or removing one can change what a later one tests.
  const Case cases[] = {
      {"line on the shown page", [](Device& d) { d.Line(0, 0, 9, 9); }, true},
      {"hidden page drawing",
       [](Device& d) {
         // Page 1 stays active after this case while page 0 is still shown, until a later case
         // switches the visual page to 1.
         d.SetActivePage(1);
         d.Line(0, 0, 9, 9);
         d.Arc(100, 100, 0, 360, 20);
         d.FloodFill(100, 100, 15);
         d.OutTextXY(5, 5, "hidden");
         d.ClearDevice();
         d.PutPixel(1, 1, 3);
       },
       false},
      {"same visual page", [](Device& d) { d.SetVisualPage(0); }, false},
      {"other visual page", [](Device& d) { d.SetVisualPage(1); }, true},
      {"same background", [](Device& d) { d.SetBkColor(0); }, false},
      {"other background", [](Device& d) { d.SetBkColor(3); }, true},
      {"state only",
       [](Device& d) {
         d.SetColor(4);
         d.SetTextStyle(3, 0, 2);
         d.SetFillStyle(1, 2);
       },
       false},
      {"fill on the shown page",
       [](Device& d) {
         // Makes the active page the shown one, which the text case after it also relies on. The
         // fill uses colour 2, set by the state-only case before it.
         d.SetActivePage(d.VisualPage());
         d.FloodFill(300, 300, 15);
       },
       true},
      {"text on the shown page", [](Device& d) { d.OutTextXY(5, 5, "x"); }, true},
      {"reset", [](Device& d) { d.Reset(); }, true},
  };
  for (const Case& c : cases) {
    c.act(gfx);
    EXPECT_EQ(gfx.TakeVisibleChange(), c.visible) << c.what;
    EXPECT_FALSE(gfx.TakeVisibleChange()) << c.what << ", taken twice";
  }
}

TEST_F(DeviceTest, ThinLinesAreEightConnectedWithExactEnds) {
  struct Case {
    int x1, y1, x2, y2;
  };
  // Covers a single point, both axes, both diagonals, flat and steep slopes, and the same line
  // drawn from either end, since each can take a different path through a line routine.
  const Case cases[] = {{10, 10, 10, 10}, {5, 7, 60, 7},     {60, 7, 5, 7},   {30, 2, 30, 90},
                        {0, 0, 50, 50},   {50, 0, 0, 50},    {3, 4, 200, 77}, {200, 77, 3, 4},
                        {7, 300, 19, 20}, {100, 100, 99, 5}, {0, 349, 639, 0}};
  for (const Case& c : cases) {
    gfx.ClearDevice();
    gfx.Line(c.x1, c.y1, c.x2, c.y2);
    const Page& page = Shown();
    const int dx = std::abs(c.x2 - c.x1), dy = std::abs(c.y2 - c.y1);
    SCOPED_TRACE(testing::Message() << c.x1 << "," << c.y1 << " - " << c.x2 << "," << c.y2);
    EXPECT_EQ(gfx.GetPixel(c.x1, c.y1), 15);
    EXPECT_EQ(gfx.GetPixel(c.x2, c.y2), 15);
    // For 3,4 to 200,77 the distances are 197 and 73, so 198 pixels are expected.
    EXPECT_EQ(CountOf(page, 15), std::max(dx, dy) + 1);  // one pixel per step of the long axis
    EXPECT_TRUE(Connected8(page, 15));
    const Box b = BoundsOf(page);
    EXPECT_EQ(b.X1, std::min(c.x1, c.x2));
    EXPECT_EQ(b.X2, std::max(c.x1, c.x2));
    EXPECT_EQ(b.Y1, std::min(c.y1, c.y2));
    EXPECT_EQ(b.Y2, std::max(c.y1, c.y2));
    // Every pixel lies within half a pixel of the true line along the short axis.
    for (int i = 0; i < Width * Height; ++i) {
      if (page[i] == 0) continue;
      const int x = i % Width, y = i / Width;
      // The distance is measured along the short axis, y for flat lines and x for steep ones. When
      // dx >= dy and dx is 0 the line is a single point, and the inner test avoids dividing by
      // zero.
      const double off =
          dx >= dy ? (dx ? y - (c.y1 + double(x - c.x1) * (c.y2 - c.y1) / (c.x2 - c.x1)) : 0)
                   : x - (c.x1 + double(y - c.y1) * (c.x2 - c.x1) / (c.y2 - c.y1));
      EXPECT_LE(std::abs(off), 0.5 + 1e-9) << "pixel " << x << "," << y;
    }
  }
}

// The two lines go on separate pages so that each can be counted alone. Both ends are included, so
// x 10 to 40 makes 31 columns and y 10 to 60 makes 51 rows, each three pixels thick.
TEST_F(DeviceTest, ThickLinesWidenAcrossTheirMainDirection) {
  gfx.SetLineStyle(0, 0, 3);
  gfx.SetColor(2);
  gfx.Line(10, 20, 40, 26);  // mostly horizontal: three rows
  gfx.SetActivePage(1);
  gfx.Line(100, 10, 106, 60);  // mostly vertical: three columns
  const Page& flat = gfx.PageData(0);
  const Page& steep = gfx.PageData(1);
  EXPECT_EQ(CountOf(flat, 2), 3 * 31);
  EXPECT_EQ(CountOf(steep, 2), 3 * 51);
  for (int x = 10; x <= 40; ++x) {
    int column = 0;
    for (int y = 0; y < Height; ++y) column += flat[y * Width + x] == 2;
    EXPECT_EQ(column, 3) << "column " << x;
  }
  for (int y = 10; y <= 60; ++y) {
    int row = 0;
    for (int x = 0; x < Width; ++x) row += steep[y * Width + x] == 2;
    EXPECT_EQ(row, 3) << "row " << y;
  }
  // The starting point is 10,20, so pixels on rows 19 and 21 show that the extra thickness is
  // split evenly, one on each side, and not added on one side only.
  EXPECT_EQ(flat[19 * Width + 10], 2);
  EXPECT_EQ(flat[21 * Width + 10], 2);
  EXPECT_EQ(steep[10 * Width + 99], 2);
  EXPECT_EQ(steep[10 * Width + 101], 2);
}

// A line of thickness 3 reaches one pixel to either side of its coordinates. On row 0 that means
// rows -1, 0 and 1, of which the first is clipped away, leaving two visible; the other edges work
// the same way.
TEST_F(DeviceTest, ThickFrameShowsTwoPixelsOnEveryEdge) {
  gfx.SetLineStyle(0, 0, 3);
  gfx.Rectangle(0, 0, 639, 349);
  for (int y = 0; y < Height; ++y) {
    for (int x = 0; x < Width; ++x) {
      const bool frame = x <= 1 || x >= 638 || y <= 1 || y >= 348;
      ASSERT_EQ(gfx.GetPixel(x, y), frame ? 15 : 0) << x << "," << y;
    }
  }
}

TEST_F(DeviceTest, ThinRectangleIsItsFourSides) {
  gfx.Rectangle(30, 40, 10, 20);  // corners in any order
  // The scanned window is wider than the rectangle on every side, so pixels running past a corner
  // are noticed as well as missing ones.
  for (int y = 15; y < 45; ++y) {
    for (int x = 5; x < 35; ++x) {
      const bool side = (x == 10 || x == 30) && y >= 20 && y <= 40;
      const bool topBottom = (y == 20 || y == 40) && x >= 10 && x <= 30;
      EXPECT_EQ(gfx.GetPixel(x, y), side || topBottom ? 15 : 0) << x << "," << y;
    }
  }
}

TEST_F(DeviceTest, ArcEndsAreReportedSetPixelsOfAConnectedPath) {
  struct Case {
    int x, y, start, end, radius;
  };
  // The first four are the lobes of hearts as DrawHeart makes them. The others are a full turn, a
  // one-degree arc, a very small radius and an arc that passes through angle 0.
  const Case cases[] = {{294, 200, 0, 206, 25},  {344, 200, 335, 180, 25}, {52, 26, 0, 206, 26},
                        {104, 26, 335, 180, 26}, {320, 175, 0, 360, 100},  {200, 100, 90, 91, 40},
                        {200, 100, 45, 300, 3},  {100, 300, 270, 10, 60}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "arc " << c.start << ".." << c.end << " r " << c.radius);
    gfx.ClearDevice();
    gfx.Arc(c.x, c.y, c.start, c.end, c.radius);
    const ArcCoords a = gfx.GetArcCoords();
    // The vertical radius is shortened by integer division, so it is rounded down: 25 gives 19 and
    // 3 gives 2.
    const int ry = c.radius * 7750 / 10000;
    EXPECT_EQ(a.X, c.x);
    EXPECT_EQ(a.Y, c.y);
    const double pi = std::acos(-1.0);
    // Angles run counter-clockwise from the right, and y grows downwards, hence the minus for the
    // sine. For centre 344,200, radius 25 and start 335 the expected point is 367,208.
    EXPECT_EQ(a.Xstart, std::lround(c.x + c.radius * std::cos(c.start * pi / 180)));
    EXPECT_EQ(a.Ystart, std::lround(c.y - ry * std::sin(c.start * pi / 180)));
    EXPECT_EQ(a.Xend, std::lround(c.x + c.radius * std::cos(c.end * pi / 180)));
    EXPECT_EQ(a.Yend, std::lround(c.y - ry * std::sin(c.end * pi / 180)));
    EXPECT_EQ(gfx.GetPixel(a.Xstart, a.Ystart), 15);
    EXPECT_EQ(gfx.GetPixel(a.Xend, a.Yend), 15);
    EXPECT_TRUE(Connected8(Shown(), 15));
  }
}

TEST_F(DeviceTest, ArcAxesAndAspect) {
  gfx.Arc(294, 200, 0, 180, 25);
  Box b = BoundsOf(Shown());
  EXPECT_EQ(b.Y1, 200 - 19);  // 25 * 7750 / 10000
  EXPECT_EQ(b.Y2, 200);
  EXPECT_EQ(b.X1, 294 - 25);
  EXPECT_EQ(b.X2, 294 + 25);
  EXPECT_EQ(gfx.GetArcCoords().Xstart, 319);
  EXPECT_EQ(gfx.GetArcCoords().Ystart, 200);
  EXPECT_EQ(gfx.GetArcCoords().Xend, 269);
  EXPECT_EQ(gfx.GetArcCoords().Yend, 200);

  gfx.ClearDevice();
  gfx.Arc(104, 26, 0, 360, 26);
  b = BoundsOf(Shown());
  EXPECT_EQ(b.Y1, 26 - 20);
  EXPECT_EQ(b.Y2, 26 + 20);

  // 335 to 180 runs through 0 and 90, not through 270.
  gfx.ClearDevice();
  gfx.Arc(344, 200, 335, 180, 25);
  // These are the right, top and bottom extremes of the ellipse: 344 + 25, 200 - 19 and 200 + 19.
  // The bottom one lies at 270 degrees and must stay empty.
  EXPECT_EQ(gfx.GetPixel(369, 200), 15);
  EXPECT_EQ(gfx.GetPixel(344, 181), 15);
  EXPECT_EQ(gfx.GetPixel(344, 219), 0);
  // The arc starts 25 degrees below the horizontal and climbs from there, so its lowest pixel is
  // the start point itself.
  EXPECT_EQ(BoundsOf(Shown()).Y2, gfx.GetArcCoords().Ystart);
}

TEST_F(DeviceTest, ArcAnglesOfAnySizeDrawAsTheirRemaindersModulo360) {
  struct Case {
    int Start, End, SameStart, SameEnd;
  };
  // Remainders are taken into 0 to 359 for negative angles too: -32767 + 92 * 360 is 353, and
  // INT_MIN leaves 232. A pair of different angles with equal remainders is expected to match 0 to
  // 360, a full turn.
  const Case cases[] = {
      {INT_MAX, -32767, 127, 353},  // 2147483647 = 360 * 5965232 + 127
      {-32767, INT_MAX, 353, 127},  // through 0
      {INT_MIN, INT_MAX, 232, 127},
      {INT_MIN + 128, INT_MAX - 127, 0, 360},  // different angles, one whole turn apart
      {INT_MAX, INT_MAX, 127, 127},
  };
  for (int thickness : {1, 3}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << c.Start << ".." << c.End << " thickness " << thickness);
      // A second device draws the arc with small angles, and whole pages are compared. It is built
      // anew for each case, while the fixture's device has to be cleared.
      Device same;
      same.SetLineStyle(0, 0, thickness);
      same.Arc(320, 175, c.SameStart, c.SameEnd, 100);
      gfx.ClearDevice();
      gfx.SetLineStyle(0, 0, thickness);
      gfx.Arc(320, 175, c.Start, c.End, 100);
      EXPECT_EQ(Shown(), same.PageData(0));
      const ArcCoords a = gfx.GetArcCoords(), b = same.GetArcCoords();
      EXPECT_EQ(std::tie(a.Xstart, a.Ystart, a.Xend, a.Yend),
                std::tie(b.Xstart, b.Ystart, b.Xend, b.Yend));
    }
  }
}

// The point is the notch where the two lobes meet, and the size is the horizontal radius of each
// lobe, so the figure is four sizes wide.
struct Heart {
  int x, y, size;
};

// The game's heart figure, drawn as its routine draws it.
void DrawHeart(Device& gfx, const Heart& h, int colour) {
  gfx.SetColor(15);
  gfx.SetLineStyle(0, 0, 1);
  gfx.Arc(h.x - h.size, h.y, 0, 206, h.size);
  // GetArcCoords describes the latest arc, so the left ends must be copied before the right arc is
  // drawn.
  const ArcCoords left = gfx.GetArcCoords();
  gfx.Arc(h.x + h.size, h.y, 335, 180, h.size);
  const ArcCoords right = gfx.GetArcCoords();
  // The tip lies two and a half sizes below the notch, cut to a whole pixel: y 200 and size 25
  // give 262.5, so 262.
  const int tipY = static_cast<int>(std::trunc(double(h.y + 2 * h.size) + h.size / 2.0));
  gfx.Line(left.Xend, left.Yend, h.x, tipY);
  gfx.Line(right.Xstart, right.Ystart, h.x, tipY);
  gfx.SetFillStyle(1, colour);
  gfx.FloodFill(h.x, h.y + h.size, 15);
}

TEST_F(DeviceTest, HeartFillsWithoutLeaking) {
  // Four of these hearts fit exactly into a corner of the page. The one at 50,19 reaches x 0 and y
  // 0, and the one at 589,287 reaches x 639 and y 349, so the outline has to close even on the
  // page's edge.
  const Heart hearts[] = {{319, 200, 25}, {78, 26, 26},   {50, 19, 25},   {589, 287, 25},
                          {52, 20, 26},   {587, 284, 26}, {319, 300, 18}, {400, 100, 7}};
  for (const Heart& h : hearts) {
    SCOPED_TRACE(testing::Message() << "heart " << h.size << " at " << h.x << "," << h.y);
    gfx.ClearDevice();
    DrawHeart(gfx, h, 4);
    const int ry = h.size * 7750 / 10000;
    const int tipY = h.y + (5 * h.size) / 2;
    const Page& page = Shown();
    for (int y = 0; y < Height; ++y) {
      for (int x = 0; x < Width; ++x) {
        // This is the heart's bounding box. A fill that slips through a gap in the outline spreads
        // over the rest of the page, and the ASSERT ends the test at the first such pixel instead
        // of reporting thousands.
        const bool inside =
            x >= h.x - 2 * h.size && x <= h.x + 2 * h.size && y >= h.y - ry && y <= tipY;
        if (!inside) {
          ASSERT_EQ(page[y * Width + x], 0) << "leak at " << x << "," << y;
        }
      }
    }
    EXPECT_EQ(gfx.GetPixel(h.x, h.y + h.size), 4);
    EXPECT_EQ(gfx.GetPixel(h.x, tipY), 15);
    EXPECT_EQ(gfx.GetPixel(h.x, h.y), 15);          // the notch
    EXPECT_EQ(gfx.GetPixel(h.x, h.y - ry + 1), 0);  // between the lobes, outside
    EXPECT_EQ(gfx.GetPixel(h.x - h.size, h.y), 4);  // the lobes' centres are inside
    EXPECT_EQ(gfx.GetPixel(h.x + h.size, h.y), 4);
    EXPECT_EQ(gfx.GetPixel(h.x - 2 * h.size + 1, tipY - 1), 0);  // the corners of its box
    EXPECT_EQ(gfx.GetPixel(h.x + 2 * h.size - 1, tipY - 1), 0);
    EXPECT_TRUE(Connected8(page, 15));
    // Filling uses its own colour and must leave the drawing colour as it was.
    EXPECT_EQ(gfx.Color(), 15);
  }
}

TEST_F(DeviceTest, FloodFillStopsAtTheBorderColourOnly) {
  // A ring of colour 15 with, inside it, pixels of the fill colour and of another colour.
  gfx.Rectangle(10, 10, 30, 30);
  // Neither a pixel already in the fill colour nor one in a third colour may stop the fill, and
  // both must end up as 2. The dot at 20,40 lies outside the ring and must keep its 9.
  gfx.PutPixel(20, 20, 2);
  gfx.PutPixel(21, 20, 9);
  gfx.PutPixel(20, 40, 9);
  gfx.SetFillStyle(1, 2);
  gfx.FloodFill(15, 15, 15);
  for (int y = 11; y <= 29; ++y) {
    for (int x = 11; x <= 29; ++x) EXPECT_EQ(gfx.GetPixel(x, y), 2) << x << "," << y;
  }
  EXPECT_EQ(CountOf(Shown(), 2), 19 * 19);
  // The ring is 21 pixels on a side, and its corners are shared, so it has 4 * 20 = 80 pixels
  // around an inside of 19 * 19.
  EXPECT_EQ(CountOf(Shown(), 15), 80);
  EXPECT_EQ(gfx.GetPixel(20, 40), 9);

  const Page before = Shown();
  gfx.FloodFill(10, 20, 15);  // on the border: nothing
  gfx.FloodFill(-1, 20, 15);  // off the page: nothing
  EXPECT_EQ(Shown(), before);

  // Outside the ring, the whole rest of the page, over the stray pixel too.
  gfx.SetFillStyle(1, 1);
  gfx.FloodFill(639, 349, 15);
  EXPECT_EQ(CountOf(Shown(), 1), Width * Height - 80 - 19 * 19);

  // A diagonal (8-connected) wall is tight for the 4-connected fill.
  gfx.ClearDevice();
  gfx.Line(0, 100, 100, 0);
  gfx.SetFillStyle(1, 3);
  gfx.FloodFill(0, 0, 15);
  EXPECT_EQ(gfx.GetPixel(639, 349), 0);
  // The fill covers the pixels with x + y below 100, in rows of 100, 99 and so on down to 1, which
  // add up to 5050.
  EXPECT_EQ(CountOf(Shown(), 3), 100 * 101 / 2);
}

// The plainest 4-connected fill, one pixel at a time, on a copy of the page.
Page ReferenceFill(Page page, int x, int y, int border, int colour) {
  if (page[y * Width + x] == border) return page;
  std::vector<bool> seen(page.size());
  std::vector<int> stack{y * Width + x};
  // The marks are what ends the loop: a painted pixel usually still differs from the border and
  // would be visited again. They also keep the result right when the fill colour is the border
  // colour, since unvisited pixels still hold their old values.
  seen[stack.back()] = true;
  while (!stack.empty()) {
    const int i = stack.back();
    stack.pop_back();
    page[i] = static_cast<std::uint8_t>(colour);
    const int px = i % Width, py = i / Width;
    const int next[4][2] = {{px - 1, py}, {px + 1, py}, {px, py - 1}, {px, py + 1}};
    for (const auto& [nx, ny] : next) {
      if (nx < 0 || nx >= Width || ny < 0 || ny >= Height) continue;
      const int j = ny * Width + nx;
      if (!seen[j] && page[j] != border) {
        seen[j] = true;
        stack.push_back(j);
      }
    }
  }
  return page;
}

// Random outlines (lines, arcs, rectangles, scattered dots, in the border colour and others),
// filled from random points, also with the border's own colour and over pixels already of the
// fill colour: every pixel as the plain fill gives it.
TEST_F(DeviceTest, FloodFillMatchesAPlainFillOnRandomShapes) {
  // The fixed seed makes a failure repeatable with the same build. The order in which the
  // arguments of a call are evaluated is unspecified, so another compiler may draw other shapes.
  // That does no harm, as the expected page is computed from whatever was drawn.
  std::srand(1234);
  auto any = [](int n) { return std::rand() % n; };
  for (int shape = 0; shape < 60; ++shape) {
    gfx.ClearDevice();
    const int border = shape % 3 == 0 ? 15 : any(16);
    for (int i = 0; i < 25; ++i) {
      // About three shapes in four use the border colour, so that closed regions form; the rest
      // are obstacles that the fill must paint over.
      gfx.SetColor(any(4) == 0 ? any(16) : border);
      gfx.SetLineStyle(0, 0, any(4) == 0 ? 3 : 1);
      switch (any(4)) {
        case 0:
          // Ends range from -30 to 669 and from -25 to 374, so some lines are clipped and leave
          // regions bounded by the page's edge.
          gfx.Line(any(700) - 30, any(400) - 25, any(700) - 30, any(400) - 25);
          break;
        case 1:
          gfx.Arc(any(640), any(350), any(360), any(360), 1 + any(200));
          break;
        case 2:
          gfx.Rectangle(any(640), any(350), any(640), any(350));
          break;
        default:
          for (int d = 0; d < 300; ++d) gfx.PutPixel(any(640), any(350), any(16));
          break;
      }
    }
    // The three fills build on one another, so later ones meet areas that are already filled. The
    // third paints in the border's own colour.
    for (int fill = 0; fill < 3; ++fill) {
      const int x = any(Width), y = any(Height);
      const int colour = fill == 2 ? border : any(16);
      // Has to be computed before the device fills, because both start from the same page.
      const Page expected = ReferenceFill(Shown(), x, y, border, colour);
      gfx.SetFillStyle(1, colour);
      gfx.FloodFill(x, y, border);
      ASSERT_EQ(Shown(), expected) << "shape " << shape << ", fill " << fill << " from " << x << ","
                                   << y << " up to " << border << " in " << colour;
    }
  }
}

TEST_F(DeviceTest, DrawingIsClippedAtThePageEdges) {
  gfx.SetLineStyle(0, 0, 3);
  gfx.Line(-50, 5, 700, 5);
  EXPECT_EQ(CountOf(Shown(), 15), 3 * Width);
  gfx.ClearDevice();
  gfx.Line(-20, -20, 20, 20);
  gfx.Line(630, 340, 700, 420);
  gfx.Line(-32767, 0, 32767, 349);
  gfx.Line(-40000, 0, 40000, 0);  // beyond the coordinate range: refused whole
  gfx.Line(5000, 5000, 6000, 6000);
  gfx.Rectangle(-5, -5, 644, 354);
  gfx.Arc(0, 0, 0, 360, 50);
  gfx.Arc(639, 349, 0, 360, 80);
  gfx.Arc(-1000, -1000, 0, 360, 10);
  gfx.SetLineStyle(0, 0, 1);
  gfx.SetTextStyle(0, 0, 4);
  gfx.OutTextXY(-10, -10, "clip");
  gfx.OutTextXY(630, 340, "clip");
  gfx.SetTextStyle(4, 0, 4);
  gfx.OutTextXY(-10, -10, "clip");
  gfx.OutTextXY(620, 330, "clip");
  gfx.SetTextStyle(3, 0, 10);
  gfx.OutTextXY(600, 300, "Wide");
  gfx.PutPixel(640, 0, 3);
  gfx.PutPixel(0, -1, 3);
  // Colour 3 is used only by the two PutPixel calls off the page. Without a bounds check, 640,0
  // would appear as 0,1 on the next row.
  EXPECT_EQ(CountOf(Shown(), 3), 0);
  gfx.SetFillStyle(1, 4);
  gfx.FloodFill(320, 60, 15);
  EXPECT_GT(CountOf(Shown(), 4), 0);
  // Reading off the page gives 0, whatever has been drawn near the edge.
  EXPECT_EQ(gfx.GetPixel(-1, 0), 0);
  EXPECT_EQ(gfx.GetPixel(0, 350), 0);

  // A clipped text shows exactly the visible part of the same text drawn whole.
  Device whole;
  // The two texts are drawn 8 pixels apart in both directions, which is the offset used in the
  // comparison. Of the 16 x 8 cell, the part left on the page is 12 x 4.
  whole.OutTextXY(4, 4, "AB");
  gfx.ClearDevice();
  gfx.SetTextStyle(0, 0, 1);
  gfx.OutTextXY(-4, -4, "AB");
  for (int y = 0; y < 8; ++y) {
    for (int x = 0; x < 16; ++x) {
      const int expected = x < 12 && y < 4 ? whole.GetPixel(x + 8, y + 8) : 0;
      EXPECT_EQ(gfx.GetPixel(x, y), expected) << x << "," << y;
    }
  }
}

TEST_F(DeviceTest, TextSizes) {
  struct Case {
    int font, size;
    const char* text;
    int width, height;  // width < 0: only checked against the sum of the characters
  };
  // The default font is 8 pixels per character times the size, so "Hello" gives 40, and size 0
  // measures as 1. An empty string has no width but keeps the height of its style.
  const Case cases[] = {
      {0, 0, "W", 8, 8},       {0, 1, "W", 8, 8},          {0, 1, "Hello", 40, 8},
      {0, 2, "AB", 32, 16},    {0, 3, "", 0, 24},          {3, 2, "Mary", -1, 21},
      {3, 3, "Q", -1, 24},     {4, 4, "Paramoro", -1, 32}, {1, 4, "Tri", -1, 32},
      {2, 1, "small", -1, 19}, {3, 10, "x", -1, 128},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "font " << c.font << " size " << c.size << " " << c.text);
    gfx.SetTextStyle(c.font, 0, c.size);
    EXPECT_EQ(gfx.TextHeight(c.text), c.height);
    EXPECT_EQ(gfx.TextHeight("gjy"), c.height);  // the style's height, not the string's
    if (c.width >= 0) {
      EXPECT_EQ(gfx.TextWidth(c.text), c.width);
    } else {
      int sum = 0;
      // Widths must add up character by character, with no adjustment between neighbours, because
      // text drawn in pieces is placed by TextWidth.
      for (char ch : std::string(c.text)) sum += gfx.TextWidth(std::string(1, ch));
      EXPECT_EQ(gfx.TextWidth(c.text), sum);
      EXPECT_GT(gfx.TextWidth(c.text), 0);
    }
  }
  gfx.SetTextStyle(3, 0, 2);
  EXPECT_GT(gfx.TextWidth("WWW"), gfx.TextWidth("iii"));
  EXPECT_EQ(gfx.TextWidth(""), 0);
}

TEST_F(DeviceTest, DefaultFontCellsAndScaling) {
  gfx.SetColor(4);
  gfx.OutTextXY(8, 8, "\xDB");  // the solid block
  for (int y = 0; y < 24; ++y) {
    for (int x = 0; x < 24; ++x) {
      EXPECT_EQ(gfx.GetPixel(x, y), x >= 8 && x < 16 && y >= 8 && y < 16 ? 4 : 0) << x << "," << y;
    }
  }

  // Size 0 draws as size 1; size 3 makes every dot a 3 x 3 square.
  Device small;
  small.OutTextXY(0, 0, "Ag&");
  gfx.ClearDevice();
  gfx.SetColor(15);
  gfx.SetTextStyle(0, 0, 0);
  gfx.OutTextXY(0, 0, "Ag&");
  EXPECT_EQ(Shown(), small.PageData(0));
  gfx.ClearDevice();
  gfx.SetTextStyle(0, 0, 3);
  gfx.OutTextXY(0, 0, "Ag&");
  for (int y = 0; y < 30; ++y) {
    // Integer division maps each 3 x 3 square back to one dot: 5,7 belongs to dot 1,2. The three
    // characters take 72 x 24 pixels, so the window also checks an empty margin.
    for (int x = 0; x < 80; ++x) EXPECT_EQ(gfx.GetPixel(x, y), small.GetPixel(x / 3, y / 3));
  }
  // Guards against both comparisons passing on blank pages.
  EXPECT_GT(CountOf(small.PageData(0), 15), 20);
}

TEST_F(DeviceTest, JustificationMovesTheCell) {
  struct Case {
    int font, size, h, v;
    int x, y;
  };
  const Case cases[] = {{0, 1, 1, 1, 320, 175}, {0, 1, 0, 0, 10, 50},   {0, 2, 2, 1, 600, 20},
                        {3, 2, 1, 1, 320, 100}, {3, 3, 1, 1, 319, 200}, {4, 4, 1, 1, 319, 60},
                        {3, 2, 0, 0, 30, 300},  {3, 2, 2, 2, 630, 10}};
  const char* text = "HEART gy";
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "font " << c.font << " justify " << c.h << "," << c.v);
    gfx.ClearDevice();
    gfx.SetTextStyle(c.font, 0, c.size);
    const int w = gfx.TextWidth(text), h = gfx.TextHeight(text);
    // Horizontally 0 puts the point at the left, 1 at the centre and 2 at the right. Eight
    // characters of size 2 are 128 wide, so right-justified at 600 they start at 472.
    const int left = c.h == 1 ? c.x - w / 2 : c.h == 2 ? c.x - w : c.x;
    // Vertically 2 puts the point on the cell's top row and 0 on its bottom row, hence the + 1: y
    // 50 with height 8 gives rows 43 to 50.
    const int top = c.v == 1 ? c.y - h / 2 : c.v == 2 ? c.y : c.y - h + 1;
    gfx.SetTextJustify(c.h, c.v);
    gfx.OutTextXY(c.x, c.y, text);
    Device reference;
    reference.SetTextStyle(c.font, 0, c.size);
    // The reference device keeps its default left/top justification, so the corner worked out
    // above can be passed directly.
    reference.OutTextXY(left, top, text);
    EXPECT_EQ(Shown(), reference.PageData(0));
    // Capitals and descenders stay inside the cell.
    const Box b = BoundsOf(Shown());
    // One pixel of overhang is allowed on either side, but none above or below the cell.
    EXPECT_GE(b.X1, left - 1);
    EXPECT_LE(b.X2, left + w);
    EXPECT_GE(b.Y1, top);
    EXPECT_LE(b.Y2, top + h - 1);
  }
}

// Justification subtracts part of the text's size from the point, and for INT_MIN the result no
// longer fits an int. The page is not cleared between cases, so a stray pixel also fails the cases
// after it.
TEST_F(DeviceTest, TextAtTheEndsOfIntDrawsNothing) {
  for (int font : {0, 3}) {
    for (int h : {0, 1, 2}) {
      for (int v : {0, 1, 2}) {
        SCOPED_TRACE(testing::Message() << "font " << font << " justify " << h << "," << v);
        gfx.SetTextStyle(font, 0, 4);
        gfx.SetTextJustify(h, v);
        for (int x : {INT_MIN, INT_MAX}) {
          for (int y : {INT_MIN, 100, INT_MAX}) gfx.OutTextXY(x, y, "HEART");
          // Here x serves as the vertical coordinate, to test the extremes with an ordinary
          // horizontal position.
          gfx.OutTextXY(100, x, "HEART");
        }
        EXPECT_TRUE(BoundsOf(Shown()).Empty()) << "nothing drawn";
      }
    }
  }
}

TEST_F(DeviceTest, CentredTextLooksCentred) {
  gfx.SetTextJustify(1, 1);
  gfx.OutTextXY(320, 175, "HELLO");
  Box b = BoundsOf(Shown());
  // Five characters are 40 wide, so the cell starts at 320 - 20 = 300 and ends at 339, on rows 171
  // to 178. The other three limits are loose because a glyph need not fill its cell.
  EXPECT_EQ(b.X1, 300);
  EXPECT_LE(b.X2, 339);
  EXPECT_GE(b.Y1, 171);
  EXPECT_LE(b.Y2, 178);

  // Stroked cells put capitals a little above the middle, so that descenders fit below: a
  // caption in capitals and small letters with descenders is centred on its point.
  for (int font : {3, 4}) {
    for (int size : {2, 3, 4}) {
      SCOPED_TRACE(testing::Message() << "font " << font << " size " << size);
      for (const char* text : {"HEART", "Mary gy"}) {
        gfx.ClearDevice();
        gfx.SetTextStyle(font, 0, size);
        gfx.OutTextXY(320, 175, text);
        b = BoundsOf(Shown());
        EXPECT_LE(std::abs((b.X1 + b.X2) / 2 - 320), 2 + size) << text;
        // The second letter tells the two captions apart: capitals alone may sit up to 3 pixels
        // off the middle, the mixed one only 1.
        EXPECT_LE(std::abs((b.Y1 + b.Y2) / 2 - 175), text[1] == 'E' ? 3 : 1) << text;
      }
    }
  }
}

TEST_F(DeviceTest, StrokedTextIsThinAndInTheTextColour) {
  gfx.SetTextStyle(3, 0, 3);
  gfx.SetColor(11);
  gfx.OutTextXY(20, 20, "Love");
  const Page thin = Shown();
  EXPECT_GT(CountOf(thin, 11), 40);
  // Pixels of the text colour and of the background together make up the whole page, so no third
  // colour was used.
  EXPECT_EQ(CountOf(thin, 11) + CountOf(thin, 0), Width * Height);
  gfx.ClearDevice();
  // Line thickness must not affect stroked text, so the same page is expected again.
  gfx.SetLineStyle(0, 0, 3);
  gfx.OutTextXY(20, 20, "Love");
  EXPECT_EQ(Shown(), thin);
  // Each glyph is drawn in its own advance: "Lo" then "ve" equals "Love".
  gfx.ClearDevice();
  gfx.OutTextXY(20, 20, "Lo");
  gfx.OutTextXY(20 + gfx.TextWidth("Lo"), 20, "ve");
  EXPECT_EQ(Shown(), thin);
}

}  // namespace
