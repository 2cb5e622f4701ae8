// The last phase: the frozen last frame, the print question, the printout and the goodbye.
#pragma once

#include "game/State.h"

namespace game {

[[noreturn]] void RunClosingSequence(GameState& state);

}  // namespace game
