// Whole games on the simulated PC with the fuzzer's bytes as the keys typed. Every game must end
// in one of its ways with its tables sound: exit code 1 or 255 or still waiting, names of at most
// 255 characters, the orders permutations, all or nothing printed, the speaker silent.
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "InFolder.h"
#include "game/State.h"
#include "platform/Machine.h"
#include "platform/sim/SimBackend.h"
#include "sim_game.h"

namespace {

using platform::Millis;
using platform::Nanos;

// The bytes after the first: each one a key with that character, except these.
constexpr std::uint8_t ExtendedKey = 0x00;  // then the scan code of a key without a character
constexpr std::uint8_t BreakKey = 0xF0;     // Ctrl-Break
constexpr std::uint8_t Pause = 0xF1;        // then n: the keys after it come (n + 1) / 4 s later
// A full printout: the 640 x 350 picture as the dump sends it.
constexpr std::size_t PrintoutBytes = 28804;

void Check(bool ok, const char* what) {
  if (ok) return;
  std::fprintf(stderr, "game_fuzz: %s\n", what);
  std::abort();
}

struct Run {
  // The first byte: the printer's state, music, and the time of day (so the shuffle's seed).
  explicit Run(std::uint8_t setup)
      : sim(Millis((setup >> 2) * 1347000LL)),
        printer((setup & 1) ? platform::ReadyStatus : 0),
        pc(std::in_place, sim, printer),
        state(std::in_place) {}
  platform::sim::SimBackend sim;
  platform::sim::MemoryPrinter printer;
  std::optional<platform::Machine> pc;
  std::optional<game::GameState> state;  // after the machine: a hook still attached detaches first
};

void Script(platform::sim::SimBackend& sim, const std::uint8_t* data, std::size_t size) {
  // Untimed keys come when the game waits for one; after a pause they come at their time, which
  // is what ends the match display.
  bool timed = false;
  Nanos at = 0;
  auto key = [&](std::uint8_t ch, std::uint8_t scan) {
    if (timed) {
      sim.KeyAt(at, ch, scan);
    } else {
      sim.Key(ch, scan);
    }
  };
  for (std::size_t i = 0; i < size; ++i) {
    const std::uint8_t b = data[i];
    if (b == ExtendedKey && i + 1 < size) {
      key(0, data[++i]);
    } else if (b == BreakKey) {
      sim.BreakKey(timed ? std::optional<Nanos>(at) : std::nullopt);
    } else if (b == Pause && i + 1 < size) {
      timed = true;
      at += Millis(250LL * (data[++i] + 1));
    } else {
      key(b, 0);
    }
  }
}

void CheckOrders(const game::GameState& state) {
  const int count = state.Names.BoyCount;
  Check(count >= 1 && count <= 8, "the match display ran with a count outside 1..8");
  for (const auto* order : {&state.Orders.BoyOrder, &state.Orders.GirlOrder}) {
    std::array<int, 10> seen{};
    for (int i = 1; i <= count; ++i) {
      const int n = (*order)[i];
      Check(n >= 1 && n <= count, "an order holds a number outside 1..count");
      ++seen[n];
    }
    for (int n = 1; n <= count; ++n) Check(seen[n] == 1, "an order is not a permutation");
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // The text-mode line would only clutter the log.
  if (std::freopen("/dev/null", "w", stdout) == nullptr) std::abort();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  Run run(data[0]);
  run.sim.SetTimeLimit(Millis(120000));
  Script(run.sim, data + 1, size - 1);
  std::vector<std::string> args;
  if (data[0] & 2) args.push_back("-m");

  int code = 0;
  {
    const fuzz::InFolder beside(PARAMORO_SOURCE_DIR);  // the game needs its document
    code = sim_game::Play(args, *run.state);
  }
  const bool waiting = code == sim_game::ScriptRanOut;
  Check(waiting || code == 1 || code == 255, "the game ended with a code other than 1 or 255");
  const game::GameState& state = *run.state;
  const auto& names = state.Names;
  Check(names.PlayerName.size() <= 255, "the girl's name is longer than 255 characters");
  for (const auto* table : {&names.BoyNames, &names.GirlNames}) {
    for (const auto& name : *table) Check(name.size() <= 255, "a name is longer than 255");
  }
  const std::size_t printed = run.printer.Bytes().size();
  Check(printed == 0 || printed == PrintoutBytes, "a printout was cut short");
  if (state.Match.ActivePage != 0 || state.Match.SpinAngle != 0) CheckOrders(state);
  // The farewells silence the speaker themselves; Ctrl-Break noticed during the tune leaves that
  // to the teardown below, as the desktop's main does.
  if (!waiting && code == 1) Check(run.sim.SpeakerNow() == 0, "a farewell with the speaker on");

  // For making the seed printout: the bytes of the first full one.
  if (const char* path = std::getenv("GAME_FUZZ_PRINTOUT"); path && printed == PrintoutBytes) {
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(run.printer.Bytes().data()),
               static_cast<std::streamsize>(printed));
  }
  // However the run ended, once the machine is gone nothing sounds.
  run.state.reset();
  run.pc.reset();
  Check(run.sim.SpeakerNow() == 0, "the speaker still sounds after the run");
  return 0;
}
