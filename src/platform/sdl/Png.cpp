// PNG output and input of graphics pages, through libpng's simplified API (no longjmp here).
#include "platform/sdl/Png.h"

#include <png.h>

#include <cstdio>
#include <cstring>

namespace platform::sdl {

std::optional<std::vector<std::uint8_t>> EncodePng(const std::uint8_t* pixels,
                                                   const Palette& palette, std::string& error) {
  std::vector<std::uint8_t> rgb(static_cast<std::size_t>(ScreenWidth) * ScreenHeight * 3);
  for (std::size_t i = 0; i < rgb.size() / 3; ++i) {
    const Rgb c = palette[pixels[i] & 15];
    rgb[3 * i] = c.R;
    rgb[3 * i + 1] = c.G;
    rgb[3 * i + 2] = c.B;
  }
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  image.width = ScreenWidth;
  image.height = ScreenHeight;
  image.format = PNG_FORMAT_RGB;
  std::vector<std::uint8_t> png(PNG_IMAGE_PNG_SIZE_MAX(image));
  png_alloc_size_t size = png.size();
  const int ok =
      png_image_write_to_memory(&image, png.data(), &size, 0, rgb.data(), ScreenWidth * 3, nullptr);
  if (ok == 0) error = image.message;
  png_image_free(&image);
  if (ok == 0) return std::nullopt;
  png.resize(size);
  return png;
}

bool WritePng(const std::string& path, const std::uint8_t* pixels,
              const platform::Palette& palette) {
  if (pixels == nullptr) return false;
  std::string error;
  const std::optional<std::vector<std::uint8_t>> png = EncodePng(pixels, palette, error);
  if (!png) return false;
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return false;
  const bool written = std::fwrite(png->data(), 1, png->size(), file) == png->size();
  return std::fclose(file) == 0 && written;
}

std::optional<RgbImage> ReadPng(const std::string& path) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (png_image_begin_read_from_file(&image, path.c_str()) == 0) {
    png_image_free(&image);
    return std::nullopt;
  }
  // A page is tiny; refuse absurd sizes rather than allocate them.
  constexpr png_uint_32 MaxSide = 16384;
  if (image.width > MaxSide || image.height > MaxSide) {
    png_image_free(&image);
    return std::nullopt;
  }
  image.format = PNG_FORMAT_RGB;
  RgbImage result;
  result.Width = static_cast<int>(image.width);
  result.Height = static_cast<int>(image.height);
  result.Pixels.resize(PNG_IMAGE_SIZE(image));
  if (png_image_finish_read(&image, nullptr, result.Pixels.data(), 0, nullptr) == 0) {
    png_image_free(&image);
    return std::nullopt;
  }
  return result;
}

std::optional<graphics::Page> ToColourNumbers(const RgbImage& image,
                                              const platform::Palette& palette) {
  if (image.Width != graphics::Width || image.Height != graphics::Height ||
      image.Pixels.size() != static_cast<std::size_t>(graphics::Width) * graphics::Height * 3) {
    return std::nullopt;
  }
  graphics::Page page{};
  for (int i = 0; i < graphics::Width * graphics::Height; ++i) {
    const Rgb c{image.Pixels[3 * i], image.Pixels[3 * i + 1], image.Pixels[3 * i + 2]};
    int n = 0;
    while (n < 16 && !(palette[n] == c)) ++n;
    if (n == 16) return std::nullopt;
    page[i] = static_cast<std::uint8_t>(n);
  }
  return page;
}

}  // namespace platform::sdl
