// The screen dump: the byte stream, the printer service calls, and what the paper shows.
#include <gtest/gtest.h>

#include <random>
#include <set>
#include <tuple>
#include <vector>

#include "MachineFixture.h"
#include "platform/Graph.h"
#include "platform/Machine.h"
#include "platform/escp/Escp.h"
#include "platform/sim/SimBackend.h"
#include "print/ScreenDump.h"

namespace {

constexpr std::size_t StreamSize = 28804;
constexpr std::size_t StripSize = 4 + 4 + 350 + 2;
constexpr std::int16_t MaxY = 349;

// Offset of column byte j of strip s in the stream.
std::size_t ColumnOffset(int s, int j) { return 3 + s * StripSize + 8 + j; }

class ScreenDump : public ::testing::Test {
 protected:
  void SetUp() override { test::EnterGraphicsMode(); }
  std::vector<std::uint8_t> Print() {
    print::PrintScreen(MaxY);
    return printer.Bytes();
  }
  void Plot(int x, int y, int colour) { pc.Gfx().PutPixel(x, y, colour); }

  platform::sim::SimBackend sim;
  platform::sim::MemoryPrinter printer;
  platform::Machine pc{sim, printer};
};

TEST_F(ScreenDump, BlankPageIsEightyEmptyStripsAndAFormFeed) {
  std::vector<std::uint8_t> bytes = Print();
  ASSERT_EQ(bytes.size(), StreamSize);
  EXPECT_EQ(std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + 3),
            (std::vector<std::uint8_t>{27, 51, 24}));
  for (int s = 0; s < 80; ++s) {
    auto strip = bytes.begin() + 3 + s * StripSize;
    EXPECT_EQ(std::vector<std::uint8_t>(strip, strip + 8),
              (std::vector<std::uint8_t>{27, 92, 187, 0, 27, 75, 94, 1}))
        << "strip " << s;
    EXPECT_EQ(std::count(strip + 8, strip + 8 + 350, 0), 350) << "strip " << s;
    EXPECT_EQ(strip[358], 13) << "strip " << s;
    EXPECT_EQ(strip[359], 10) << "strip " << s;
  }
  EXPECT_EQ(bytes.back(), 12);
}

TEST_F(ScreenDump, WhitePixelIsOneBitOfItsStrip) {
  struct Case {
    int X, Y;
    int Strip, Byte;
    std::uint8_t Bit;
  };
  const Case cases[] = {
      {0, 349, 0, 0, 0x80},     // bottom left: top needle of the first column
      {639, 0, 79, 349, 0x01},  // top right: bottom needle of the last column of the last strip
      {7, 0, 0, 349, 0x01},    {8, 349, 1, 0, 0x80}, {325, 100, 40, 249, 0x04},
  };
  const std::vector<std::uint8_t> blank = Print();
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "pixel " << c.X << "," << c.Y);
    printer = platform::sim::MemoryPrinter();
    platform::ClearDevice();
    Plot(c.X, c.Y, 15);
    std::vector<std::uint8_t> bytes = Print();
    ASSERT_EQ(bytes.size(), StreamSize);
    std::vector<std::uint8_t> expected = blank;
    expected[ColumnOffset(c.Strip, c.Byte)] = c.Bit;
    EXPECT_EQ(bytes, expected);
  }
}

TEST_F(ScreenDump, OnlyColourFifteenPrints) {
  const std::vector<std::uint8_t> blank = Print();
  for (int y = 0; y <= MaxY; ++y) {
    for (int x = 0; x < 640; ++x) Plot(x, y, (x + y) % 15);  // every colour but white
  }
  printer = platform::sim::MemoryPrinter();
  EXPECT_EQ(Print(), blank);
}

