// The question-and-answer script, from the girl question to the wait screen.
#pragma once
#include <cstdint>
#include <string_view>

#include "game/State.h"

namespace game {

void RunDialogue(GameState& state);

// The value of a count answer: blanks, then digits only; anything else is 0. A number too large
// for 32 bits is the largest count, so it is refused as too many.
std::int32_t CountValue(std::string_view answer);

}  // namespace game
