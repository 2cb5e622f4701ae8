// The random orders of boys and girls, and the match display's page and turn.
#pragma once
#include <array>
#include <cstdint>

namespace pairing {

// Entries 1 to 9 hold a person's number, 0 for nobody; entry 0 is unused.
using OrderArray = std::array<std::int16_t, 10>;

struct Orders {
  OrderArray BoyOrder{};
  OrderArray GirlOrder{};
  OrderArray SpareOrder1{};
  OrderArray SpareOrder2{};
};

struct MatchState {
  std::int16_t ActivePage = 0;  // the page drawn next
  std::int16_t SpinAngle = 0;   // whole degrees, 0 to 359
};

}  // namespace pairing
