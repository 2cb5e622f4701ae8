// The PC's screen as every layer knows it: the 640 x 350 mode and the colours of its palette.
// A leaf, so that the graphics library and the backend interface both build on it.
#pragma once
#include <array>
#include <cstdint>

namespace platform {

struct Rgb {
  std::uint8_t R, G, B;
  bool operator==(const Rgb&) const = default;
};
using Palette = std::array<Rgb, 16>;

constexpr int ScreenWidth = 640;
constexpr int ScreenHeight = 350;

}  // namespace platform
