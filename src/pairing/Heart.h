// One filled heart: a white outline of two arcs and two lines, filled with a colour.
#pragma once
#include <cstdint>

namespace pairing {

// (x, y) is the notch where the lobes meet; size is each lobe's radius. Leaves the drawing
// colour white, thin solid lines and a solid fill in `colour`.
void DrawHeart(std::int16_t x, std::int16_t y, std::int16_t size, std::int16_t colour);

}  // namespace pairing
