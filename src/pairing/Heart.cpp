// One filled heart: two arcs, two sides that start where the arcs really ended, a flood fill.
#include "pairing/Heart.h"

#include "platform/Graph.h"

namespace pairing {

using namespace platform;

void DrawHeart(std::int16_t x, std::int16_t y, std::int16_t size, std::int16_t colour) {
  SetColor(15);
  SetLineStyle(0, 0, 1);
  ArcCoords left, right;
  Arc(x - size, y, 0, 206, size);
  GetArcCoords(left);
  Arc(x + size, y, 335, 180, size);
  GetArcCoords(right);
  // The sides start where the arcs really ended, so the outline closes and the fill stays in.
  const std::int16_t sum = static_cast<std::int16_t>(y + 2 * size);
  const int tipY = static_cast<int>(static_cast<double>(sum) + static_cast<double>(size) / 2.0);
  Line(left.Xend, left.Yend, x, tipY);
  Line(right.Xstart, right.Ystart, x, tipY);
  SetFillStyle(1, colour);
  FloodFill(x, y + size, 15);
}

}  // namespace pairing
