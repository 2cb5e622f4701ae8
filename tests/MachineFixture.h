// A simulated PC in graphics mode, for tests and benchmarks that call the game's routines one by
// one, and the start-up they share.
#pragma once
#include <stdexcept>

#include "game/State.h"
#include "game/TextInput.h"
#include "platform/Machine.h"
#include "platform/graphics/Graph.h"
#include "platform/sim/SimBackend.h"

namespace test {

// As the game starts the machine of the run: the built-in driver and fonts registered, then the
// 640 x 350 mode.
inline void EnterGraphicsMode() {
  bool ok = platform::RegisterBGIdriver(platform::BuiltInDriver::EgaVga) >= 0;
  for (platform::graphics::FontId font :
       {platform::graphics::GothicFont, platform::graphics::SansSerifFont,
        platform::graphics::SmallFont, platform::graphics::TriplexFont}) {
    ok = platform::RegisterBGIfont(font) >= 0 && ok;
  }
  int driver = platform::VgaDriver, mode = platform::VgaMed;
  platform::InitGraph(driver, mode, "");
  if (!ok || platform::GraphResult() != platform::grOk) {
    throw std::logic_error("the simulated PC did not enter graphics mode");
  }
}

// In graphics mode with a fresh framed page, the text cursor at its start.
struct GraphicsMachine {
  explicit GraphicsMachine(platform::Nanos startTimeOfDay = platform::sim::DefaultStartTimeOfDay)
      : sim(startTimeOfDay), pc(sim, printer) {
    EnterGraphicsMode();
    state.Text.LineStep = 8;
    game::ResetPage(state.Text, game::Blue);
  }
  const platform::graphics::Page& PageNo(int n) { return pc.Gfx().PageData(n); }
  int At(int page, int x, int y) { return PageNo(page)[y * platform::graphics::Width + x]; }

  platform::sim::SimBackend sim;
  platform::sim::MemoryPrinter printer;
  platform::Machine pc;
  game::GameState state;
};

}  // namespace test
