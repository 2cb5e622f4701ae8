// The processor's sharp 4:3 scale of a whole match frame at common window sizes: the cost of a
// present without a GPU, before the window system copies it.
#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <vector>

#include "platform/graphics/Device.h"
#include "platform/sdl/SharpScale.h"

namespace {

void WindowSharpScale(benchmark::State& state) {
  const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
  // A page with the match display's kind of content: hearts, text, large flat areas.
  platform::graphics::Device gfx;
  gfx.SetColor(15);
  gfx.SetLineStyle(0, 0, 3);
  gfx.Rectangle(0, 0, 639, 349);
  gfx.SetLineStyle(0, 0, 1);
  for (int i = 0; i < 12; ++i) {
    const int x = 60 + (i % 6) * 100, y = 60 + (i / 6) * 170;
    gfx.Arc(x - 25, y, 0, 206, 25);
    gfx.Arc(x + 25, y, 335, 180, 25);
    gfx.SetFillStyle(1, 3 + i % 2);
    gfx.FloodFill(x, y + 10, 15);
    gfx.OutTextXY(x - 30, y + 20, "Loves");
  }
  std::array<std::uint32_t, 16> colours{};
  for (int i = 0; i < 16; ++i) {
    const auto& c = platform::graphics::EgaPalette[i];
    colours[i] = std::uint32_t{c.R} << 16 | std::uint32_t{c.G} << 8 | c.B;
  }
  std::vector<std::uint32_t> out(static_cast<std::size_t>(w) * h);
  platform::sdl::SharpScale scale;
  for (auto _ : state) {
    scale.Draw(gfx.PageData(0).data(), colours, out.data(), w, w, h,
               {0, 0, platform::ScreenWidth, platform::ScreenHeight});
    benchmark::DoNotOptimize(out.data());
  }
}
BENCHMARK(WindowSharpScale)
    ->Args({1152, 864})
    ->Args({1440, 1080})
    ->Args({2880, 2160})
    ->Unit(benchmark::kMicrosecond);

}  // namespace
