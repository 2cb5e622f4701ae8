// The start-up a program on the simulated PC shares with the game: the built-in driver and fonts
// registered, then the 640 x 350 mode. Tests, benchmarks and build tools start the PC this way.
#pragma once
#include <stdexcept>

#include "platform/Graph.h"
#include "platform/graphics/StartUpFonts.h"

namespace platform::sim {

inline void EnterGraphicsMode() {
  bool ok = RegisterBGIdriver(BuiltInDriver::EgaVga) >= 0;
  for (const graphics::NamedFont& font : graphics::StartUpFonts) {
    ok = RegisterBGIfont(font.Font) >= 0 && ok;
  }
  int driver = VgaDriver, mode = VgaMed;
  InitGraph(driver, mode, "");
  if (!ok || GraphResult() != grOk) {
    throw std::logic_error("the simulated PC did not enter graphics mode");
  }
}

}  // namespace platform::sim
