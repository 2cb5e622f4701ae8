// The match display: title, corner hearts and the turning ring of captioned hearts, drawn on the
// hidden page and then shown, until a key is waiting at the end of a frame.
#pragma once
#include <array>
#include <string>
#include <string_view>

#include "game/TextInput.h"
#include "music/Tune.h"
#include "pairing/Orders.h"

namespace pairing {

inline constexpr std::array<std::string_view, 5> Verbs = {"Hugs", "Loves", "Admires", "Kisses",
                                                          "Adores"};

using NameArray = std::array<std::string, 10>;  // entries 1 to 9

// Draws one frame on the active page and puts it on view; the text cursor is its working
// storage.
void DrawMatchFrame(game::TextCursor& text, const NameArray& boyNames, const NameArray& girlNames,
                    const Orders& orders, MatchState& match);
// Frames until a key waits; the tune plays from the first frame on.
void RunMatchDisplay(game::TextCursor& text, const NameArray& boyNames, const NameArray& girlNames,
                     const Orders& orders, MatchState& match, music::MusicFlags& music);

}  // namespace pairing
