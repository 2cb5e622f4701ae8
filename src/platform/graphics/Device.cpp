// The graphics library's pages and drawing state: pages, palette, lines, arcs and flood fill.
// Text is in Text.cpp.
#include "platform/graphics/Device.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <numbers>

namespace platform::graphics {

const Palette EgaPalette = {{
    {0x00, 0x00, 0x00},
    {0x00, 0x00, 0xAA},
    {0x00, 0xAA, 0x00},
    {0x00, 0xAA, 0xAA},
    {0xAA, 0x00, 0x00},
    {0xAA, 0x00, 0xAA},
    {0xAA, 0x55, 0x00},
    {0xAA, 0xAA, 0xAA},
    {0x55, 0x55, 0x55},
    {0x55, 0x55, 0xFF},
    {0x55, 0xFF, 0x55},
    {0x55, 0xFF, 0xFF},
    {0xFF, 0x55, 0x55},
    {0xFF, 0x55, 0xFF},
    {0xFF, 0xFF, 0x55},
    {0xFF, 0xFF, 0xFF},
}};

namespace {

// The library's coordinates are 16-bit; anything beyond cannot be drawn and is refused whole,
// which also keeps the line loops short.
constexpr int CoordLimit = 32767;
bool InCoordRange(int v) { return v >= -CoordLimit && v <= CoordLimit; }

constexpr int AspectX = 7750;
constexpr int AspectY = 10000;

// Exact at the quarter turns, so that an arc's 0 and 180 degree points land on its axis.
double CosDeg(double degrees) {
  const double turn = std::fmod(degrees, 360.0);
  if (turn == 0.0) return 1.0;
  if (turn == 90.0 || turn == 270.0) return 0.0;
  if (turn == 180.0) return -1.0;
  return std::cos(degrees * std::numbers::pi / 180.0);
}
double SinDeg(double degrees) { return CosDeg(degrees - 90.0); }

// std::lround's rounding, halves away from zero, without its call: an arc rounds hundreds of
// points. Both steps are exact in doubles for the coordinates an arc can have.
int RoundHalfAway(double v) {
  const auto whole = static_cast<long long>(v);
  const double fraction = v - static_cast<double>(whole);
  return static_cast<int>(whole + (fraction >= 0.5) - (fraction <= -0.5));
}

bool Adjacent8(int x1, int y1, int x2, int y2) {
  return std::abs(x1 - x2) <= 1 && std::abs(y1 - y2) <= 1;
}

// Sets bits first..last, a word at a time.
void MarkVisited(std::uint64_t* bits, int first, int last) {
  const int firstWord = first >> 6, lastWord = last >> 6;
  const std::uint64_t head = ~std::uint64_t{0} << (first & 63);
  const std::uint64_t tail = ~std::uint64_t{0} >> (63 - (last & 63));
  if (firstWord == lastWord) {
    bits[firstWord] |= head & tail;
    return;
  }
  bits[firstWord] |= head;
  for (int w = firstWord + 1; w < lastWord; ++w) bits[w] = ~std::uint64_t{0};
  bits[lastWord] |= tail;
}

// Row scans eight pixels at a time, the first pixel in the word's low byte on any machine.
constexpr std::uint64_t Bytes(std::uint8_t v) { return 0x0101010101010101ull * v; }
std::uint64_t Load8(const std::uint8_t* p) {
  std::uint64_t word;
  std::memcpy(&word, p, sizeof word);
  if constexpr (std::endian::native == std::endian::big) word = __builtin_bswap64(word);
  return word;
}
// The high bit of each byte set where the byte of `word` is zero; exact, no carry between bytes.
std::uint64_t ZeroBytes(std::uint64_t word) {
  const std::uint64_t low7 = Bytes(0x7F);
  return ~(((word & low7) + low7) | word | low7);
}

// The first index in [from, to) whose pixel is `v`, or `to`.
int FirstOf(const std::uint8_t* row, int from, int to, std::uint8_t v) {
  int i = from;
  for (; i + 8 <= to; i += 8) {
    if (const std::uint64_t hits = ZeroBytes(Load8(row + i) ^ Bytes(v)); hits != 0) {
      return i + std::countr_zero(hits) / 8;
    }
  }
  while (i < to && row[i] != v) ++i;
  return i;
}

// The first index in [from, to) whose pixel is not `v`, or `to`.
int FirstNotOf(const std::uint8_t* row, int from, int to, std::uint8_t v) {
  int i = from;
  for (; i + 8 <= to; i += 8) {
    // Exact: a byte of the difference is nonzero only where the pixel differs.
    if (const std::uint64_t diff = Load8(row + i) ^ Bytes(v); diff != 0) {
      return i + std::countr_zero(diff) / 8;
    }
  }
  while (i < to && row[i] == v) ++i;
  return i;
}

// The last index before `before` whose pixel is `v`, or -1.
int LastOf(const std::uint8_t* row, int before, std::uint8_t v) {
  int i = before;
  for (; i >= 8; i -= 8) {
    if (const std::uint64_t hits = ZeroBytes(Load8(row + i - 8) ^ Bytes(v)); hits != 0) {
      return i - 1 - std::countl_zero(hits) / 8;
    }
  }
  while (i > 0 && row[i - 1] != v) --i;
  return i - 1;
}

}  // namespace

Device::Device() { Reset(); }

void Device::Reset() {
  for (Page& page : pages_) page.fill(0);
  active_ = 0;
  visual_ = 0;
  bkColour_ = 0;
  colour_ = 15;
  thickness_ = 1;
  fillColour_ = 15;
  fillPattern_ = 1;
  font_ = DefaultFont;
  textSize_ = 1;
  justifyH_ = LeftText;
  justifyV_ = TopText;
  arc_ = {};
  visibleChanged_ = true;
}

void Device::SetActivePage(int page) {
  if (page == 0 || page == 1) active_ = page;
}

void Device::SetVisualPage(int page) {
  if ((page != 0 && page != 1) || page == visual_) return;
  visual_ = page;
  visibleChanged_ = true;
}

void Device::ClearDevice() {
  Active().fill(0);
  TouchActive();
}

void Device::SetBkColor(int colour) {
  colour &= 15;
  if (colour == bkColour_) return;
  bkColour_ = colour;
  visibleChanged_ = true;
}

void Device::SetColor(int colour) { colour_ = static_cast<std::uint8_t>(colour & 15); }

// Only solid lines are drawn; the style and pattern are accepted for the callers' sake.
void Device::SetLineStyle(int /*style*/, int /*pattern*/, int thickness) {
  thickness_ = thickness >= 3 ? 3 : 1;
}

void Device::SetFillStyle(int pattern, int colour) {
  fillPattern_ = pattern;
  fillColour_ = static_cast<std::uint8_t>(colour & 15);
}

Palette Device::ShownPalette() const {
  Palette shown = EgaPalette;
  shown[0] = EgaPalette[bkColour_];
  return shown;
}

bool Device::TakeVisibleChange() {
  const bool changed = visibleChanged_;
  visibleChanged_ = false;
  return changed;
}

void Device::TouchActive() {
  if (active_ == visual_) visibleChanged_ = true;
}

int Device::GetPixel(int x, int y) const {
  if (x < 0 || x >= Width || y < 0 || y >= Height) return 0;
  return pages_[active_][y * Width + x];
}

void Device::PutPixel(int x, int y, int colour) {
  if (x < 0 || x >= Width || y < 0 || y >= Height) return;
  TouchActive();
  SetRaw(x, y, static_cast<std::uint8_t>(colour & 15));
}

void Device::SetRaw(int x, int y, std::uint8_t colour) {
  if (x < 0 || x >= Width || y < 0 || y >= Height) return;
  Active()[y * Width + x] = colour;
}

void Device::Span(int x1, int x2, int y, std::uint8_t colour) {
  if (y < 0 || y >= Height || x2 < 0 || x1 >= Width) return;
  x1 = std::max(x1, 0);
  x2 = std::min(x2, Width - 1);
  std::uint8_t* row = Active().data() + y * Width;
  std::fill(row + x1, row + x2 + 1, colour);
}

void Device::Block(int x, int y, int width, int height, std::uint8_t colour) {
  if (width == 1 && height == 1) {  // text at size 1, dot by dot
    SetRaw(x, y, colour);
    return;
  }
  for (int row = y; row < y + height; ++row) Span(x, x + width - 1, row, colour);
}

void Device::ThinLine(int x1, int y1, int x2, int y2, std::uint8_t colour) {
  if (std::max(x1, x2) < 0 || std::min(x1, x2) >= Width || std::max(y1, y2) < 0 ||
      std::min(y1, y2) >= Height) {
    return;
  }
  if (y1 == y2) {
    Span(std::min(x1, x2), std::max(x1, x2), y1, colour);
    return;
  }
  const int dx = std::abs(x2 - x1), dy = -std::abs(y2 - y1);
  const int sx = x1 < x2 ? 1 : -1, sy = y1 < y2 ? 1 : -1;
  int err = dx + dy;
  for (int x = x1, y = y1;;) {
    SetRaw(x, y, colour);
    if (x == x2 && y == y2) break;
    const int e2 = 2 * err;
    if (e2 >= dy) {
      err += dy;
      x += sx;
    }
    if (e2 <= dx) {
      err += dx;
      y += sy;
    }
  }
}

void Device::Line(int x1, int y1, int x2, int y2) {
  if (!InCoordRange(x1) || !InCoordRange(y1) || !InCoordRange(x2) || !InCoordRange(y2)) return;
  const int m = thickness_ == 3 ? 1 : 0;
  if (std::max(x1, x2) + m < 0 || std::min(x1, x2) - m >= Width || std::max(y1, y2) + m < 0 ||
      std::min(y1, y2) - m >= Height) {
    return;
  }
  TouchActive();
  if (m == 0) {
    ThinLine(x1, y1, x2, y2, colour_);
    return;
  }
  // A thick line is three thin ones side by side, stacked across its main direction.
  if (std::abs(x2 - x1) >= std::abs(y2 - y1)) {
    for (int d = -1; d <= 1; ++d) ThinLine(x1, y1 + d, x2, y2 + d, colour_);
  } else {
    for (int d = -1; d <= 1; ++d) ThinLine(x1 + d, y1, x2 + d, y2, colour_);
  }
}

void Device::Rectangle(int x1, int y1, int x2, int y2) {
  Line(x1, y1, x2, y1);
  Line(x2, y1, x2, y2);
  Line(x2, y2, x1, y2);
  Line(x1, y2, x1, y1);
}

void Device::Arc(int x, int y, int startAngle, int endAngle, int radius) {
  if (!InCoordRange(x) || !InCoordRange(y) || radius < 0 || radius > CoordLimit) return;
  const int rx = radius;
  const int ry = radius * AspectX / AspectY;
  // Each angle is reduced before they are subtracted: the caller may pass any int.
  const int start = ((startAngle % 360) + 360) % 360;
  int span = ((endAngle % 360) - (startAngle % 360) + 720) % 360;
  if (span == 0 && endAngle != startAngle) span = 360;

  // Dense samples, joined where rounding leaves a gap, then thinned to one 8-connected path: its
  // ends are exactly the rounded start and end points.
  arcPoints_.clear();
  const double spanRadians = span * std::numbers::pi / 180.0;
  const int steps = std::max(1, static_cast<int>(std::ceil(spanRadians * std::max(rx, 1) * 2)));
  auto add = [&](Point p) {
    while (arcPoints_.size() >= 2) {
      const Point& before = arcPoints_[arcPoints_.size() - 2];
      if (!Adjacent8(before.X, before.Y, p.X, p.Y)) break;
      arcPoints_.pop_back();
    }
    arcPoints_.push_back(p);
  };
  // The direction turns by a fixed rotation per step; both ends use the exact angles.
  const double step = spanRadians / steps;
  const double stepCos = std::cos(step), stepSin = std::sin(step);
  double c = CosDeg(start), s = SinDeg(start);
  for (int i = 0; i <= steps; ++i) {
    if (i == steps) {
      c = CosDeg(start + span);
      s = SinDeg(start + span);
    }
    const Point p{x + RoundHalfAway(rx * c), y - RoundHalfAway(ry * s)};
    const double nextC = c * stepCos - s * stepSin;
    s = s * stepCos + c * stepSin;
    c = nextC;
    if (!arcPoints_.empty()) {
      Point last = arcPoints_.back();
      if (last.X == p.X && last.Y == p.Y) continue;
      // Never expected at this density, but a gap must not let a fill through.
      while (!Adjacent8(last.X, last.Y, p.X, p.Y)) {
        last = {last.X + (p.X > last.X) - (p.X < last.X), last.Y + (p.Y > last.Y) - (p.Y < last.Y)};
        add(last);
      }
    }
    add(p);
  }
  arc_ = {
      x, y, arcPoints_.front().X, arcPoints_.front().Y, arcPoints_.back().X, arcPoints_.back().Y};

  const int m = thickness_ == 3 ? 1 : 0;
  if (x + rx + m < 0 || x - rx - m >= Width || y + ry + m < 0 || y - ry - m >= Height) return;
  TouchActive();
  for (const Point& p : arcPoints_) {
    if (m == 0) {
      SetRaw(p.X, p.Y, colour_);
    } else {
      Block(p.X - 1, p.Y - 1, 3, 3, colour_);
    }
  }
}

// Fills whole runs: each is the widest stretch of its row without a border pixel, so a run is
// either all filled or not at all, one visited bit tells which, and pixels already of the fill
// colour are crossed. Every pattern but the empty one (0, the background) fills solid.
void Device::FloodFill(int x, int y, int border) {
  if (x < 0 || x >= Width || y < 0 || y >= Height) return;
  Page& page = Active();
  const std::uint8_t stop = static_cast<std::uint8_t>(border & 15);
  if (page[y * Width + x] == stop) return;
  TouchActive();
  const std::uint8_t colour = fillPattern_ == 0 ? 0 : fillColour_;

  // The map is all clear between fills; only the rows a fill touched are cleared after it.
  fillVisited_.resize((Width * Height + 63) / 64);
  int topRow = y, bottomRow = y;
  std::uint64_t* const visited = fillVisited_.data();
  std::uint8_t* const pixels = page.data();
  auto isVisited = [&](int i) { return ((visited[i >> 6] >> (i & 63)) & 1) != 0; };
  fillSeeds_.clear();
  fillSeeds_.push_back({x, y});
  while (!fillSeeds_.empty()) {
    const Point seed = fillSeeds_.back();
    fillSeeds_.pop_back();
    const int row = seed.Y * Width;
    if (isVisited(row + seed.X)) continue;
    const std::uint8_t* const line = pixels + row;
    const int left = LastOf(line, seed.X, stop) + 1;
    const int right = FirstOf(line, seed.X, Width, stop) - 1;
    std::fill(pixels + row + left, pixels + row + right + 1, colour);
    MarkVisited(visited, row + left, row + right);
    topRow = std::min(topRow, seed.Y);
    bottomRow = std::max(bottomRow, seed.Y);
    for (int ny : {seed.Y - 1, seed.Y + 1}) {
      if (ny < 0 || ny >= Height) continue;
      const std::uint8_t* const next = pixels + ny * Width;
      // One seed for each run of the next row that touches this one. A filled run counts as
      // border here when the fill colour is the border's, which is right: it is visited.
      for (int px = FirstNotOf(next, left, right + 1, stop); px <= right;
           px = FirstNotOf(next, px, right + 1, stop)) {
        if (!isVisited(ny * Width + px)) fillSeeds_.push_back({px, ny});
        px = FirstOf(next, px, right + 1, stop);
      }
    }
  }
  std::fill(fillVisited_.begin() + (topRow * Width >> 6),
            fillVisited_.begin() + (((bottomRow + 1) * Width + 63) >> 6), 0);
}

}  // namespace platform::graphics
