// One frame of the match display drawn into memory: title, four corner hearts, eight captioned
// ring hearts, eight names of realistic length.
#include <benchmark/benchmark.h>

#include "game/State.h"
#include "game/TextInput.h"
#include "pairing/MatchDisplay.h"
#include "platform/Machine.h"
#include "platform/graphics/Graph.h"
#include "platform/sim/SimBackend.h"

namespace {

void PairingMatchFrame(benchmark::State& bench) {
  platform::sim::SimBackend sim;
  platform::sim::MemoryPrinter printer;
  platform::Machine pc(sim, printer);
  platform::RegisterBGIdriver(platform::BuiltInItem::EgaVgaDriver);
  platform::RegisterBGIfont(platform::BuiltInItem::SansSerifFont);
  int driver = platform::VgaDriver, mode = platform::VgaMed;
  platform::InitGraph(driver, mode, "");
  game::GameState state;
  state.Text.LineStep = 8;
  game::ResetPage(state.Text, game::Blue);
  const char* boys[] = {"Christopher", "Sebastian", "Maximilian", "Alexander",
                        "Jonathan",    "Frederick", "Benjamin",   "Nathaniel"};
  const char* girls[] = {"Elizabeth", "Catherine", "Josephine", "Charlotte",
                         "Alexandra", "Gabrielle", "Stephanie", "Anastasia"};
  state.Names.BoyCount = 8;
  for (int i = 1; i <= 8; ++i) {
    state.Names.BoyNames[i] = boys[i - 1];
    state.Names.GirlNames[i] = girls[i - 1];
    state.Orders.BoyOrder[i] = static_cast<std::int16_t>(9 - i);
    state.Orders.GirlOrder[i] = static_cast<std::int16_t>(i);
  }
  state.Match.ActivePage = 1;
  state.Match.SpinAngle = 45;
  for (auto _ : bench) {
    pairing::DrawMatchFrame(state.Text, state.Names.BoyNames, state.Names.GirlNames, state.Orders,
                            state.Match);
    benchmark::DoNotOptimize(pc.Gfx().PageData(0).data());
  }
}
BENCHMARK(PairingMatchFrame)->Unit(benchmark::kMicrosecond);

}  // namespace
