// Heart drawing, area-weighted fitting and the SVG runs behind the program's icons.
#include "IconArt.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <map>

#include "pairing/Heart.h"
#include "platform/Graph.h"
#include "platform/Machine.h"

namespace tools {

namespace {

using platform::graphics::Height;
using platform::graphics::Page;
using platform::graphics::Width;

struct Box {
  int X0 = Width, Y0 = Height, X1 = -1, Y1 = -1;  // inclusive
  bool Empty() const { return X1 < X0; }
};

Box Drawn(const Page& page) {
  Box box;
  for (int y = 0; y < Height; ++y) {
    for (int x = 0; x < Width; ++x) {
      if (page[y * Width + x] == 0) continue;
      box.X0 = std::min(box.X0, x);
      box.X1 = std::max(box.X1, x);
      box.Y0 = std::min(box.Y0, y);
      box.Y1 = std::max(box.Y1, y);
    }
  }
  return box;
}

// The length of [a0, a1) that lies in [b0, b1).
double Overlap(double a0, double a1, double b0, double b1) {
  return std::max(0.0, std::min(a1, b1) - std::max(a0, b0));
}

std::string Hex(const platform::Rgb& c) {
  char text[8];
  std::snprintf(text, sizeof text, "#%02x%02x%02x", c.R, c.G, c.B);
  return text;
}

// Every edge between a pixel `wanted` accepts and one it does not, turning clockwise around the
// accepted pixels, chained into closed paths; straight runs of edges become one line.
template <typename Wanted>
std::string TracedOutline(const Page& page, const Box& box, Wanted wanted) {
  auto in = [&](int x, int y) {
    return x >= 0 && y >= 0 && x < Width && y < Height && wanted(page[y * Width + x]);
  };
  struct Point {
    int X, Y;
    auto operator<=>(const Point&) const = default;
  };
  std::multimap<Point, Point> edges;  // from -> to
  for (int y = box.Y0; y <= box.Y1 && !box.Empty(); ++y) {
    for (int x = box.X0; x <= box.X1; ++x) {
      if (!in(x, y)) continue;
      if (!in(x, y - 1)) edges.insert({{x, y}, {x + 1, y}});
      if (!in(x + 1, y)) edges.insert({{x + 1, y}, {x + 1, y + 1}});
      if (!in(x, y + 1)) edges.insert({{x + 1, y + 1}, {x, y + 1}});
      if (!in(x - 1, y)) edges.insert({{x, y + 1}, {x, y}});
    }
  }
  std::string d;
  while (!edges.empty()) {
    const Point start = edges.begin()->first;
    std::vector<Point> loop{start};
    for (Point at = start;;) {
      auto next = edges.find(at);
      if (next == edges.end()) break;
      at = next->second;
      edges.erase(next);
      if (loop.size() >= 2) {
        const Point a = loop[loop.size() - 2], b = loop.back();
        if ((a.X == b.X && b.X == at.X) || (a.Y == b.Y && b.Y == at.Y)) loop.pop_back();
      }
      if (at == start) break;
      loop.push_back(at);
    }
    // Appended piece by piece: GCC 12 warns falsely (-Wrestrict) on "V" + std::string at -O3.
    d += 'M';
    d += std::to_string(loop[0].X) + ' ' + std::to_string(loop[0].Y);
    for (std::size_t i = 1; i < loop.size(); ++i) {
      const bool vertical = loop[i].X == loop[i - 1].X;
      d += vertical ? 'V' : 'H';
      d += std::to_string(vertical ? loop[i].Y : loop[i].X);
    }
    d += "Z";
  }
  return d;
}

}  // namespace

int HeartSizeFor(int side) {
  // The heart is 3.275 sizes tall on the page (lobes of 0.775, tip at 2.5).
  const int limit = static_cast<int>((Height - 2) / 3.3);
  return std::clamp(static_cast<int>(std::lround(side * 0.512)), 2, limit);
}

const Page& DrawIconHeart(int size) {
  platform::ClearDevice();
  // The heart reaches 0.775 sizes above its notch and 2.5 below: centred on the page.
  pairing::DrawHeart(Width / 2, Height / 2 - size * 7 / 8, static_cast<std::int16_t>(size), 4);
  auto& gfx = platform::Pc().Gfx();
  return gfx.PageData(gfx.ActivePage());
}

RgbaImage FitToSquare(const Page& page, const platform::Palette& palette, int side) {
  RgbaImage icon{side, side, std::vector<std::uint8_t>(static_cast<std::size_t>(side) * side * 4)};
  const Box box = Drawn(page);
  if (box.Empty() || side <= 0) return icon;
  const double w = box.X1 - box.X0 + 1, h = (box.Y1 - box.Y0 + 1) * PixelAspect;
  const double scale = Fill * side / std::max(w, h);
  const double sx = scale, sy = scale * PixelAspect;
  const double left = (side - w * scale) / 2, top = (side - h * scale) / 2;
  // Premultiplied sums per icon pixel: R, G, B, coverage.
  std::vector<std::array<double, 4>> sums(static_cast<std::size_t>(side) * side);
  for (int y = box.Y0; y <= box.Y1; ++y) {
    const double y0 = top + (y - box.Y0) * sy, y1 = y0 + sy;
    for (int x = box.X0; x <= box.X1; ++x) {
      const std::uint8_t colour = page[y * Width + x];
      if (colour == 0) continue;
      const platform::Rgb c = palette[colour & 15];
      const double x0 = left + (x - box.X0) * sx, x1 = x0 + sx;
      for (int iy = std::max(0, static_cast<int>(y0)); iy < std::min(side, int(std::ceil(y1)));
           ++iy) {
        const double dy = Overlap(y0, y1, iy, iy + 1);
        for (int ix = std::max(0, static_cast<int>(x0)); ix < std::min(side, int(std::ceil(x1)));
             ++ix) {
          const double a = dy * Overlap(x0, x1, ix, ix + 1);
          auto& s = sums[static_cast<std::size_t>(iy) * side + ix];
          s[0] += a * c.R;
          s[1] += a * c.G;
          s[2] += a * c.B;
          s[3] += a;
        }
      }
    }
  }
  for (std::size_t i = 0; i < sums.size(); ++i) {
    const auto& s = sums[i];
    const double a = std::min(1.0, s[3]);
    if (a <= 0) continue;
    for (int k = 0; k < 3; ++k) {
      icon.Pixels[4 * i + k] = static_cast<std::uint8_t>(std::lround(std::min(255.0, s[k] / s[3])));
    }
    icon.Pixels[4 * i + 3] = static_cast<std::uint8_t>(std::lround(a * 255));
  }
  return icon;
}

std::string PageSvg(const Page& page, const platform::Palette& palette) {
  const Box box = Drawn(page);
  std::array<long, 16> count{};
  for (std::uint8_t p : page) ++count[p & 15];
  count[0] = 0;
  const int fill = static_cast<int>(std::max_element(count.begin(), count.end()) - count.begin());
  const double w = box.Empty() ? 1 : box.X1 - box.X0 + 1;
  const double h = box.Empty() ? 1 : (box.Y1 - box.Y0 + 1) * PixelAspect;
  const double side = std::max(w, h) / Fill;
  char head[400];
  std::snprintf(head, sizeof head,
                "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"256\" height=\"256\" "
                "viewBox=\"0 0 %.3f %.3f\">\n"
                "<g transform=\"translate(%.3f %.3f) scale(1 %.6f) translate(%d %d)\">\n",
                side, side, (side - w) / 2, (side - h) / 2, PixelAspect, -box.X0, -box.Y0);
  std::string svg = head;
  // The outline of the pixels `wanted` accepts, as closed paths along the pixels' edges: one
  // shape per region, so no renderer shows seams between rows.
  auto path = [&](auto wanted, const platform::Rgb& colour) {
    svg += "<path fill=\"" + Hex(colour) + "\" d=\"" + TracedOutline(page, box, wanted) + "\"/>\n";
  };
  // The whole silhouette first, so no seam shows between the fill and its outline.
  path([](std::uint8_t p) { return p != 0; }, palette[fill]);
  for (int colour = 1; colour < 16; ++colour) {
    if (colour == fill || count[colour] == 0) continue;
    path([colour](std::uint8_t p) { return p == colour; }, palette[colour]);
  }
  return svg + "</g>\n</svg>\n";
}

}  // namespace tools
