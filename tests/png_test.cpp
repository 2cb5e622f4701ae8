// PNG files of graphics pages: exact colours out and back, and failures reported, not crashed on.
#include "platform/sdl/Png.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "platform/graphics/Device.h"

namespace {

using platform::graphics::Device;
using platform::graphics::Height;
using platform::graphics::Width;

class PngTest : public ::testing::Test {
 protected:
  std::filesystem::path dir = std::filesystem::temp_directory_path() /
                              ("paramoro_png_" + std::to_string(::getpid()) + "_" +
                               ::testing::UnitTest::GetInstance()->current_test_info()->name());
  void SetUp() override { std::filesystem::create_directories(dir); }
  void TearDown() override { std::filesystem::remove_all(dir); }
  std::string File(const char* name) { return (dir / name).string(); }
};

TEST_F(PngTest, PageRoundTripsThroughItsPalette) {
  auto gfx = std::make_unique<Device>();
  for (int c = 0; c < 16; ++c) {
    gfx->SetColor(c);
    gfx->Line(c * 40, 0, c * 40 + 39, 349);
  }
  gfx->SetBkColor(1);  // pixel 0 now shows as blue
  const auto palette = gfx->ShownPalette();
  ASSERT_TRUE(platform::sdl::WritePng(File("page.png"), gfx->PageData(0).data(), palette));

  const auto image = platform::sdl::ReadPng(File("page.png"));
  ASSERT_TRUE(image.has_value());
  ASSERT_EQ(image->Width, Width);
  ASSERT_EQ(image->Height, Height);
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
  const auto numbers = platform::sdl::ToColourNumbers(*ega, platform::graphics::EgaPalette);
  ASSERT_TRUE(numbers.has_value());
  EXPECT_EQ(*numbers, gfx->PageData(0));
}

TEST_F(PngTest, FailuresAreReported) {
  Device gfx;
  EXPECT_FALSE(platform::sdl::WritePng(File("no/such/dir/x.png"), gfx.PageData(0).data(),
                                       platform::graphics::EgaPalette));
  EXPECT_FALSE(platform::sdl::WritePng(File("x.png"), nullptr, platform::graphics::EgaPalette));
  EXPECT_FALSE(platform::sdl::ReadPng(File("missing.png")).has_value());

  std::ofstream(File("text.png")) << "not a picture at all";
  EXPECT_FALSE(platform::sdl::ReadPng(File("text.png")).has_value());

  // A real PNG cut short.
  ASSERT_TRUE(platform::sdl::WritePng(File("whole.png"), gfx.PageData(0).data(),
                                      platform::graphics::EgaPalette));
  std::filesystem::copy_file(File("whole.png"), File("cut.png"));
  std::filesystem::resize_file(File("cut.png"), std::filesystem::file_size(File("whole.png")) / 2);
  EXPECT_FALSE(platform::sdl::ReadPng(File("cut.png")).has_value());

  platform::sdl::RgbImage odd{2, 1, {1, 2, 3, 4, 5, 6}};
  EXPECT_FALSE(platform::sdl::ToColourNumbers(odd, platform::graphics::EgaPalette));
  platform::sdl::RgbImage offPalette{Width, Height,
                                     std::vector<std::uint8_t>(std::size_t{Width} * Height * 3)};
  offPalette.Pixels[7] = 0x12;
  EXPECT_FALSE(platform::sdl::ToColourNumbers(offPalette, platform::graphics::EgaPalette));
  offPalette.Pixels[7] = 0;
  EXPECT_TRUE(platform::sdl::ToColourNumbers(offPalette, platform::graphics::EgaPalette));
}

}  // namespace
