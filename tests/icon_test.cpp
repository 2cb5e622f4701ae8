// The program's icon from the heart figure: every drawn pixel's area carried into the square, the
// heart fitted and centred, the window's icon the same, and the SVG's outlines closed and exact.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "IconArt.h"
#include "MachineFixture.h"
#include "platform/sdl/WindowIcon.h"

namespace {

using platform::graphics::EgaPalette;
using platform::graphics::Height;
using platform::graphics::Width;

TEST(Icon, CarriesEveryPixelsAreaAndColourAndFitsTheHeartCentred) {
  test::GraphicsMachine m;
  for (int side : {16, 22, 32, 64, 128, 256}) {
    SCOPED_TRACE("side " + std::to_string(side));
    const auto& page = tools::DrawIconHeart(tools::HeartSizeFor(side));
    // The heart's extent and its colour sums, in page pixels.
    int x0 = Width, x1 = -1, y0 = Height, y1 = -1;
    double pixels = 0, red = 0, green = 0;
    for (int y = 0; y < Height; ++y) {
      for (int x = 0; x < Width; ++x) {
        const int c = page[y * Width + x];
        if (c == 0) continue;
        x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, y), y1 = std::max(y1, y);
        pixels += 1, red += EgaPalette[c].R, green += EgaPalette[c].G;
      }
    }
    ASSERT_GT(pixels, 0);
    const double tall = (y1 - y0 + 1) * tools::PixelAspect, wide = x1 - x0 + 1;
    const double scale = tools::Fill * side / std::max(tall, wide);
    const double area = scale * scale * tools::PixelAspect;  // of one page pixel, in the icon

    const tools::RgbaImage icon = tools::FitToSquare(page, EgaPalette, side);
    ASSERT_EQ(icon.Width, side);
    ASSERT_EQ(icon.Height, side);
    double alpha = 0, redIn = 0, greenIn = 0;
    int ix0 = side, ix1 = -1, iy0 = side, iy1 = -1;
    for (int y = 0; y < side; ++y) {
      for (int x = 0; x < side; ++x) {
        const std::uint8_t* p = &icon.Pixels[(y * side + x) * 4];
        if (p[3] == 0) continue;
        ix0 = std::min(ix0, x), ix1 = std::max(ix1, x), iy0 = std::min(iy0, y);
        iy1 = std::max(iy1, y);
        alpha += p[3] / 255.0, redIn += p[0] * p[3] / 255.0, greenIn += p[1] * p[3] / 255.0;
      }
    }
    const double rounding = side * side * 0.5 / 255;  // each pixel's alpha to the nearest 1/255
    EXPECT_NEAR(alpha, pixels * area, rounding + 0.001 * pixels * area);
    EXPECT_NEAR(redIn, red * area, 255 * (rounding + 0.002 * pixels * area));
    EXPECT_NEAR(greenIn, green * area, 255 * (rounding + 0.002 * pixels * area));
    // Taller than wide on screen: the height fills the share asked for, both axes centred.
    EXPECT_NEAR(iy1 - iy0 + 1, tools::Fill * side, 2.0);
    EXPECT_LE(std::abs(ix0 - (side - 1 - ix1)), 1);
    EXPECT_LE(std::abs(iy0 - (side - 1 - iy1)), 1);
    // Inside, the heart's own red, unblended.
    const std::uint8_t* middle = &icon.Pixels[(side / 2 * side + side / 2) * 4];
    EXPECT_EQ((platform::Rgb{middle[0], middle[1], middle[2]}), EgaPalette[4]);
    EXPECT_EQ(middle[3], 255);
  }
}

TEST(Icon, TheWindowShowsTheSixtyFourPixelIcon) {
  test::GraphicsMachine m;
  const auto icon =
      tools::FitToSquare(tools::DrawIconHeart(tools::HeartSizeFor(64)), EgaPalette, 64);
  const auto& shown = platform::sdl::WindowIcon;
  ASSERT_EQ(shown.Width, 64);
  ASSERT_EQ(shown.Height, 64);
  EXPECT_TRUE(std::equal(icon.Pixels.begin(), icon.Pixels.end(), shown.Rgba));
}

// Small pages whose outlines are known: a block with one pixel of another colour, and a ring
// around a hole, whose inner loop must turn the other way so the hole stays empty.
TEST(Icon, SvgOutlinesAreClosedAlongThePixelsEdges) {
  test::GraphicsMachine m;
  auto& gfx = m.pc.Gfx();
  const struct {
    const char* what;
    std::vector<std::string> rows;   // from (10, 20): R red, W white, . black
    std::vector<std::string> paths;  // in order
  } cases[] = {
      {"one white pixel in a red block",
       {"RWR", "RRR", "RRR"},
       {"<path fill=\"#aa0000\" d=\"M10 20H13V23H10Z\"/>",
        "<path fill=\"#ffffff\" d=\"M11 20H12V21H11Z\"/>"}},
      {"a ring around a hole",
       {"RRR", "R.R", "RRR"},
       {"<path fill=\"#aa0000\" d=\"M10 20H13V23H10ZM11 21V22H12V21Z\"/>"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    gfx.ClearDevice();
    for (int y = 0; y < static_cast<int>(c.rows.size()); ++y) {
      for (int x = 0; x < static_cast<int>(c.rows[y].size()); ++x) {
        const char p = c.rows[y][x];
        gfx.PutPixel(10 + x, 20 + y, p == 'R' ? 4 : p == 'W' ? 15 : 0);
      }
    }
    const std::string svg = tools::PageSvg(gfx.PageData(gfx.ActivePage()), EgaPalette);
    std::size_t at = 0, paths = 0;
    for (const std::string& path : c.paths) {
      at = svg.find(path, at);
      ASSERT_NE(at, std::string::npos) << path << " in\n" << svg;
    }
    for (std::size_t p = 0; (p = svg.find("<path", p)) != std::string::npos; ++p) ++paths;
    EXPECT_EQ(paths, c.paths.size()) << svg;
  }
}

}  // namespace
