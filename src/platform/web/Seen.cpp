// The page's picture as seen, for its screenshots and videos: the last frame presented, drawn by
// the desktop's own sharp scale at the desktop screenshot's size, so that both give the same
// pixels.
#include "platform/web/Seen.h"

#include <emscripten/emscripten.h>

#include <array>
#include <vector>

#include "platform/sdl/Screenshot.h"
#include "platform/sdl/SharpScale.h"

namespace platform::web {

namespace {

std::vector<std::uint8_t> frame;  // colour numbers, empty before the first frame
std::array<std::uint32_t, 16> colours{};
std::vector<std::uint32_t> seen;
platform::sdl::SharpScale scale;

}  // namespace

void FramePresented(const std::uint8_t* pixels, const Palette& palette) {
  frame.assign(pixels, pixels + static_cast<std::size_t>(ScreenWidth) * ScreenHeight);
  // As RGBA bytes in memory, which is what the canvas's ImageData takes.
  for (std::size_t c = 0; c < colours.size(); ++c) {
    colours[c] = 0xFF000000u | std::uint32_t{palette[c].B} << 16 |
                 std::uint32_t{palette[c].G} << 8 | palette[c].R;
  }
}

}  // namespace platform::web

using namespace platform::web;

// The last frame as seen, SeenWidth x SeenHeight RGBA pixels; null before the first frame. Valid
// until the next call.
extern "C" EMSCRIPTEN_KEEPALIVE const std::uint32_t* paramoro_seen_picture() {
  using namespace platform::sdl;
  if (frame.empty()) return nullptr;
  seen.resize(static_cast<std::size_t>(SeenWidth) * SeenHeight);
  scale.Draw(frame.data(), colours, seen.data(), SeenWidth, SeenWidth, SeenHeight,
             {0, 0, platform::ScreenWidth, platform::ScreenHeight});
  return seen.data();
}
