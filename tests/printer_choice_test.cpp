// The search for a printer when PARAMORO_PRINTER is unset: a device found is used silently, and
// with none the player who asks for a printout is told once how to choose a printer, the game
// going on exactly as with a printer that is off line.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "GameHarness.h"
#include "platform/PrinterPort.h"
#include "platform/printer/Printer.h"

namespace {

using platform::NoPrinterStatus;
using platform::PrinterBits::Selected;

int Lines(const std::string& text) {
  return static_cast<int>(std::count(text.begin(), text.end(), '\n'));
}

TEST(FirstDevice, NoneFoundSaysOnceWhereItLookedAndHowToChoose) {
  test::TempDir dir;
  const std::string usb = (dir.Path() / "usb-lp0").string();
  const std::string lp = (dir.Path() / "lp0").string();
  struct Case {
    std::vector<std::string> Paths;
    bool Found;
  };
  for (const Case& c : {Case{{usb, lp}, false}, Case{{usb, "/dev/null"}, true}}) {
    SCOPED_TRACE(c.Paths.back());
    testing::internal::CaptureStderr();
    auto port = platform::printer::FirstDeviceOf(c.Paths);
    const std::string atStart = testing::internal::GetCapturedStderr();
    EXPECT_EQ(atStart, "") << "looking is no news";
    testing::internal::CaptureStderr();
    const std::uint8_t first = port->Status();
    const std::uint8_t again = port->Status();
    const std::uint8_t written = port->Write(0x1B);
    const std::string said = testing::internal::GetCapturedStderr();
    if (c.Found) {
      EXPECT_NE(first & Selected, 0);
      EXPECT_EQ(said, "");
      continue;
    }
    // What the game sees is the absent printer's answer, bit for bit.
    EXPECT_EQ(first, NoPrinterStatus);
    EXPECT_EQ(again, NoPrinterStatus);
    EXPECT_EQ(written, NoPrinterStatus);
    EXPECT_EQ(Lines(said), 1) << said;
    EXPECT_EQ(said.rfind("paramoro: ", 0), 0u) << said;
    for (const std::string& part : {usb + " or " + lp, std::string("PARAMORO_PRINTER")}) {
      EXPECT_NE(said.find(part), std::string::npos) << said;
    }
  }
}

// A whole game answered "Y": the same frames as with no printer attached, and the one line.
TEST(FirstDevice, AGameAskingToPrintShowsWhatItShowsWithoutAPrinter) {
  test::TempDir dir;
  auto found = platform::printer::FirstDeviceOf({(dir.Path() / "lp0").string()});
  platform::NoPrinter absent;
  std::vector<std::vector<std::uint8_t>> shown[2];
  std::string said[2];
  platform::PrinterPort* ports[2] = {found.get(), &absent};
  for (int i = 0; i < 2; ++i) {
    test::GameRun run(*ports[i]);
    run.sim.KeepFrames(true);
    test::PlayToTheQuestion(run);
    run.sim.Type("y\r");
    testing::internal::CaptureStderr();
    EXPECT_EQ(run.Run(), 1);
    said[i] = testing::internal::GetCapturedStderr();
    for (const auto& frame : run.sim.Frames()) shown[i].push_back(frame.Pixels);
  }
  EXPECT_EQ(Lines(said[0]), 1) << said[0];
  EXPECT_NE(said[0].find("PARAMORO_PRINTER"), std::string::npos) << said[0];
  EXPECT_EQ(said[1], "");
  EXPECT_FALSE(shown[0].empty());
  EXPECT_TRUE(shown[0] == shown[1]) << shown[0].size() << " frames against " << shown[1].size();
}

}  // namespace
