// The graphics library's drawing state and its two 640 x 350 pages of 4-bit pixels, in memory.
// Backend-independent: whatever a window shows is exactly these pixels.
#pragma once
#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/Screen.h"

namespace platform::graphics {

constexpr int Width = ScreenWidth;
constexpr int Height = ScreenHeight;
using Page = std::array<std::uint8_t, Width * Height>;

enum FontId : int {
  DefaultFont = 0,
  TriplexFont = 1,
  SmallFont = 2,
  SansSerifFont = 3,
  GothicFont = 4
};
enum Justify : int { LeftText = 0, CenterText = 1, RightText = 2, BottomText = 0, TopText = 2 };

// The text style and justification OutTextXY draws with; CharSize as drawn (size 0 resolved).
struct TextSettings {
  int Font = DefaultFont;
  int CharSize = 1;
  int Horiz = LeftText;
  int Vert = TopText;
  bool operator==(const TextSettings&) const = default;
};

struct ArcCoords {
  int X = 0, Y = 0;
  int Xstart = 0, Ystart = 0;
  int Xend = 0, Yend = 0;
};

// The 16 EGA colours.
extern const Palette EgaPalette;

class Device {
 public:
  Device();

  // Everything as InitGraph leaves it: both pages black, page 0 active and shown, colour 15,
  // solid thin lines, solid fill in colour 15, default font size 1, left/top text.
  void Reset();

  void SetActivePage(int page);
  void SetVisualPage(int page);
  int ActivePage() const { return active_; }
  int VisualPage() const { return visual_; }

  void ClearDevice();
  void SetBkColor(int colour);
  int BkColor() const { return bkColour_; }
  void SetColor(int colour);
  int Color() const { return colour_; }
  void SetLineStyle(int style, int pattern, int thickness);

  void Line(int x1, int y1, int x2, int y2);
  void Rectangle(int x1, int y1, int x2, int y2);
  // Counter-clockwise from startAngle to endAngle (degrees, 0 to the right, 90 up), through 0
  // when startAngle > endAngle; vertical radius = radius * 7750 / 10000.
  void Arc(int x, int y, int startAngle, int endAngle, int radius);
  ArcCoords GetArcCoords() const { return arc_; }

  void SetFillStyle(int pattern, int colour);
  // Fills the 4-connected area around (x, y) up to pixels of the border colour.
  void FloodFill(int x, int y, int border);

  void SetTextStyle(int font, int direction, int size);
  void SetTextJustify(int horizontal, int vertical);
  void OutTextXY(int x, int y, std::string_view text);
  int TextWidth(std::string_view text) const;
  int TextHeight(std::string_view text) const;
  TextSettings GetTextSettings() const { return {font_, textSize_, justifyH_, justifyV_}; }

  int GetPixel(int x, int y) const;
  void PutPixel(int x, int y, int colour);

  const Page& PageData(int page) const { return pages_[page]; }
  // The 16 colours as the screen shows them: entry 0 is the background colour.
  Palette ShownPalette() const;

  // True once after what the screen shows has changed (the visible page's pixels, the page in
  // view, the background colour); the platform presents then.
  bool TakeVisibleChange();

 private:
  struct Point {
    int X, Y;
  };
  Page& Active() { return pages_[active_]; }
  void TouchActive();
  void SetRaw(int x, int y, std::uint8_t colour);         // ignores points off the page
  void Span(int x1, int x2, int y, std::uint8_t colour);  // x1 <= x2, clipped
  void Block(int x, int y, int width, int height, std::uint8_t colour);  // clipped
  void ThinLine(int x1, int y1, int x2, int y2, std::uint8_t colour);
  void BitmapText(int left, int top, std::string_view text);
  void StrokedText(int left, int top, std::string_view text);

  std::array<Page, 2> pages_{};
  int active_ = 0;
  int visual_ = 0;
  int bkColour_ = 0;
  std::uint8_t colour_ = 15;
  int thickness_ = 1;
  std::uint8_t fillColour_ = 15;
  int fillPattern_ = 1;
  int font_ = DefaultFont;
  int textSize_ = 1;
  int justifyH_ = LeftText;
  int justifyV_ = TopText;
  ArcCoords arc_{};
  bool visibleChanged_ = true;
  // Scratch space kept between calls so that drawing a frame allocates nothing.
  std::vector<Point> arcPoints_;
  std::vector<std::uint64_t> fillVisited_;
  std::vector<Point> fillSeeds_;
};

}  // namespace platform::graphics
