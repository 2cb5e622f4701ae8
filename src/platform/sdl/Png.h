// PNG files of graphics pages: a page written through its palette as exact 8-bit RGB, with the
// shape of its pixels, and PNG files read back as RGB or, through a palette, as colour numbers
// (for golden-image tests).
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/Backend.h"
#include "platform/graphics/Device.h"

namespace platform::sdl {

struct RgbImage {
  int Width = 0;
  int Height = 0;
  std::vector<std::uint8_t> Pixels;  // R, G, B per pixel, rows from the top
};

// Pixels per metre across and down, the PNG's pHYs: the pixels' shape, for a viewer or a program
// that honours it, and the printed size.
struct PixelDensity {
  std::uint32_t X = 0, Y = 0;
  bool operator==(const PixelDensity&) const = default;
};
// A page's own pixels at the 4:3 the monitor showed: 640 x 350 over 13 1/3 x 10 cm, so each pixel
// is 35:48, taller than wide.
constexpr PixelDensity PageDensity{4800, 3500};

// An image encoded in memory with its density, so that writing it gives the system's own reason
// for a failure (a full disk) instead of libpng's "write error"; nullopt with libpng's message in
// `error` when it cannot be encoded.
std::optional<std::vector<std::uint8_t>> EncodePng(const RgbImage& image, PixelDensity density,
                                                   std::string& error);
// A Width x Height page of colour numbers as seen through the palette, at PageDensity.
std::optional<std::vector<std::uint8_t>> EncodePng(const std::uint8_t* pixels,
                                                   const platform::Palette& palette,
                                                   std::string& error);
// Writes such a page to a file. False on failure.
bool WritePng(const std::string& path, const std::uint8_t* pixels,
              const platform::Palette& palette);

// Any PNG, converted to 8-bit RGB; nullopt when the file is missing or not a readable PNG.
std::optional<RgbImage> ReadPng(const std::string& path);

// A page-sized image as colour numbers: each pixel the lowest number whose palette colour it is.
// nullopt when the size differs or a pixel is no palette colour.
std::optional<graphics::Page> ToColourNumbers(const RgbImage& image,
                                              const platform::Palette& palette);

}  // namespace platform::sdl
