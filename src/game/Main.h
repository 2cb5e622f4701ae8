// The main routine: runs the whole game once, from start-up to the last farewell.
#pragma once
#include <string>
#include <vector>

namespace game {

// Never returns normally: every ending throws platform::ProgramExit with the exit code.
[[noreturn]] void MainRoutine(const std::vector<std::string>& args);

}  // namespace game
