// The built-in fonts: tables that tools/fontgen generates at build time from Debian's font data.
#pragma once
#include <cstdint>

namespace platform::graphics::fonts {

// The 8x8 font of the PC character set: 8 rows from the top, bit 7 the leftmost dot.
extern const std::uint8_t Bitmap8x8[256][8];

// Stroked glyphs in Hershey units (y down), for the characters FirstStroked .. LastStroked.
constexpr int FirstStroked = 32;
constexpr int LastStroked = 126;
constexpr int StrokedCount = LastStroked - FirstStroked + 1;
// In a glyph's point list, a point whose X is PenUp lifts the pen before the next one.
constexpr std::int8_t PenUp = -128;

struct StrokePoint {
  std::int8_t X, Y;
};
struct StrokeGlyph {
  std::int8_t Left, Right;  // advance = Right - Left; X is drawn relative to Left
  std::uint16_t First;      // index of the first point in the font's Points
  std::uint16_t Count;
};
struct StrokeFont {
  const StrokeGlyph* Glyphs;  // StrokedCount of them
  const StrokePoint* Points;
};

// Triplex, Small, SansSerif and Gothic, in the order of their font numbers 1 to 4.
extern const StrokeFont StrokeFonts[4];

}  // namespace platform::graphics::fonts
