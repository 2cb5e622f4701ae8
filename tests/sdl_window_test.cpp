// The desktop window's geometry: 4:3 letterboxing, whole-number pre-scale, the opening size, and
// which video drivers count as no display.
#include <gtest/gtest.h>

#include "platform/sdl/Window.h"

namespace {

using platform::sdl::InitialWindowSize;
using platform::sdl::IsInvisibleVideoDriver;
using platform::sdl::Letterbox;
using platform::sdl::Prescale;
using platform::sdl::PrescaleFor;
using platform::sdl::Rect;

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

}  // namespace
