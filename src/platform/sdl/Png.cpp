// PNG output and input of graphics pages, through libpng's simplified API (no longjmp here), and
// the density chunk that API leaves out.
#include "platform/sdl/Png.h"

#include <png.h>
#include <zlib.h>

#include <cstdio>
#include <cstring>

namespace platform::sdl {

namespace {

// Big-endian, as PNG's fields are.
void PutU32(std::uint8_t* at, std::uint32_t v) {
  // The highest byte goes first: 4800, which is 0x12C0, is stored as 00 00 12 C0.
  at[0] = static_cast<std::uint8_t>(v >> 24);
  at[1] = static_cast<std::uint8_t>(v >> 16);
  at[2] = static_cast<std::uint8_t>(v >> 8);
  at[3] = static_cast<std::uint8_t>(v);
}

// libpng's simplified writer has no pHYs of its own: the chunk goes in right after IHDR (which
// comes first, after the 8-byte signature, 25 bytes long), where it is always allowed.
void AddDensity(std::vector<std::uint8_t>& png, PixelDensity density) {
  // IHDR's 25 bytes are length 4, type 4, data 13 and CRC 4, so the chunk goes in at offset 33.
  constexpr std::size_t AfterHeader = 8 + 25;
  std::uint8_t chunk[4 + 4 + 9 + 4];
  // The length field counts the data alone: two 4-byte densities and the unit byte.
  PutU32(chunk, 9);
  std::memcpy(chunk + 4, "pHYs", 4);
  PutU32(chunk + 8, density.X);
  PutU32(chunk + 12, density.Y);
  chunk[16] = 1;  // per metre
  // The CRC covers type and data, 13 bytes from offset 4, but not the length, so it must come
  // after those fields are filled.
  PutU32(chunk + 17, static_cast<std::uint32_t>(crc32(crc32(0, nullptr, 0), chunk + 4, 4 + 9)));
  png.insert(png.begin() + AfterHeader, std::begin(chunk), std::end(chunk));
}

}  // namespace

// Needs Width * Height * 3 bytes in Pixels, since libpng is handed a bare pointer and cannot
// check.
std::optional<std::vector<std::uint8_t>> EncodePng(const RgbImage& rgb, PixelDensity density,
                                                   std::string& error) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(rgb.Width);
  image.height = static_cast<png_uint_32>(rgb.Height);
  image.format = PNG_FORMAT_RGB;
  // The macro gives an upper bound for the encoded size, so a single write is enough; size goes in
  // as the capacity and comes out as the bytes used.
  std::vector<std::uint8_t> png(PNG_IMAGE_PNG_SIZE_MAX(image));
  png_alloc_size_t size = png.size();
  const int ok = png_image_write_to_memory(&image, png.data(), &size, 0, rgb.Pixels.data(),
                                           rgb.Width * 3, nullptr);
  if (ok == 0) error = image.message;
  png_image_free(&image);
  if (ok == 0) return std::nullopt;
  // The unused tail is cut before the density chunk is inserted, so the result ends with the PNG's
  // own last byte.
  png.resize(size);
  AddDensity(png, density);
  return png;
}

std::optional<std::vector<std::uint8_t>> EncodePng(const std::uint8_t* pixels,
                                                   const Palette& palette, std::string& error) {
  RgbImage rgb{ScreenWidth, ScreenHeight,
               std::vector<std::uint8_t>(static_cast<std::size_t>(ScreenWidth) * ScreenHeight * 3)};
  for (std::size_t i = 0; i < rgb.Pixels.size() / 3; ++i) {
    // Only the low four bits choose the colour, so 0x1F reads entry 15.
    const Rgb c = palette[pixels[i] & 15];
    rgb.Pixels[3 * i] = c.R;
    rgb.Pixels[3 * i + 1] = c.G;
    rgb.Pixels[3 * i + 2] = c.B;
  }
  return EncodePng(rgb, PageDensity, error);
}

bool WritePng(const std::string& path, const std::uint8_t* pixels,
              const platform::Palette& palette) {
  if (pixels == nullptr) return false;
  std::string error;
  // Encoding comes before opening, so a page that cannot be encoded leaves an existing file
  // untouched.
  const std::optional<std::vector<std::uint8_t>> png = EncodePng(pixels, palette, error);
  if (!png) return false;
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return false;
  const bool written = std::fwrite(png->data(), 1, png->size(), file) == png->size();
  // fclose comes first in the test so that the file is closed even after a short write; it also
  // flushes, so a full disk may show up only here.
  return std::fclose(file) == 0 && written;
}

std::optional<RgbImage> ReadPng(const std::string& path) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  // This first step reads only the header, which gives the size to check before pixels are
  // allocated.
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
  // Set after the header is read, which fills in the file's own format, and before PNG_IMAGE_SIZE,
  // which depends on it.
  image.format = PNG_FORMAT_RGB;
  RgbImage result;
  result.Width = static_cast<int>(image.width);
  result.Height = static_cast<int>(image.height);
  result.Pixels.resize(PNG_IMAGE_SIZE(image));
  // A row stride of 0 means tightly packed rows. This call releases libpng's state itself, so the
  // success path needs no png_image_free.
  if (png_image_finish_read(&image, nullptr, result.Pixels.data(), 0, nullptr) == 0) {
    png_image_free(&image);
    return std::nullopt;
  }
  return result;
}

std::optional<graphics::Page> ToColourNumbers(const RgbImage& image,
                                              const platform::Palette& palette) {
  // The byte count is checked as well as the sides, because the loop indexes Pixels by the page's
  // size.
  if (image.Width != graphics::Width || image.Height != graphics::Height ||
      image.Pixels.size() != static_cast<std::size_t>(graphics::Width) * graphics::Height * 3) {
    return std::nullopt;
  }
  graphics::Page page{};
  for (int i = 0; i < graphics::Width * graphics::Height; ++i) {
    const Rgb c{image.Pixels[3 * i], image.Pixels[3 * i + 1], image.Pixels[3 * i + 2]};
    // The search stops at the first match: if entries 3 and 7 share a colour, a pixel drawn as 7
    // comes back as 3. Reaching 16 means no entry matched.
    int n = 0;
    while (n < 16 && !(palette[n] == c)) ++n;
    if (n == 16) return std::nullopt;
    page[i] = static_cast<std::uint8_t>(n);
  }
  return page;
}

}  // namespace platform::sdl
