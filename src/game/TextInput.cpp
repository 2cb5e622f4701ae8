// The text cursor's moves, fresh framed pages, and line input: the one routine that reads what
// the player types, echoing it cell by cell.
#include "game/TextInput.h"

#include "platform/Graph.h"
#include "platform/Services.h"

namespace game {

using namespace platform;

void ResetPage(TextCursor& text, std::int16_t Colour) {
  text.CursorX = text.LineStep;
  text.CursorY = text.LineStep;
  SetBkColor(Colour);
  SetColor(Red);
  ClearDevice();
  text.MaxX = static_cast<std::int16_t>(GetMaxX());
  text.MaxY = static_cast<std::int16_t>(GetMaxY());
  SetLineStyle(0, 0, 3);
  Rectangle(0, 0, text.MaxX, text.MaxY);
  SetColor(White);
}

void NextLine(TextCursor& text) {
  text.CursorX = text.LineStep;
  text.CursorY = static_cast<std::int16_t>(text.CursorY + 2 * text.LineStep);
}

void WriteAtCursor(const TextCursor& text, std::string_view s) {
  OutTextXY(text.CursorX, text.CursorY, s);
}

void MovePast(TextCursor& text, std::string_view s, int extraSteps) {
  text.CursorX =
      static_cast<std::int16_t>(text.CursorX + TextWidth(s) + extraSteps * text.LineStep);
}

std::string Join(std::initializer_list<std::string_view> pieces) {
  std::string joined;
  for (std::string_view piece : pieces) joined += piece;
  if (joined.size() > MaxString) joined.resize(MaxString);
  return joined;
}

namespace {

bool Accepted(std::uint8_t code) { return (code >= 48 && code <= 122) || code == 32 || code == 46; }

// Blanks the cell where the prompt stands.
void ErasePrompt(const TextCursor& text) {
  SetColor(Blue);
  OutTextXY(text.CursorX + text.LineStep, text.CursorY, EraseGlyph);
  SetColor(White);
}

}  // namespace

void ReadLine(TextCursor& text, std::string& Answer, bool YesNo) {
  constexpr std::uint8_t Backspace = 8, Enter = 13;
  Answer.clear();
  const std::int16_t start = text.CursorX;
  for (;;) {
    OutTextXY(text.CursorX + text.LineStep, text.CursorY, "_");
    std::uint8_t code = ReadKey();
    if (YesNo && code >= 'a' && code <= 'z') code = static_cast<std::uint8_t>(code - 'a' + 'A');
    if (code == Backspace) {
      if (text.CursorX > start) {
        SetColor(Blue);
        OutTextXY(text.CursorX + text.LineStep, text.CursorY, EraseGlyph);
        OutTextXY(text.CursorX, text.CursorY, EraseGlyph);
        text.CursorX = static_cast<std::int16_t>(text.CursorX - text.LineStep);
        Answer.pop_back();
        SetColor(White);
      }
    } else if (Accepted(code)) {
      // A yes/no answer takes only Y and N, and no answer grows past 255 characters: any other
      // key is ignored, so that the screen always shows the answer and the prompt stays white.
      const bool refused = (YesNo && code != 'Y' && code != 'N') || Answer.size() >= MaxString;
      if (!refused) {
        ErasePrompt(text);
        const char typed[2] = {static_cast<char>(code), '\0'};
        OutTextXY(text.CursorX + text.LineStep, text.CursorY, typed);
        text.CursorX = static_cast<std::int16_t>(text.CursorX + text.LineStep);
        Answer.push_back(static_cast<char>(code));
      }
    }
    if (code == Enter) break;
  }
  ErasePrompt(text);
}

}  // namespace game
