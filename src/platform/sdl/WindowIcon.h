// The window's icon: the program's icon at one size, generated at build time from the game's
// heart figure (tools/icongen) and compiled in.
#pragma once
#include <cstdint>

namespace platform::sdl {

struct IconPixels {
  int Width;
  int Height;
  const std::uint8_t* Rgba;  // R, G, B, A per pixel, rows from the top
};

extern const IconPixels WindowIcon;

}  // namespace platform::sdl
