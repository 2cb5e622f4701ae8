// The shuffle effect: random orders drawn with a flashing background and beeps.
#pragma once
#include <cstdint>

#include "pairing/Orders.h"

namespace pairing {

// Fills entries 1 to count with each of 1 to count once, reseeding from the clock on every pass.
void ShuffleOrder(std::int16_t count, OrderArray& order);

}  // namespace pairing
