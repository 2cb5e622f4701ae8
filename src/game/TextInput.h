// The text cursor that every writer of screen text shares, fresh framed pages, and line input.
// The cursor is this file's: the match display borrows it as working storage.
#pragma once
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

namespace game {

// Strings hold at most 255 characters of the PC character set.
constexpr std::size_t MaxString = 255;

struct TextCursor {
  std::int16_t CursorX = 0;
  std::int16_t CursorY = 0;
  std::int16_t LineStep = 0;
  std::int16_t MaxX = 0;
  std::int16_t MaxY = 0;
};

enum Colour : std::int16_t {
  Black = 0,
  Blue = 1,
  Cyan = 3,
  Red = 4,
  LightGreen = 10,
  LightCyan = 11,
  LightRed = 12,
  White = 15
};

// Code 219: a solid block in the default font; drawn in the page colour it blanks one cell.
inline constexpr char EraseGlyph[] = "\xDB";

void ResetPage(TextCursor& text, std::int16_t Colour);
void NextLine(TextCursor& text);
// Draws at the cursor; the cursor does not move.
void WriteAtCursor(const TextCursor& text, std::string_view s);
// CursorX moves past the text, plus `extraSteps` cells.
void MovePast(TextCursor& text, std::string_view s, int extraSteps = 0);

void ReadLine(TextCursor& text, std::string& Answer, bool YesNo);

// Pieces joined with nothing between, cut at 255 characters as the game's strings are.
std::string Join(std::initializer_list<std::string_view> pieces);

}  // namespace game
