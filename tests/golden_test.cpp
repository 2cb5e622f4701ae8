// Golden screens of whole scripted games. When a change to a picture is intended, regenerate them
// with: PARAMORO_UPDATE_GOLDEN=1 ctest --preset release -R Golden
#include <gtest/gtest.h>

#include <cstdlib>

#include "GameHarness.h"
#include "platform/sdl/Png.h"

namespace {

using platform::Millis;

std::filesystem::path GoldenFile(const std::string& name) {
  return test::SourceDir() / "tests" / "golden" / (name + ".png");
}

// Looks each pixel up in the frame's own palette and compares RGB values, so a palette change is
// caught even when the indices stay the same. A failed ASSERT, like the skip after writing,
// returns from this function only, not from the calling test.
void ExpectGolden(const std::string& name, const platform::sim::Presented& frame) {
  const auto path = GoldenFile(name);
  if (std::getenv("PARAMORO_UPDATE_GOLDEN") != nullptr) {
    ASSERT_TRUE(platform::sdl::WritePng(path.string(), frame.Pixels.data(), frame.Colours));
    GTEST_SKIP() << "wrote " << path;
  }
  const auto golden = platform::sdl::ReadPng(path.string());
  ASSERT_TRUE(golden.has_value()) << path << " is missing; see the command at the top of this file";
  ASSERT_EQ(golden->Width, 640);
  ASSERT_EQ(golden->Height, 350);
  int differing = 0, firstX = -1, firstY = -1;
  for (int i = 0; i < 640 * 350; ++i) {
    const platform::Rgb shown = frame.Colours[frame.Pixels[i]];
    const std::uint8_t* g = &golden->Pixels[3 * i];
    if (shown.R != g[0] || shown.G != g[1] || shown.B != g[2]) {
      // The counter's old value is tested, so only the first difference sets the position: index
      // 1283 gives x 3, y 2.
      if (differing++ == 0) firstX = i % 640, firstY = i / 640;
    }
  }
  EXPECT_EQ(differing, 0) << "pixels differ from " << path << ", first at " << firstX << ","
                          << firstY;
}

TEST(Golden, FirstMatchFrame) {
  test::GameRun run;
  run.sim.KeepFrames(true);
  run.sim.Type("y\rAnn\ry\r4\rBob\rCarl\rDave\rErnie\rFay\rGwen\rHeidi\ry\r");
  run.sim.QuitAt(Millis(30000));
  EXPECT_EQ(run.Run(), 255);
  const platform::sim::Presented* first = nullptr;
  for (const auto& f : run.sim.Frames()) {
    // The pixel at x 52, y 26 picks the frame: the earliest one showing colour 4 there is
    // compared. Frames must therefore be kept from before the run.
    if (!first && f.Pixels[26 * 640 + 52] == 4) first = &f;
  }
  ASSERT_NE(first, nullptr);
  ExpectGolden("first-match-frame", *first);
}

}  // namespace
