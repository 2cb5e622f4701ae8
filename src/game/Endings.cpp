// The ways a run ends early or says goodbye (the graphics start-up's failure line, the farewell
// screens) and the emptying of the name tables.
#include "game/Endings.h"

#include <cstdio>
#include <string>

#include "platform/Exit.h"
#include "platform/Graph.h"
#include "platform/Services.h"

namespace game {

using namespace platform;

// Ends a run with exit code 1, either by a text line or by a full-screen farewell, and blanks the
// tables at its start. ShowFarewell needs graphics mode open and MaxX and MaxY already set by
// ResetPage, since it centres on them. Halt leaves by throwing, so nothing after it runs.
void GraphAbort(std::string_view Name, int errorCode) {
  const std::string line = std::string(Name) + ": " + GraphErrorMsg(errorCode) + "\n";
  std::fputs(line.c_str(), stdout);
  std::fflush(stdout);
  Halt(1);
}

void ShowFarewell(TextCursor& text, std::string_view Upper, std::string_view Lower,
                  std::int16_t Colour) {
  ClearDevice();
  SetBkColor(0);
  SetColor(Colour);
  SetTextStyle(graphics::GothicFont, 0, 4);
  SetTextJustify(graphics::CenterText, graphics::CenterText);
  text.CursorX = static_cast<std::int16_t>(text.MaxX / 2);
  // Measured after SetTextStyle, so the upper line sits one Gothic text height above the middle.
  text.CursorY = static_cast<std::int16_t>(text.MaxY / 2 - TextHeight("W"));
  OutTextXY(text.CursorX, text.CursorY, Upper);
  text.CursorY = static_cast<std::int16_t>(text.CursorY + TextHeight("W"));
  OutTextXY(text.CursorX, text.CursorY, Lower);
  Delay(5000);
  CloseGraph();
  Halt(1);
}

void ClearNameTables(GameState& state) {
  // The name tables are filled from index 1, so slot 0 is left alone.
  for (int i = 1; i <= 9; ++i) {
    state.Names.BoyNames[i].clear();
    state.Names.GirlNames[i].clear();
    state.Orders.BoyOrder[i] = 0;
    state.Orders.GirlOrder[i] = 0;
    state.Orders.SpareOrder1[i] = 0;
    state.Orders.SpareOrder2[i] = 0;
  }
}

}  // namespace game
