// A simulated PC in graphics mode, for tests that call the game's routines one by one.
#pragma once
#include "game/State.h"
#include "game/TextInput.h"
#include "platform/Machine.h"
#include "platform/graphics/Graph.h"
#include "platform/sim/SimBackend.h"

namespace test {

struct GraphicsMachine {
  explicit GraphicsMachine(platform::Nanos startTimeOfDay = platform::sim::DefaultStartTimeOfDay)
      : sim(startTimeOfDay), pc(sim, printer) {
    using platform::BuiltInItem;
    for (BuiltInItem item :
         {BuiltInItem::EgaVgaDriver, BuiltInItem::GothicFont, BuiltInItem::SansSerifFont,
          BuiltInItem::SmallFont, BuiltInItem::TriplexFont}) {
      if (item == BuiltInItem::EgaVgaDriver) {
        platform::RegisterBGIdriver(item);
      } else {
        platform::RegisterBGIfont(item);
      }
    }
    int driver = platform::VgaDriver, mode = platform::VgaMed;
    platform::InitGraph(driver, mode, "");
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
