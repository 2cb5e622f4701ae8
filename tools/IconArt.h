// The program's icon from the game's heart figure: the heart drawn by the graphics library, then
// shown at the PC monitor's pixel shape and scaled to icon sizes with exact area coverage.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/graphics/Device.h"

namespace tools {

struct RgbaImage {
  int Width = 0;
  int Height = 0;
  std::vector<std::uint8_t> Pixels;  // R, G, B, A per pixel (not premultiplied), rows from the top
};

// On screen a 640 x 350 pixel is this many times as tall as it is wide (4:3 monitor).
constexpr double PixelAspect = (640.0 * 3.0) / (350.0 * 4.0);
// The part of the icon's side the heart's taller side fills.
constexpr double Fill = 0.92;

// The lobe radius the heart is drawn with for an icon of `side` pixels: about 2.5 drawn pixels to
// an icon pixel, so the white outline stays a faint rim at every size; no larger than the page.
int HeartSizeFor(int side);

// Draws the icon's heart (red, as in the match display's corners) alone on a cleared page of the
// current machine, notch at the page's centre; returns the page.
const platform::graphics::Page& DrawIconHeart(int size);

// The page's non-black pixels, through the palette, fitted into a side x side square and
// centred; black is transparent. Each icon pixel takes the share of every page pixel it covers.
RgbaImage FitToSquare(const platform::graphics::Page& page, const platform::Palette& palette,
                      int side);

// A scalable picture of the same page: the silhouette in its fill colour with the outline's pixel
// runs on top, rows stretched to the pixel shape. The fill colour is the most common one.
std::string PageSvg(const platform::graphics::Page& page, const platform::Palette& palette);

}  // namespace tools
