// A 9-pin ESC/P printer's paper path: bytes in, the dots each page gets out. No images here; the
// renderer turns pages into pictures.
#pragma once
#include <cstdint>
#include <functional>
#include <span>
#include <utility>
#include <vector>

namespace platform::escp {

// Where a needle struck (its centre), from the paper's top left corner: x in 1/720 inch (fine
// enough for every bit-image density), y in 1/216 inch (the line-feed unit).
constexpr int XUnitsPerInch = 720;
constexpr int YUnitsPerInch = 216;
// US Letter, portrait, as the tractor feeds it.
constexpr int PaperWidth = 8 * XUnitsPerInch + XUnitsPerInch / 2;
constexpr int PaperHeight = 11 * YUnitsPerInch;
// Where the head stands at the left margin, and the first line after loading a sheet.
constexpr int LeftMarginX = XUnitsPerInch / 4;
constexpr int TopOfFormY = YUnitsPerInch / 3;
// The nine needles are 1/72 inch apart; bit 7 of a column byte is the top one.
constexpr int NeedlePitch = YUnitsPerInch / 72;
// A needle's mark, in inches: about 0.36 mm, so neighbouring dots nearly touch.
constexpr double DotDiameter = 0.0142;

struct Dot {
  int X = 0;
  int Y = 0;
  auto operator<=>(const Dot&) const = default;
};

// One sheet: its dots sorted and each once, however often the needle struck. Only dots on the
// paper are kept: 0 <= X < PaperWidth, 0 <= Y < PaperHeight.
struct PrintedPage {
  std::vector<Dot> Dots;
};

class EscpInterpreter {
 public:
  void Feed(std::uint8_t byte);
  void Feed(std::span<const std::uint8_t> bytes) {
    for (std::uint8_t b : bytes) Feed(b);
  }
  // The sheet in the printer is ejected if anything was printed on it since the last one.
  void Finish();

  // Pages ejected so far, oldest first; TakePages hands them over. One byte ejects at most one
  // page, so a reader that takes each page as it comes holds no more than one sheet.
  const std::vector<PrintedPage>& Pages() const { return pages_; }
  std::vector<PrintedPage> TakePages();
  // True when the stream has touched the sheet in the printer (dots or movement).
  bool SheetInUse() const { return sheetInUse_; }
  // Form-feed commands obeyed so far; a byte 0Ch inside bit-image data is a column, not one.
  std::size_t FormFeeds() const { return formFeeds_; }

 private:
  enum class State { Text, Escape, Args, Image };
  void Command(std::uint8_t command, std::span<const std::uint8_t> args);
  void StartImage(int columns, int step);
  void LineFeed(int units);
  // The head travels from the left margin to the paper's right edge and no further.
  void MoveHead(long long x);
  void Strike(int x, int y);
  void EjectPage();

  State state_ = State::Text;
  std::uint8_t command_ = 0;
  std::vector<std::uint8_t> args_;
  std::size_t argsWanted_ = 0;
  int imageLeft_ = 0;
  int imageStep_ = 0;

  int x_ = LeftMarginX;
  int y_ = TopOfFormY;
  int lineSpacing_ = YUnitsPerInch / 6;
  bool sheetInUse_ = false;
  std::size_t formFeeds_ = 0;
  // The sheet in the printer, one bit a position (X * PaperHeight + Y, the dots' order), so that
  // it costs the same however often the needles strike; made at the first strike.
  std::vector<std::uint64_t> struck_;
  std::size_t firstStruck_ = 0;  // the words that may hold a bit: [firstStruck_, endStruck_)
  std::size_t endStruck_ = 0;
  std::vector<PrintedPage> pages_;
};

// The paper as the virtual printer's users take it: each sheet handed on the moment it is
// ejected, so that however long the stream, no more than one sheet is held.
class Paper {
 public:
  using SheetOut = std::function<void(const PrintedPage&)>;
  explicit Paper(SheetOut out) : out_(std::move(out)) {}
  // The receiver is usually the owner: a copy would hand its sheets to the original.
  Paper(const Paper&) = delete;
  Paper& operator=(const Paper&) = delete;

  // A sheet that this byte ejects has been handed on when it returns.
  void Feed(std::uint8_t byte);
  // Ejects the sheet in the printer, if anything was printed on it, and hands it on.
  void Finish();

 private:
  void HandOn();

  EscpInterpreter interpreter_;
  SheetOut out_;
};

}  // namespace platform::escp
