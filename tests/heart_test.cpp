// The heart figure on pixels: where its parts fall, that its fill stays inside, and the graphics
// state it leaves behind.
#include "pairing/Heart.h"

#include <gtest/gtest.h>

#include "MachineFixture.h"
#include "PagePixels.h"

namespace {

struct HeartCase {
  int x, y, size;
  int tipY, seedY, left, right, top;
};

TEST(DrawHeart, PartsFallWhereTheyShouldAndTheFillStaysInside) {
  const HeartCase cases[] = {
      {319, 200, 25, 262, 225, 269, 369, 181},
      {78, 26, 26, 91, 52, 26, 130, 6},
      {100, 100, 24, 160, 124, 52, 148, 82},  // even size: the half pixel is not lost
      {101, 150, 13, 182, 163, 75, 127, 140},
  };
  for (const HeartCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "size " << c.size << " at " << c.x << "," << c.y);
    test::GraphicsMachine m;
    platform::ClearDevice();
    pairing::DrawHeart(c.x, c.y, c.size, 3);
    EXPECT_EQ(m.At(0, c.x, c.y), 15) << "notch on the outline";
    EXPECT_EQ(m.At(0, c.x, c.tipY), 15) << "tip";
    EXPECT_EQ(m.At(0, c.x, c.tipY + 1), 0) << "nothing below the tip";
    EXPECT_EQ(m.At(0, c.x, c.seedY), 3) << "fill seed";
    EXPECT_EQ(m.At(0, c.x - c.size, c.y), 3) << "left lobe's centre filled";
    EXPECT_EQ(m.At(0, c.x + c.size, c.y), 3) << "right lobe's centre filled";
    // Bounds of the white outline, and no fill outside it.
    const test::Box outline = test::BoundsOf(m.PageNo(0), 15);
    const int minX = outline.X1, maxX = outline.X2, minY = outline.Y1, maxY = outline.Y2;
    EXPECT_EQ(minX, c.left);
    EXPECT_EQ(maxX, c.right);
    EXPECT_EQ(minY, c.top);
    EXPECT_EQ(maxY, c.tipY);
    for (int y = 0; y < 350; ++y) {
      for (int x = 0; x < 640; ++x) {
        if (x >= minX && x <= maxX && y >= minY && y <= maxY) continue;
        ASSERT_EQ(m.At(0, x, y), 0) << "leak at " << x << "," << y;
      }
    }
    // Above the notch, between the lobes, is outside the heart.
    EXPECT_EQ(m.At(0, c.x, c.top + 1), 0);
    // The state left behind: white, thin solid lines, solid fill in the heart's colour.
    EXPECT_EQ(m.pc.Gfx().Color(), 15);
  }
}

TEST(DrawHeart, LeavesThinLinesForTheNextRectangle) {
  test::GraphicsMachine m;
  platform::ClearDevice();
  platform::SetLineStyle(0, 0, 3);
  pairing::DrawHeart(300, 150, 25, 4);
  platform::Rectangle(0, 0, 639, 349);
  EXPECT_EQ(m.At(0, 300, 0), 15);
  EXPECT_EQ(m.At(0, 300, 1), 0) << "a thin border";
}

TEST(DrawHeart, FillStopsAtWhitePixelsAlreadyThere) {
  test::GraphicsMachine m;
  platform::ClearDevice();
  platform::SetColor(15);
  platform::SetLineStyle(0, 0, 1);
  platform::Line(200, 140, 400, 140);  // crosses both lobes of the heart below
  pairing::DrawHeart(300, 150, 25, 4);
  EXPECT_EQ(m.At(0, 300, 175), 4);
  EXPECT_EQ(m.At(0, 275, 145), 4);
  EXPECT_NE(m.At(0, 275, 136), 4) << "the part of the lobe above the line is cut off";
}

}  // namespace
