// The game on the simulated PC, run to where it stops: what main.cpp and web_main.cpp are to the
// desktop and the page, for the tests, the fuzz targets and the browser tests' reference runs.
#pragma once
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "game/Main.h"
#include "game/State.h"
#include "platform/Exit.h"
#include "platform/Journal.h"
#include "platform/Machine.h"
#include "platform/Recording.h"
#include "platform/sim/SimBackend.h"

namespace sim_game {

// What a run gives in place of an exit code when the game waited for a key the script lacked, or
// the clock passed the script's time limit.
constexpr int ScriptRanOut = -1;

// Runs `part` of the game (the main routine, or one of its routines) on the machine in place: the
// exit code it ended the program with, ScriptRanOut, or nothing when it returned.
inline std::optional<int> RunUntilStopped(const std::function<void()>& part) {
  try {
    part();
  } catch (const platform::ProgramExit& exit) {
    return exit.Code;
  } catch (const platform::sim::ScriptExhausted&) {
    return ScriptRanOut;
  }
  return std::nullopt;
}

// The whole game with these arguments, on a state the caller keeps: its exit code, or
// ScriptRanOut.
inline int Play(const std::vector<std::string>& args, game::GameState& state) {
  return RunUntilStopped([&] { game::MainRoutine(args, state); }).value();
}

// What replaying a recording on the simulated PC gave.
struct Replayed {
  int Code = 0;           // the exit code, or ScriptRanOut
  bool Diverged = false;  // the game asked for more than the recording holds
};

// A recorded run played again on `sim` (started at the recording's time of day, or not: the
// recording's is used) with its printer port leading to `printer`. A run that still waits when
// the recording has ended ends `past` after its end (0: at its end, as the recorded run did).
inline Replayed Replay(platform::Recording recording, platform::sim::SimBackend& sim,
                       platform::PrinterPort& printer, platform::Nanos past) {
  sim.SetTimeLimit(recording.End + past);
  platform::Journal journal(platform::Journal::Mode::Replay, recording);
  Replayed result;
  {
    platform::Machine pc(sim, printer);
    pc.Attach(&journal);
    game::GameState state;
    result.Code = Play(recording.Args, state);
  }
  result.Diverged = journal.Diverged();
  return result;
}

// The same, ending a minute after a recording that ends while the game still waits.
inline Replayed Replay(platform::Recording recording, platform::sim::SimBackend& sim,
                       platform::PrinterPort& printer) {
  return Replay(std::move(recording), sim, printer, platform::Millis(60'000));
}

}  // namespace sim_game
