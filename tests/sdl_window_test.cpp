// The desktop window's geometry: 4:3 letterboxing, whole-number pre-scale, the opening size,
// which video drivers count as no display, the choice of presenter, and the processor's scale.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "platform/sdl/SharpScale.h"
#include "platform/sdl/Window.h"

namespace {

using platform::ScreenHeight;
using platform::ScreenWidth;
using platform::sdl::Area;
using platform::sdl::ChangedArea;
using platform::sdl::ChangedAreas;
using platform::sdl::ChoosePresenter;
using platform::sdl::InitialWindowSize;
using platform::sdl::IsInvisibleVideoDriver;
using platform::sdl::Letterbox;
using platform::sdl::Prescale;
using platform::sdl::PrescaleFor;
using platform::sdl::Presenter;
using platform::sdl::Rect;
using platform::sdl::ScaleTaps;
using platform::sdl::SharpScale;

TEST(SdlWindow, PictureIsLetterboxedAtFourToThree) {
  struct Case {
    int W, H;
    Rect Expected;
  };
  const Case cases[] = {
      {640, 480, {0, 0, 640, 480}},       {1920, 1080, {240, 0, 1440, 1080}},
      {1280, 1024, {0, 32, 1280, 960}},   {1000, 1000, {0, 125, 1000, 750}},
      {3840, 2160, {480, 0, 2880, 2160}}, {0, 600, {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Letterbox(c.W, c.H), c.Expected) << c.W << "x" << c.H;
  }
}

TEST(SdlWindow, PrescaleIsWholeAndNeverLargerThanTheArea) {
  struct Case {
    Rect Area;
    Prescale Expected;
  };
  const Case cases[] = {
      {{0, 0, 640, 480}, {1, 1}},    // each row 1.37 rows tall: the smooth scale makes up the rest
      {{0, 0, 1440, 1080}, {2, 3}},  // 1080 / 350 = 3.09
      {{0, 0, 2880, 2160}, {4, 6}},
      {{0, 0, 320, 240}, {1, 1}},  // smaller than the page: at least 1
  };
  for (const Case& c : cases) {
    Prescale p = PrescaleFor(c.Area);
    EXPECT_EQ(p, c.Expected) << c.Area.W << "x" << c.Area.H;
    if (c.Area.W >= 640) {
      EXPECT_LE(p.X * 640, c.Area.W);
      EXPECT_LE(p.Y * 350, c.Area.H);
    }
  }
}

TEST(SdlWindow, OpensAtTheLargestComfortableSize) {
  struct Case {
    int W, H;
    Rect Expected;
  };
  const Case cases[] = {
      {1920, 1050, {0, 0, 1260, 945}},  // 90% of the height decides
      {1280, 1024, {0, 0, 1152, 864}},  // 90% of the width decides
      {800, 600, {0, 0, 720, 540}},
      {700, 520, {0, 0, 640, 480}},  // 90% would be smaller than the PC's own screen
      {600, 400, {0, 0, 532, 399}},  // a desktop smaller than that: what fits
  };
  for (const Case& c : cases) {
    Rect r = InitialWindowSize(c.W, c.H);
    EXPECT_EQ(r, c.Expected) << c.W << "x" << c.H;
    EXPECT_EQ(r.W * 3, r.H * 4);
  }
}

TEST(SdlWindow, InvisibleDriversAreKnown) {
  EXPECT_TRUE(IsInvisibleVideoDriver("dummy"));
  EXPECT_TRUE(IsInvisibleVideoDriver("offscreen"));
  EXPECT_FALSE(IsInvisibleVideoDriver("x11"));
  EXPECT_FALSE(IsInvisibleVideoDriver("wayland"));
  EXPECT_FALSE(IsInvisibleVideoDriver("kmsdrm"));
  EXPECT_FALSE(IsInvisibleVideoDriver(nullptr));
}

TEST(SdlWindow, PresenterIsTheGpuOnlyWhereOneIsReachableUnlessAskedFor) {
  struct Case {
    const char* Asked;
    bool Gpu;
    Presenter Expected;
  };
  const Case cases[] = {
      {nullptr, true, Presenter::Gpu},
      {nullptr, false, Presenter::Software},
      {"", true, Presenter::Gpu},
      {"software", true, Presenter::Software},
      {"SOFTWARE", true, Presenter::Software},
      {"gpu", false, Presenter::Gpu},
      {"something", false, Presenter::Software},
      {"something", true, Presenter::Gpu},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ChoosePresenter(c.Asked, c.Gpu), c.Expected)
        << (c.Asked ? c.Asked : "(unset)") << (c.Gpu ? " with" : " without") << " a GPU";
  }
}

const Area Whole{0, 0, ScreenWidth, ScreenHeight};

// A page of random colour numbers and 16 random colours.
struct Picture {
  std::vector<std::uint8_t> Page;
  std::array<std::uint32_t, 16> Colours;
};
Picture RandomPicture(std::mt19937& random) {
  Picture p{std::vector<std::uint8_t>(ScreenWidth * ScreenHeight), {}};
  for (auto& v : p.Page) v = static_cast<std::uint8_t>(random() % 16);
  for (auto& c : p.Colours) c = random() & 0xFFFFFF;
  return p;
}

// The GPU path's two stages done plainly: each page pixel repeated whole, then that sampled
// linearly at the centres of the output pixels, edges clamped, in real numbers.
std::vector<std::array<double, 3>> ReferenceScale(const std::vector<std::uint8_t>& page,
                                                  const std::array<std::uint32_t, 16>& colours,
                                                  int w, int h) {
  const int kx = std::max(1, w / ScreenWidth), ky = std::max(1, h / ScreenHeight);
  const int pw = ScreenWidth * kx, ph = ScreenHeight * ky;
  auto channel = [&](int sx, int sy, int c) {
    sx = std::clamp(sx, 0, pw - 1);
    sy = std::clamp(sy, 0, ph - 1);
    return double(colours[page[(sy / ky) * ScreenWidth + sx / kx]] >> (8 * c) & 255);
  };
  std::vector<std::array<double, 3>> out(static_cast<std::size_t>(w) * h);
  for (int y = 0; y < h; ++y) {
    const double v = (y + 0.5) * ph / h - 0.5;
    const int y0 = static_cast<int>(std::floor(v));
    const double fy = v - y0;
    for (int x = 0; x < w; ++x) {
      const double u = (x + 0.5) * pw / w - 0.5;
      const int x0 = static_cast<int>(std::floor(u));
      const double fx = u - x0;
      for (int c = 0; c < 3; ++c) {
        const double top = channel(x0, y0, c) * (1 - fx) + channel(x0 + 1, y0, c) * fx;
        const double bottom = channel(x0, y0 + 1, c) * (1 - fx) + channel(x0 + 1, y0 + 1, c) * fx;
        out[static_cast<std::size_t>(y) * w + x][c] = top * (1 - fy) + bottom * fy;
      }
    }
  }
  return out;
}

// A random page of the 16 colours at sizes smaller, equal and larger than the page, exactly 4:3
// or not: every output pixel within the two roundings (across, then down) of the plain two-stage
// scale, the bars around it (the output's pitch beyond its width) untouched.
TEST(SdlWindow, ProcessorScaleMatchesThePlainTwoStageScale) {
  std::mt19937 random(5);
  const auto [page, colours] = RandomPicture(random);
  struct Size {
    int W, H;
  };
  const Size sizes[] = {{640, 350},  {640, 480}, {1152, 864}, {1440, 1080},
                        {1001, 751}, {320, 240}, {2880, 2160}};
  SharpScale scale;  // one scaler through all sizes, as a window that is resized
  for (const Size& size : sizes) {
    const int pitch = size.W + 3;
    std::vector<std::uint32_t> out(static_cast<std::size_t>(pitch) * size.H, 0xABCDEF01u);
    const Area drawn = scale.Draw(page.data(), colours, out.data(), pitch, size.W, size.H, Whole);
    EXPECT_EQ(drawn, (Area{0, 0, size.W, size.H}));
    const auto expected = ReferenceScale(page, colours, size.W, size.H);
    int worst = 0, outside = 0;
    for (int y = 0; y < size.H; ++y) {
      for (int x = 0; x < pitch; ++x) {
        const std::uint32_t got = out[static_cast<std::size_t>(y) * pitch + x];
        if (x >= size.W) {
          outside += got != 0xABCDEF01u;
          continue;
        }
        for (int c = 0; c < 3; ++c) {
          const double want = expected[static_cast<std::size_t>(y) * size.W + x][c];
          worst =
              std::max(worst, static_cast<int>(std::ceil(std::abs((got >> (8 * c) & 255) - want))));
        }
      }
    }
    EXPECT_LE(worst, 2) << size.W << "x" << size.H;
    EXPECT_EQ(outside, 0) << size.W << "x" << size.H;
  }
}

// Sharp: a blend only ever joins two neighbouring page pixels, a whole multiple is never
// blended, and the blended seams take at most one output pixel in `whole` (the part of the scale
// the whole-number stage leaves to the smooth one).
TEST(SdlWindow, ProcessorScaleBlendsOnlyAtSeams) {
  struct Case {
    int Source, Out;
  };
  const Case cases[] = {{640, 1152}, {350, 864}, {640, 640}, {350, 1080}, {640, 320}};
  for (const Case& c : cases) {
    const auto taps = ScaleTaps(c.Source, c.Out);
    ASSERT_EQ(static_cast<int>(taps.size()), c.Out);
    int blended = 0;
    for (int j = 0; j < c.Out; ++j) {
      const auto& t = taps[j];
      ASSERT_GE(t.Index, 0);
      ASSERT_LT(t.Index + (t.Weight != 0), c.Source) << c.Source << "->" << c.Out << " at " << j;
      ASSERT_LT(t.Weight, 256);
      if (j > 0) {
        EXPECT_GE(t.Index, taps[j - 1].Index) << "taps go forward";
        if (c.Out >= c.Source) {
          EXPECT_LE(t.Index, taps[j - 1].Index + 1) << "no page pixel is skipped when enlarging";
        }
      }
      blended += t.Weight != 0;
    }
    const int whole = std::max(1, c.Out / c.Source);
    if (c.Out % c.Source == 0 && c.Out >= c.Source) {
      EXPECT_EQ(blended, 0) << c.Source << "->" << c.Out << ": a whole multiple is never blended";
    }
    EXPECT_LE(blended, c.Out / whole + 1) << c.Source << "->" << c.Out;
  }
}

TEST(SdlWindow, ChangedAreaBoundsEveryChangedPixel) {
  struct Case {
    std::vector<std::pair<int, int>> Changed;  // x, y
    Area Expected;
  };
  const Case cases[] = {
      {{}, {}},
      {{{0, 0}}, {0, 0, 1, 1}},
      {{{639, 349}}, {639, 349, 640, 350}},
      {{{10, 20}, {5, 300}, {600, 25}}, {5, 20, 601, 301}},
  };
  const std::vector<std::uint8_t> before(ScreenWidth * ScreenHeight, 1);
  for (const Case& c : cases) {
    std::vector<std::uint8_t> after = before;
    for (auto [x, y] : c.Changed) after[y * ScreenWidth + x] = 2;
    EXPECT_EQ(ChangedArea(before.data(), after.data()), c.Expected) << c.Changed.size();
  }
}

// New colours over a random rectangle of the page, up to most x most pixels (cut at the edges).
void Scribble(std::vector<std::uint8_t>& page, std::mt19937& random, int mostW, int mostH) {
  const int x = static_cast<int>(random() % ScreenWidth),
            y = static_cast<int>(random() % ScreenHeight);
  const int bw = 1 + static_cast<int>(random() % mostW),
            bh = 1 + static_cast<int>(random() % mostH);
  for (int yy = y; yy < std::min(y + bh, ScreenHeight); ++yy) {
    for (int xx = x; xx < std::min(x + bw, ScreenWidth); ++xx) {
      page[yy * ScreenWidth + xx] = static_cast<std::uint8_t>(random() % 16);
    }
  }
}

// Draws `page` whole, then `next` area by area over it, as the window does: the picture must be
// `next` drawn whole, and every output pixel that changed must lie inside an area a draw returned.
void ExpectRedrawnAsWhole(const std::vector<std::uint8_t>& page,
                          const std::vector<std::uint8_t>& next,
                          const std::array<std::uint32_t, 16>& colours,
                          const std::vector<Area>& parts) {
  const int w = 1152, h = 864;
  SharpScale incremental, whole;
  std::vector<std::uint32_t> shown(static_cast<std::size_t>(w) * h), fresh(shown.size());
  incremental.Draw(page.data(), colours, shown.data(), w, w, h, Whole);
  const std::vector<std::uint32_t> before = shown;
  std::vector<Area> drawn;
  for (const Area& part : parts) {
    drawn.push_back(incremental.Draw(next.data(), colours, shown.data(), w, w, h, part));
  }
  whole.Draw(next.data(), colours, fresh.data(), w, w, h, Whole);
  ASSERT_EQ(shown, fresh);
  for (int oy = 0; oy < h; ++oy) {
    for (int ox = 0; ox < w; ++ox) {
      const std::size_t i = static_cast<std::size_t>(oy) * w + ox;
      if (before[i] == fresh[i]) continue;
      ASSERT_TRUE(std::any_of(
          drawn.begin(), drawn.end(),
          [&](const Area& a) { return ox >= a.X0 && ox < a.X1 && oy >= a.Y0 && oy < a.Y1; }))
          << ox << "," << oy << " changed outside the areas";
    }
  }
}

// A picture drawn again where a small part of the page changed is the same, pixel for pixel,
// as the new page drawn whole; the output area returned holds every output pixel that changed.
TEST(SdlWindow, ProcessorScaleRedrawsOnlyWhatChangedAndAllOfIt) {
  std::mt19937 random(9);
  const auto [page, colours] = RandomPicture(random);
  for (int trial = 0; trial < 20; ++trial) {
    SCOPED_TRACE("trial " + std::to_string(trial));
    std::vector<std::uint8_t> next = page;
    Scribble(next, random, 80, 60);
    ExpectRedrawnAsWhole(page, next, colours, {ChangedArea(page.data(), next.data())});
  }
}

// Each cell's area holds that cell's changed pixels and no more; cells with none give none.
TEST(SdlWindow, ChangedAreasBoundEachCellsChanges) {
  struct Case {
    int Across, Down;
    std::vector<std::pair<int, int>> Changed;  // x, y
    std::vector<Area> Expected;                // in cell order, across then down
  };
  // Two by two cells: columns 0-319 and 320-639, rows 0-174 and 175-349; three across: columns
  // 0-212, 213-425 and 426-639, a cell's edge inside eight pixels compared together.
  const Case cases[] = {
      {2, 2, {}, {}},
      {2, 2, {{0, 0}, {319, 174}}, {{0, 0, 320, 175}}},
      {2, 2, {{320, 0}, {10, 175}}, {{320, 0, 321, 1}, {10, 175, 11, 176}}},
      {2,
       2,
       {{639, 349}, {5, 3}, {300, 100}, {330, 200}},
       {{5, 3, 301, 101}, {330, 200, 640, 350}}},
      {3, 1, {{212, 7}, {213, 7}}, {{212, 7, 213, 8}, {213, 7, 214, 8}}},
      {3,
       1,
       {{209, 1}, {215, 1}, {430, 2}},
       {{209, 1, 210, 2}, {215, 1, 216, 2}, {430, 2, 431, 3}}},
  };
  const std::vector<std::uint8_t> before(ScreenWidth * ScreenHeight, 1);
  for (const Case& c : cases) {
    std::vector<std::uint8_t> after = before;
    for (auto [x, y] : c.Changed) after[y * ScreenWidth + x] = 2;
    EXPECT_EQ(ChangedAreas(before.data(), after.data(), c.Across, c.Down), c.Expected)
        << c.Across << "x" << c.Down << ", " << c.Changed.size() << " changed";
  }
}

// Scattered changes drawn area by area, as the window draws them, give the new page drawn whole,
// and every output pixel that changed is inside one of the areas returned.
TEST(SdlWindow, ProcessorScaleOfScatteredChangesMatchesTheWholePage) {
  std::mt19937 random(11);
  const auto [page, colours] = RandomPicture(random);
  for (int trial = 0; trial < 10; ++trial) {
    SCOPED_TRACE("trial " + std::to_string(trial));
    std::vector<std::uint8_t> next = page;
    for (int spot = 0; spot < 12; ++spot) Scribble(next, random, 30, 20);
    ExpectRedrawnAsWhole(page, next, colours, ChangedAreas(page.data(), next.data(), 8, 8));
  }
}

}  // namespace
