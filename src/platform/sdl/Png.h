// PNG files of graphics pages: a page written through its palette as exact 8-bit RGB, and PNG
// files read back as RGB or, through a palette, as colour numbers (for golden-image tests).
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

// A Width x Height page of colour numbers as seen through the palette, encoded in memory, so that
// writing it gives the system's own reason for a failure (a full disk) instead of libpng's "write
// error"; nullopt with libpng's message in `error` when it cannot be encoded.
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
