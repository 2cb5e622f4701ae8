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

// Writes a Width x Height page of colour numbers as seen through the palette. False on failure.
bool WritePng(const std::string& path, const std::uint8_t* pixels,
              const platform::Palette& palette);

// Any PNG, converted to 8-bit RGB; nullopt when the file is missing or not a readable PNG.
std::optional<RgbImage> ReadPng(const std::string& path);

// A page-sized image as colour numbers: each pixel the lowest number whose palette colour it is.
// nullopt when the size differs or a pixel is no palette colour.
std::optional<graphics::Page> ToColourNumbers(const RgbImage& image,
                                              const platform::Palette& palette);

}  // namespace platform::sdl
