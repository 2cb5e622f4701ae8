// A simulated PC in graphics mode, for tests and benchmarks that call the game's routines one by
// one, and the start-up they share.
#pragma once
#include "game/State.h"
#include "game/TextInput.h"
#include "platform/Graph.h"
#include "platform/Machine.h"
#include "platform/sim/GraphicsMode.h"
#include "platform/sim/SimBackend.h"

namespace test {

using platform::sim::EnterGraphicsMode;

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
