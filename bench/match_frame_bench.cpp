// One frame of the match display drawn into memory: title, four corner hearts, eight captioned
// ring hearts, eight names of realistic length.
#include <benchmark/benchmark.h>

#include "MachineFixture.h"
#include "pairing/MatchDisplay.h"

namespace {

// The machine, names and orders are set up before the loop, so the timing covers DrawMatchFrame
// alone.
void PairingMatchFrame(benchmark::State& bench) {
  test::GraphicsMachine m;
  game::GameState& state = m.state;
  const char* boys[] = {"Christopher", "Sebastian", "Maximilian", "Alexander",
                        "Jonathan",    "Frederick", "Benjamin",   "Nathaniel"};
  const char* girls[] = {"Elizabeth", "Catherine", "Josephine", "Charlotte",
                         "Alexandra", "Gabrielle", "Stephanie", "Anastasia"};
  state.Names.BoyCount = 8;
  // The tables are filled from index 1 while the literal arrays start at 0, hence i - 1.
  for (int i = 1; i <= 8; ++i) {
    state.Names.BoyNames[i] = boys[i - 1];
    state.Names.GirlNames[i] = girls[i - 1];
    // The boys run backwards, 8 down to 1, and the girls forwards; both stay permutations of 1 to
    // 8, in keeping with BoyCount.
    state.Orders.BoyOrder[i] = static_cast<std::int16_t>(9 - i);
    state.Orders.GirlOrder[i] = static_cast<std::int16_t>(i);
  }
  state.Match.ActivePage = 1;
  state.Match.SpinAngle = 45;
  for (auto _ : bench) {
    pairing::DrawMatchFrame(state.Text, state.Names.BoyNames, state.Names.GirlNames, state.Orders,
                            state.Match);
    benchmark::DoNotOptimize(m.pc.Gfx().PageData(0).data());
  }
}
BENCHMARK(PairingMatchFrame)->Unit(benchmark::kMicrosecond);

}  // namespace
