// libcups, cairo and FFmpeg are opened only when a print queue, a sheet drawn to a file or a video
// needs them. Run with a folder first on LD_LIBRARY_PATH whose libcups.so.2, libcairo.so.2 and
// libavformat.so.N are empty files (this program links none of them), so that each one's loading
// fails: the queue, the sheet and the video say so, naming the library.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "GameHarness.h"
#include "platform/PrinterPort.h"
#include "platform/printer/PageRender.h"
#include "platform/printer/Ports.h"
#include "platform/video/VideoFile.h"

namespace {

using namespace platform::printer;
using platform::PrinterBits::Selected;

int Lines(const std::string& text) {
  return static_cast<int>(std::count(text.begin(), text.end(), '\n'));
}

TEST(LibraryMissing, AQueueIsNotSelectedAndSaysWhichLibraryIsMissing) {
  QueuePort port("Office_Epson");
  testing::internal::CaptureStderr();
  EXPECT_EQ(port.Status() & Selected, 0);
  std::string said = testing::internal::GetCapturedStderr();
  EXPECT_EQ(Lines(said), 1) << said;
  for (const char* part : {"queue Office_Epson", "libcups.so.2", "file too short", "not selected"})
    EXPECT_NE(said.find(part), std::string::npos) << part << " in: " << said;

  // A page sent anyway is lost, in one line that says why.
  testing::internal::CaptureStderr();
  EXPECT_EQ(port.Write('\f') & Selected, 0);
  said = testing::internal::GetCapturedStderr();
  EXPECT_EQ(Lines(said), 1) << said;
  for (const char* part : {"print job to queue Office_Epson", "libcups.so.2", "the page is lost"})
    EXPECT_NE(said.find(part), std::string::npos) << part << " in: " << said;

  // An answer cannot be read without the library either; the reason is the library's.
  std::string problem;
  const ByteSource nothing = [](std::uint8_t*, std::size_t) -> std::ptrdiff_t { return 0; };
  EXPECT_FALSE(ReadQueueAnswer(nothing, problem));
  EXPECT_NE(problem.find("libcups.so.2"), std::string::npos) << problem;
}

TEST(LibraryMissing, ASheetIsNotDrawnAndSaysWhichLibraryIsMissing) {
  test::TempDir dir;
  for (ImageFormat format : {ImageFormat::Png, ImageFormat::Pdf}) {
    const std::filesystem::path path =
        dir.Path() / (format == ImageFormat::Png ? "s.png" : "s.pdf");
    SheetWriter sheets(path.string(), format);
    const std::optional<std::string> error = sheets.Add(platform::escp::PrintedPage{});
    ASSERT_TRUE(error) << path;
    for (const char* part : {"cannot draw", "libcairo.so.2", "file too short"})
      EXPECT_NE(error->find(part), std::string::npos) << part << " in: " << *error;
    EXPECT_FALSE(sheets.Close()) << path;
    EXPECT_FALSE(std::filesystem::exists(path)) << path;
  }
}

TEST(LibraryMissing, AVideoIsNotMadeAndSaysFfmpegCannotBeLoaded) {
  test::TempDir dir;
  std::string error;
  EXPECT_FALSE(platform::video::VideoFile::Create(dir.Path() / "v.webm", 0, error));
  for (const char* part : {"cannot load FFmpeg", "libavformat.so.", "file too short"})
    EXPECT_NE(error.find(part), std::string::npos) << part << " in: " << error;
  EXPECT_FALSE(std::filesystem::exists(dir.Path() / "v.webm"));
}

}  // namespace
