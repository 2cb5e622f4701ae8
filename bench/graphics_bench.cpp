// One frame of the match display, as the graphics library draws it: the cost of a redraw.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <string>

#include "platform/graphics/Device.h"

namespace {

using platform::graphics::Device;

// Draws two arcs of radius size whose centres lie size to either side of x, so they meet at (x,
// y), then joins their outer ends to a tip below. The outline has to be closed and in colour 15,
// because that is the border the flood fill stops at.
void DrawHeart(Device& gfx, int x, int y, int size, int colour) {
  gfx.SetColor(15);
  gfx.SetLineStyle(0, 0, 1);
  gfx.Arc(x - size, y, 0, 206, size);
  // Read before the second Arc call, which replaces the coordinates the device keeps.
  const auto left = gfx.GetArcCoords();
  gfx.Arc(x + size, y, 335, 180, size);
  const auto right = gfx.GetArcCoords();
  // With y = 26 and size = 26 the tip is at 78 + 13 = 91; an odd size gives a half, which is cut
  // off.
  const int tipY = static_cast<int>(std::trunc(double(y + 2 * size) + size / 2.0));
  gfx.Line(left.Xend, left.Yend, x, tipY);
  gfx.Line(right.Xstart, right.Ystart, x, tipY);
  gfx.SetFillStyle(1, colour);
  gfx.FloodFill(x, y + size, 15);
}

void DrawFrame(Device& gfx) {
  gfx.ClearDevice();
  gfx.SetColor(15);
  gfx.SetLineStyle(0, 0, 3);
  gfx.Rectangle(0, 0, 639, 349);
  // Four corner hearts and a ring of eight.
  DrawHeart(gfx, 78, 26, 26, 4);
  DrawHeart(gfx, 561, 26, 26, 4);
  DrawHeart(gfx, 78, 260, 26, 4);
  DrawHeart(gfx, 561, 260, 26, 4);
  for (int i = 0; i < 8; ++i) {
    // Steps of 45 degrees starting at 10; the sine is subtracted because y grows downwards. For i
    // = 0 the centre is (515, 131).
    const double a = (45.0 * i + 10.0) * 3.14159265358979 / 180.0;
    DrawHeart(gfx, 319 + static_cast<int>(200 * std::cos(a)),
              150 - static_cast<int>(110 * std::sin(a)), 25, 3);
  }
  gfx.SetTextJustify(1, 1);
  gfx.SetTextStyle(0, 0, 0);
  for (int i = 0; i < 30; ++i) gfx.OutTextXY(40 + (i % 6) * 110, 20 + (i / 6) * 70, "loves");
  gfx.SetTextStyle(3, 0, 2);
  for (int i = 0; i < 4; ++i) gfx.OutTextXY(160 + i * 100, 330, "Marianne");
}

void BM_MatchFrame(benchmark::State& state) {
  auto gfx = std::make_unique<Device>();
  for (auto _ : state) {
    DrawFrame(*gfx);
    benchmark::DoNotOptimize(gfx->PageData(0).data());
  }
}
BENCHMARK(BM_MatchFrame)->Unit(benchmark::kMicrosecond);

}  // namespace
