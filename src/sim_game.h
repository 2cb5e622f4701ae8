// The game on the simulated PC, run to where it stops: what main.cpp and web_main.cpp are to the
// desktop and the page, for the tests, the fuzz targets and the browser tests' reference runs.
#pragma once
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "game/Main.h"
#include "game/State.h"
#include "platform/Exit.h"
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

}  // namespace sim_game
