// Reading a page's pixels in tests: the bounding box of a colour.
#pragma once
#include <algorithm>

#include "platform/graphics/Device.h"

namespace test {

struct Box {
  int X1 = platform::graphics::Width, Y1 = platform::graphics::Height, X2 = -1, Y2 = -1;
  bool Empty() const { return X2 < X1; }
};

// The box around the pixels of `colour`, or around every pixel that is not 0 when colour < 0.
inline Box BoundsOf(const platform::graphics::Page& page, int colour = -1) {
  using platform::graphics::Height, platform::graphics::Width;
  Box b;
  for (int y = 0; y < Height; ++y) {
    for (int x = 0; x < Width; ++x) {
      const int v = page[y * Width + x];
      if (colour < 0 ? v == 0 : v != colour) continue;
      b.X1 = std::min(b.X1, x), b.Y1 = std::min(b.Y1, y);
      b.X2 = std::max(b.X2, x), b.Y2 = std::max(b.Y2, y);
    }
  }
  return b;
}

}  // namespace test
