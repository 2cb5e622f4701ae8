// PNG files of graphics pages: exact colours out and back, the pixels' shape recorded, failures
// reported, not crashed on; and the screenshot as seen, 4:3 and sharp.
#include "platform/sdl/Png.h"

#include <gtest/gtest.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "platform/graphics/Device.h"
#include "platform/sdl/Screenshot.h"

namespace {

using platform::graphics::Device;
using platform::graphics::Height;
using platform::graphics::Width;

// Gives each test a folder of its own, named by process id and test name, so that tests running
// side by side do not touch each other's files.
class PngTest : public ::testing::Test {
 protected:
  std::filesystem::path dir = std::filesystem::temp_directory_path() /
                              ("paramoro_png_" + std::to_string(::getpid()) + "_" +
                               ::testing::UnitTest::GetInstance()->current_test_info()->name());
  void SetUp() override { std::filesystem::create_directories(dir); }
  // Runs after a failed ASSERT too, so the folder does not stay behind.
  void TearDown() override { std::filesystem::remove_all(dir); }
  // Only builds the path; nothing is created, which lets tests name files that must not exist.
  std::string File(const char* name) { return (dir / name).string(); }
};

TEST_F(PngTest, PageRoundTripsThroughItsPalette) {
  auto gfx = std::make_unique<Device>();
  // Sixteen slanting lines, each in its own strip of 40 columns, put every colour number on the
  // page; colour 15 runs from x 600 to 639.
  for (int c = 0; c < 16; ++c) {
    gfx->SetColor(c);
    gfx->Line(c * 40, 0, c * 40 + 39, 349);
  }
  gfx->SetBkColor(1);  // pixel 0 now shows as blue
  // Taken after the background change, so that entry 0 already holds the blue.
  const auto palette = gfx->ShownPalette();
  ASSERT_TRUE(platform::sdl::WritePng(File("page.png"), gfx->PageData(0).data(), palette));

  const auto image = platform::sdl::ReadPng(File("page.png"));
  ASSERT_TRUE(image.has_value());
  ASSERT_EQ(image->Width, Width);
  ASSERT_EQ(image->Height, Height);
  // Three bytes a pixel; the loop below indexes on the strength of this check.
  ASSERT_EQ(image->Pixels.size(), std::size_t{Width} * Height * 3);
  for (int i = 0; i < Width * Height; ++i) {
    const auto expected = palette[gfx->PageData(0)[i]];
    ASSERT_EQ(
        (platform::Rgb{image->Pixels[3 * i], image->Pixels[3 * i + 1], image->Pixels[3 * i + 2]}),
        expected)
        << "pixel " << i;
  }

  // Through the plain EGA palette the colour numbers come back exactly.
  ASSERT_TRUE(platform::sdl::WritePng(File("ega.png"), gfx->PageData(0).data(),
                                      platform::graphics::EgaPalette));
  const auto ega = platform::sdl::ReadPng(File("ega.png"));
  ASSERT_TRUE(ega.has_value());
  // This needs a palette whose colours all differ. In page.png numbers 0 and 1 are both blue, so
  // they could not be told apart.
  const auto numbers = platform::sdl::ToColourNumbers(*ega, platform::graphics::EgaPalette);
  ASSERT_TRUE(numbers.has_value());
  EXPECT_EQ(*numbers, gfx->PageData(0));
}

TEST_F(PngTest, FailuresAreReported) {
  Device gfx;
  // The parent folders do not exist, and WritePng must report that.
  EXPECT_FALSE(platform::sdl::WritePng(File("no/such/dir/x.png"), gfx.PageData(0).data(),
                                       platform::graphics::EgaPalette));
  EXPECT_FALSE(platform::sdl::WritePng(File("x.png"), nullptr, platform::graphics::EgaPalette));
  EXPECT_FALSE(platform::sdl::ReadPng(File("missing.png")).has_value());

  // The temporary stream closes at the end of this statement, so the text is on disk before
  // ReadPng opens the file.
  std::ofstream(File("text.png")) << "not a picture at all";
  EXPECT_FALSE(platform::sdl::ReadPng(File("text.png")).has_value());

  // A real PNG cut short.
  ASSERT_TRUE(platform::sdl::WritePng(File("whole.png"), gfx.PageData(0).data(),
                                      platform::graphics::EgaPalette));
  std::filesystem::copy_file(File("whole.png"), File("cut.png"));
  // Half of the file keeps a valid signature and header but ends before the picture does, so the
  // failure comes in the middle of reading.
  std::filesystem::resize_file(File("cut.png"), std::filesystem::file_size(File("whole.png")) / 2);
  EXPECT_FALSE(platform::sdl::ReadPng(File("cut.png")).has_value());

  // Two pixels with the right number of bytes: consistent in itself, but not the size of a page.
  platform::sdl::RgbImage odd{2, 1, {1, 2, 3, 4, 5, 6}};
  EXPECT_FALSE(platform::sdl::ToColourNumbers(odd, platform::graphics::EgaPalette));
  platform::sdl::RgbImage offPalette{Width, Height,
                                     std::vector<std::uint8_t>(std::size_t{Width} * Height * 3)};
  // Byte 7 is the green of the third pixel (2 * 3 + 1). It turns black into 0, 0x12, 0, which no
  // palette entry matches.
  offPalette.Pixels[7] = 0x12;
  EXPECT_FALSE(platform::sdl::ToColourNumbers(offPalette, platform::graphics::EgaPalette));
  // Restoring the byte makes the same picture pass, which proves that this one colour was the
  // reason for the refusal.
  offPalette.Pixels[7] = 0;
  EXPECT_TRUE(platform::sdl::ToColourNumbers(offPalette, platform::graphics::EgaPalette));
}

// One chunk of a PNG: Data is the payload without length, type or checksum, and CrcRight tells
// whether the stored checksum matches the computed one.
struct Chunk {
  std::string Type;
  std::vector<std::uint8_t> Data;
  bool CrcRight = false;
};

// PNG stores numbers with the highest byte first: 00 00 02 80 is 640. Each byte is widened before
// its shift, since a byte of 0x80 or more moved up 24 bits would not fit a signed int.
std::uint32_t Be32(const std::uint8_t* at) {
  return std::uint32_t{at[0]} << 24 | std::uint32_t{at[1]} << 16 | std::uint32_t{at[2]} << 8 |
         at[3];
}

// A PNG's chunks in order; empty when the bytes are no PNG.
std::vector<Chunk> Chunks(const std::vector<std::uint8_t>& png) {
  static const std::uint8_t Signature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  std::vector<Chunk> chunks;
  // The size is tested first so that memcmp does not read past a short buffer.
  if (png.size() < 8 || std::memcmp(png.data(), Signature, 8) != 0) return chunks;
  // A chunk takes 12 bytes besides its data: 4 of length, 4 of type and 4 of checksum. The walk
  // starts after the 8 signature bytes.
  for (std::size_t at = 8; at + 12 <= png.size();) {
    const std::uint32_t length = Be32(&png[at]);
    // A length that runs past the end discards the whole list, so a damaged file fails the count
    // check in the test.
    if (at + 12 + length > png.size()) return {};
    Chunk c{std::string(png.begin() + at + 4, png.begin() + at + 8),
            std::vector<std::uint8_t>(png.begin() + at + 8, png.begin() + at + 8 + length)};
    // The checksum covers the type and the data but not the length field, hence the start at + 4
    // and the 4 + length bytes.
    c.CrcRight = crc32(0, &png[at + 4], 4 + length) == Be32(&png[at + 8 + length]);
    chunks.push_back(std::move(c));
    at += 12 + length;
  }
  return chunks;
}

TEST(PngDensity, RecordsThePixelsShapeBeforeThePicture) {
  // The exact page's pixels: 640 x 350 shown at 4:3 are 350 * 4 / (640 * 3) = 35 / 48 as wide as
  // tall. The picture as seen has square ones. Both print as 13 1/3 x 10 cm.
  const std::vector<std::uint8_t> page(std::size_t{Width} * Height, 1);
  std::string error;
  const auto exact = platform::sdl::EncodePng(page.data(), platform::graphics::EgaPalette, error);
  const auto seen = platform::sdl::EncodePng(
      platform::sdl::SeenPicture(page.data(), platform::graphics::EgaPalette,
                                 platform::sdl::SeenWidth, platform::sdl::SeenHeight),
      platform::sdl::SeenDensity, error);
  // Both results are dereferenced below, so the test must stop here if either is missing.
  ASSERT_TRUE(exact && seen) << error;
  struct Case {
    // A reference, not a copy: the encoded bytes stay in exact and seen, which outlive the loop.
    const std::vector<std::uint8_t>& Png;
    int W, H;
    double PixelAspect;  // width over height
  };
  for (const Case& c : {Case{*exact, 640, 350, 35.0 / 48}, Case{*seen, 1400, 1050, 1.0}}) {
    SCOPED_TRACE(c.W);
    const std::vector<Chunk> chunks = Chunks(c.Png);
    // IHDR, pHYs, IDAT and IEND make four; this also guards the use of front().
    ASSERT_GE(chunks.size(), 4u);
    EXPECT_EQ(chunks.front().Type, "IHDR");
    // IHDR's data opens with the width, followed by the height four bytes on.
    EXPECT_EQ(Be32(chunks.front().Data.data()), static_cast<std::uint32_t>(c.W));
    EXPECT_EQ(Be32(chunks.front().Data.data() + 4), static_cast<std::uint32_t>(c.H));
    auto phys =
        std::find_if(chunks.begin(), chunks.end(), [](auto& k) { return k.Type == "pHYs"; });
    auto idat =
        std::find_if(chunks.begin(), chunks.end(), [](auto& k) { return k.Type == "IDAT"; });
    ASSERT_NE(phys, chunks.end());
    // The PNG standard wants pHYs ahead of the first IDAT.
    EXPECT_LT(phys, idat);
    EXPECT_TRUE(phys->CrcRight);
    // Four bytes for pixels per unit across, four for those down, one for the unit.
    ASSERT_EQ(phys->Data.size(), 9u);
    const double perMetreX = Be32(phys->Data.data()), perMetreY = Be32(phys->Data.data() + 4);
    EXPECT_EQ(phys->Data[8], 1);  // per metre
    // Density is the inverse of pixel size, so height's density goes on top. For the exact page,
    // 350 rows in 0.1 m are 3500 per metre and 640 columns in 0.1333 m are 4800; 3500 / 4800 = 35
    // / 48.
    EXPECT_DOUBLE_EQ(perMetreY / perMetreX, c.PixelAspect);
    EXPECT_DOUBLE_EQ((c.W / perMetreX) / (c.H / perMetreY), 4.0 / 3);
    EXPECT_NEAR(c.H / perMetreY, 0.1, 1e-12);
    for (const Chunk& k : chunks) EXPECT_TRUE(k.CrcRight) << k.Type;
  }
  // libpng itself reads them back whole.
  std::ofstream("seen_density.png", std::ios::binary)
      .write(reinterpret_cast<const char*>(seen->data()),
             static_cast<std::streamsize>(seen->size()));
  const auto read = platform::sdl::ReadPng("seen_density.png");
  // Removed before the assertion, so that a failed read leaves no file in the working directory.
  std::filesystem::remove("seen_density.png");
  ASSERT_TRUE(read.has_value());
  EXPECT_EQ(read->Width, 1400);
}

TEST(SeenPicture, IsFourThreeWithWholeRowsAndSharpColumns) {
  // Every page row its own colour, and every column of a second page: the picture as seen makes
  // each page row three whole rows, none blended; across, 640 into 1400 cannot be whole, and as in
  // the window each page column keeps a column of its own colour or two, the seams between them no
  // wider.
  const auto& palette = platform::graphics::EgaPalette;
  std::vector<std::uint8_t> rows(std::size_t{Width} * Height), columns(rows.size());
  for (int y = 0; y < Height; ++y) {
    for (int x = 0; x < Width; ++x) {
      // Neighbouring rows always differ in colour, so any blending between them would show.
      rows[y * Width + x] = static_cast<std::uint8_t>(y % 16);
      columns[y * Width + x] = static_cast<std::uint8_t>(x % 2 == 0 ? 1 : 14);
    }
  }
  const int w = platform::sdl::SeenWidth, h = platform::sdl::SeenHeight;
  EXPECT_EQ(w * 3, h * 4);
  EXPECT_EQ(h, 3 * Height);
  const platform::sdl::RgbImage byRows = platform::sdl::SeenPicture(rows.data(), palette, w, h);
  ASSERT_EQ(byRows.Pixels.size(), std::size_t(w) * h * 3);
  for (int y = 0; y < h; ++y) {
    // Picture rows 45 to 47 come from page row 15 and show colour 15; row 48 comes from page row
    // 16 and shows colour 0 again.
    const platform::Rgb want = palette[(y / 3) % 16];
    for (int x = 0; x < w; ++x) {
      const std::uint8_t* p = &byRows.Pixels[(std::size_t(y) * w + x) * 3];
      ASSERT_EQ((platform::Rgb{p[0], p[1], p[2]}), want) << x << "," << y;
    }
  }
  const platform::sdl::RgbImage byColumns =
      platform::sdl::SeenPicture(columns.data(), palette, w, h);
  const platform::Rgb blue = palette[1], yellow = palette[14];
  int runs = 0, blendedInARow = 0, mostBlendedInARow = 0;
  // Neither blue nor yellow, so that the first pure pixel counts as the start of a run.
  platform::Rgb last{1, 2, 3};
  for (int x = 0; x < w; ++x) {
    // Only the top row is read, since all rows of this page are alike.
    const std::uint8_t* p = &byColumns.Pixels[std::size_t(x) * 3];
    const platform::Rgb c{p[0], p[1], p[2]};
    const bool pure = c == blue || c == yellow;
    // A run begins at a pure pixel whose left neighbour has another colour, be it the other pure
    // one or a blend.
    if (pure && !(c == last)) ++runs;
    blendedInARow = pure ? 0 : blendedInARow + 1;
    mostBlendedInARow = std::max(mostBlendedInARow, blendedInARow);
    last = c;
  }
  // Each page column is about 2.19 pixels wide (1400 / 640). One that lost its pure colour to
  // blending would leave the count short of 640.
  EXPECT_EQ(runs, Width);
  EXPECT_LE(mostBlendedInARow, 2);
}

}  // namespace
