// The ways the game ends early or says goodbye, and the emptying of the name tables.
#pragma once
#include <cstdint>
#include <string_view>

#include "game/State.h"

namespace game {

// Text mode: "Name: message" on standard output, then exit code 1.
[[noreturn]] void GraphAbort(std::string_view Name, int errorCode);
// Black page, two centred Gothic lines, five seconds, text mode, exit code 1.
[[noreturn]] void ShowFarewell(TextCursor& text, std::string_view Upper, std::string_view Lower,
                               std::int16_t Colour);
void ClearNameTables(GameState& state);

}  // namespace game
