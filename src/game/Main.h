// The main routine: runs the whole game once, from start-up to the last farewell.
#pragma once
#include <string>
#include <vector>

#include "game/State.h"

namespace game {

// What the command line asks for: a game, or only the usage text or the version, when --help or
// --version is the one argument. Every other command line is a game.
enum class Request { Play, Help, Version };
Request ReadRequest(const std::vector<std::string>& args);

// Never returns normally: every ending throws platform::ProgramExit with the exit code.
[[noreturn]] void MainRoutine(const std::vector<std::string>& args);
// The same on a state the caller keeps, so that tests can look at it afterwards.
[[noreturn]] void MainRoutine(const std::vector<std::string>& args, GameState& state);

}  // namespace game
