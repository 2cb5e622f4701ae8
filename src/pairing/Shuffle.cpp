// The shuffle effect: each order drawn from freshly seeded random numbers, every draw with a new
// background colour and a tone.
#include "pairing/Shuffle.h"

#include "platform/Graph.h"
#include "platform/Services.h"

namespace pairing {

using namespace platform;

void ShuffleOrder(std::int16_t count, OrderArray& order) {
  if (count >= 1) {
    int i = 1;
    for (;;) {
      const int slotBefore = i;
      const OrderArray orderBefore = order;
      Randomize();
      SetBkColor(Random(15));
      Sound(static_cast<std::uint16_t>(Random(100) * 20));
      order[i] = static_cast<std::int16_t>(Random(20));
      if (order[i] > count || order[i] == 0) {
        --i;
      } else if (i >= 2) {
        const std::int16_t candidate = order[i];
        for (int j = i - 1; j >= 1; --j) {
          if (order[j] == candidate) --i;
        }
      }
      if (i == count) break;
      ++i;
      // The next pass reseeds from the same clock reading until the clock moves on, so it would
      // draw the same colour, tone and candidate and change nothing. Wait for the clock instead
      // of repeating it.
      if (i == slotBefore && order == orderBefore) AwaitClockChange();
    }
  }
  NoSound();
}

}  // namespace pairing
