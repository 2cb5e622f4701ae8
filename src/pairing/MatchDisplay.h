// The match display: title, corner hearts and the turning ring of captioned hearts, drawn on the
// hidden page and then shown, until a key is waiting at the end of a frame.
#pragma once
#include <array>
#include <string_view>

#include "game/State.h"

namespace pairing {

inline constexpr std::array<std::string_view, 5> Verbs = {"Hugs", "Loves", "Admires", "Kisses",
                                                          "Adores"};

// Draws one frame on the active page and puts it on view.
void DrawMatchFrame(game::GameState& state);
void RunMatchDisplay(game::GameState& state);

}  // namespace pairing
