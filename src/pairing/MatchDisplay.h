// The match display: title, corner hearts and the turning ring of captioned hearts, drawn on the
// hidden page and then shown, until a key is waiting at the end of a frame.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "music/Tune.h"
#include "pairing/Orders.h"

namespace pairing {

inline constexpr std::array<std::string_view, 5> Verbs = {"Hugs", "Loves", "Admires", "Kisses",
                                                          "Adores"};

using NameArray = std::array<std::string, 10>;  // entries 1 to 9

// The game's text cursor, which the display uses as its working storage as the original used the
// shared cursor variables: the caller's own fields, written through (what follows reads the line
// step left here). Made from any cursor with these fields, so that pairing needs no game header.
struct CursorFields {
  template <typename Cursor>
  CursorFields(Cursor& cursor)  // implicit: callers pass their cursor as it is
      : CursorX(cursor.CursorX),
        CursorY(cursor.CursorY),
        LineStep(cursor.LineStep),
        MaxX(cursor.MaxX),
        MaxY(cursor.MaxY) {}
  std::int16_t& CursorX;
  std::int16_t& CursorY;
  std::int16_t& LineStep;
  std::int16_t& MaxX;
  std::int16_t& MaxY;
};

// Draws one frame on the active page and puts it on view; the text cursor is its working
// storage.
void DrawMatchFrame(CursorFields text, const NameArray& boyNames, const NameArray& girlNames,
                    const Orders& orders, MatchState& match);
// Frames until a key waits; the tune plays from the first frame on.
void RunMatchDisplay(CursorFields text, const NameArray& boyNames, const NameArray& girlNames,
                     const Orders& orders, MatchState& match, music::MusicFlags& music);

}  // namespace pairing