TEST_F(ScreenDump, PrintsTheActivePageWhateverTheStatus) {
  printer.SetStatus(platform::NoPrinterStatus);
  platform::SetActivePage(1);
  Plot(0, 349, 15);
  platform::SetActivePage(0);
  std::vector<std::uint8_t> shown = Print();
  ASSERT_EQ(shown.size(), StreamSize);  // a printer that says it is off line gets every byte
  EXPECT_EQ(shown[ColumnOffset(0, 0)], 0);

  printer = platform::sim::MemoryPrinter(0);
  platform::SetActivePage(1);
  std::vector<std::uint8_t> hidden = Print();
  ASSERT_EQ(hidden.size(), StreamSize);
  EXPECT_EQ(hidden[ColumnOffset(0, 0)], 0x80);
}

TEST_F(ScreenDump, PrinterServicePorts) {
  printer.SetStatus(0x90);
  std::uint8_t status = 0;
  print::QueryPrinter(0, status);
  EXPECT_EQ(status, 0x90);
  status = 0;
  print::PrintByte(0, 'A', status);
  EXPECT_EQ(status, 0x90);

  // Ports 1 and 2 exist but have nothing attached.
  for (std::uint8_t port : {1, 2}) {
    status = 0x90;
    print::QueryPrinter(port, status);
    EXPECT_EQ(status & print::PrinterSelected, 0) << "port " << int(port);
    status = 0x90;
    print::PrintByte(port, 'B', status);
    EXPECT_EQ(status & print::PrinterSelected, 0) << "port " << int(port);
  }
  // Above 2 nothing happens at all.
  for (std::uint8_t port : {3, 4, 255}) {
    status = 0xA5;
    print::QueryPrinter(port, status);
    EXPECT_EQ(status, 0xA5) << "port " << int(port);
    print::PrintByte(port, 'C', status);
    EXPECT_EQ(status, 0xA5) << "port " << int(port);
  }
  EXPECT_EQ(printer.Bytes(), (std::vector<std::uint8_t>{'A'}));
}

TEST(IntPower, Powers) {
  const std::tuple<double, std::int16_t, double> cases[] = {
      {2.0, 0, 1.0}, {2.0, -5, 1.0},  {0.0, 0, 1.0},    {2.0, 1, 2.0},  {2.0, 7, 128.0},
      {2.0, 3, 8.0}, {0.5, 3, 0.125}, {-3.0, 3, -27.0}, {-3.0, 2, 9.0}, {10.0, 4, 10000.0},
  };
  for (auto [x, n, expected] : cases)
    EXPECT_DOUBLE_EQ(print::IntPower(x, n), expected) << x << "^" << n;
}

// The virtual printer's dots from the dump are the page's white pixels, turned as the paper
// turns them: screen column x runs down the sheet, screen row 349 is the leftmost column.
TEST_F(ScreenDump, PaperShowsTheWhitePixelsTurned) {
  std::mt19937 random(1994);
  std::set<std::pair<int, int>> white;
  auto plotWhite = [&](int x, int y) {
    Plot(x, y, 15);
    white.insert({x, y});
  };
  for (int i = 0; i < 3000; ++i) {
    int x = static_cast<int>(random() % 640), y = static_cast<int>(random() % 350);
    if (random() % 3 == 0) {
      Plot(x, y, static_cast<int>(random() % 15));  // any other colour: no dot
      white.erase({x, y});
    } else {
      plotWhite(x, y);
    }
  }
  for (int x = 100; x < 300; ++x) plotWhite(x, 20), plotWhite(x, 200);  // a frame
  for (int y = 20; y <= 200; ++y) plotWhite(100, y), plotWhite(299, y);
  for (int y = 0; y < 350; ++y) plotWhite(0, y), plotWhite(639, y);  // the edges

  platform::escp::EscpInterpreter paper;
  paper.Feed(Print());
  paper.Finish();
  ASSERT_EQ(paper.Pages().size(), 1u);

  using namespace platform::escp;
  const int indent = 187 * XUnitsPerInch / 120;
  const int column = XUnitsPerInch / 60;
  std::vector<Dot> expected;
  for (auto [x, y] : white) {
    expected.push_back({LeftMarginX + indent + (349 - y) * column,
                        TopOfFormY + (x / 8) * 24 + (x % 8) * NeedlePitch});
  }
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(paper.Pages()[0].Dots, expected);
}

}  // namespace
