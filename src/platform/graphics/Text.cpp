// Text of the graphics library: the 8x8 bitmap font and the four stroked fonts, their sizes,
// justification and drawing.
#include <algorithm>
#include <cstdint>

#include "platform/graphics/Device.h"
#include "platform/graphics/Fonts.h"

namespace platform::graphics {

namespace {

constexpr int MaxSize = 10;
constexpr int BitmapCell = 8;

// Stroked sizes 1 to 10 as fractions of size 4, whose cell is 32 Hershey units = 32 pixels.
struct Ratio {
  int Num, Den;
};
constexpr Ratio StrokedScale[MaxSize] = {{3, 5}, {2, 3}, {3, 4}, {1, 1}, {4, 3},
                                         {5, 3}, {2, 1}, {5, 2}, {3, 1}, {4, 1}};
constexpr int StrokedBaseHeight = 32;
// The Hershey unit row at the top of the cell: capitals (from -12) and descenders (to +16) fit.
constexpr int StrokedCellTop = -15;

int FloorDiv(int a, int b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }

// The PC's accented letters (codes 128 to 168) as the plain letters the stroked fonts have.
constexpr std::string_view AccentFold = "CueaaaaceeeiiiAAEaAooouuyOUcLYPfaiounNao?";

const fonts::StrokeGlyph& StrokedGlyph(const fonts::StrokeFont& font, unsigned char c) {
  if (c >= 128 && c < 128 + AccentFold.size()) c = static_cast<unsigned char>(AccentFold[c - 128]);
  if (c < fonts::FirstStroked || c > fonts::LastStroked) c = ' ';
  return font.Glyphs[c - fonts::FirstStroked];
}

}  // namespace

void Device::SetTextStyle(int font, int /*direction*/, int size) {
  font_ = font >= DefaultFont && font <= GothicFont ? font : DefaultFont;
  // Size 0 is the font's own size: 1 for the bitmap font, 4 (one pixel a unit) for stroked ones.
  if (size <= 0) size = font_ == DefaultFont ? 1 : 4;
  textSize_ = std::min(size, MaxSize);
}

void Device::SetTextJustify(int horizontal, int vertical) {
  justifyH_ = horizontal >= LeftText && horizontal <= RightText ? horizontal : LeftText;
  justifyV_ = vertical >= BottomText && vertical <= TopText ? vertical : TopText;
}

int Device::TextHeight(std::string_view /*text*/) const {
  if (font_ == DefaultFont) return BitmapCell * textSize_;
  const Ratio r = StrokedScale[textSize_ - 1];
  return StrokedBaseHeight * r.Num / r.Den;
}

int Device::TextWidth(std::string_view text) const {
  if (font_ == DefaultFont) return BitmapCell * textSize_ * static_cast<int>(text.size());
  const Ratio r = StrokedScale[textSize_ - 1];
  const fonts::StrokeFont& font = fonts::StrokeFonts[font_ - 1];
  int width = 0;
  for (unsigned char c : text) {
    const fonts::StrokeGlyph& g = StrokedGlyph(font, c);
    width += (g.Right - g.Left) * r.Num / r.Den;
  }
  return width;
}

void Device::OutTextXY(int x, int y, std::string_view text) {
  if (text.empty()) return;
  // In 64 bits: a point near the ends of int must not overflow when justified.
  const std::int64_t width = TextWidth(text), height = TextHeight(text);
  const std::int64_t left = justifyH_ == CenterText  ? x - width / 2
                            : justifyH_ == RightText ? x - width
                                                     : x;
  const std::int64_t top = justifyV_ == CenterText ? y - height / 2
                           : justifyV_ == TopText  ? y
                                                   : y - height + 1;
  // Stroked glyphs may reach a little past their cell; allow a cell's height around it.
  const std::int64_t margin = font_ == DefaultFont ? 0 : height;
  if (left - margin >= Width || left + width + margin <= 0 || top - margin >= Height ||
      top + height + margin <= 0) {
    return;
  }
  TouchActive();
  if (font_ == DefaultFont) {
    BitmapText(static_cast<int>(left), static_cast<int>(top), text);
  } else {
    StrokedText(static_cast<int>(left), static_cast<int>(top), text);
  }
}

void Device::BitmapText(int left, int top, std::string_view text) {
  const int s = textSize_;
  int cellX = left;
  for (unsigned char c : text) {
    if (cellX >= Width) break;
    if (cellX + BitmapCell * s > 0) {
      for (int row = 0; row < BitmapCell; ++row) {
        const std::uint8_t bits = fonts::Bitmap8x8[c][row];
        for (int col = 0; col < BitmapCell; ++col) {
          if (bits & (0x80 >> col)) Block(cellX + col * s, top + row * s, s, s, colour_);
        }
      }
    }
    cellX += BitmapCell * s;
  }
}

// Strokes are thin lines in the text colour whatever the line thickness.
void Device::StrokedText(int left, int top, std::string_view text) {
  const Ratio r = StrokedScale[textSize_ - 1];
  const fonts::StrokeFont& font = fonts::StrokeFonts[font_ - 1];
  int penX = left;
  for (unsigned char c : text) {
    const fonts::StrokeGlyph& g = StrokedGlyph(font, c);
    bool down = false;
    int lastX = 0, lastY = 0;
    for (int i = 0; i < g.Count; ++i) {
      const fonts::StrokePoint p = font.Points[g.First + i];
      if (p.X == fonts::PenUp) {
        down = false;
        continue;
      }
      const int px = penX + FloorDiv((p.X - g.Left) * r.Num, r.Den);
      const int py = top + FloorDiv((p.Y - StrokedCellTop) * r.Num, r.Den);
      if (down) {
        ThinLine(lastX, lastY, px, py, colour_);
      } else {
        const bool lone = i + 1 == g.Count || font.Points[g.First + i + 1].X == fonts::PenUp;
        if (lone) SetRaw(px, py, colour_);
      }
      lastX = px;
      lastY = py;
      down = true;
    }
    penX += (g.Right - g.Left) * r.Num / r.Den;
  }
}

}  // namespace platform::graphics
