// The ESC/P commands a 9-pin printer obeys for bit images and paper movement. Characters are
// not drawn: the head just moves on by one 10-cpi cell, as it would.
#include "platform/escp/Escp.h"

#include <algorithm>
#include <bit>

namespace platform::escp {

namespace {

// Runs a byte-at-a-time state machine that turns a print stream into pages of dots. Bytes start in
// Text; Esc leads through Escape, and Args if needed, to Command, which moves the head, sets the
// line spacing or opens an image. Image bytes then go to Strike, which sets bits in one sheet-wide
// bitmap. EjectPage turns that bitmap into a sorted page and clears it for the next sheet. Paper
// wraps the interpreter and passes pages on as they come out.
constexpr std::uint8_t Esc = 27;
constexpr int CharacterCell = XUnitsPerInch / 10;
// 6120 * 2376 positions make 14541120 bits, or 227205 words.
constexpr std::size_t SheetWords = (std::size_t{PaperWidth} * PaperHeight + 63) / 64;

// Column step of ESC * m, in 1/720 inch; 0 for an unknown density.
int DensityStep(int m) {
  switch (m) {
    case 0:
      return XUnitsPerInch / 60;
    case 1:
    case 2:
      return XUnitsPerInch / 120;
    case 3:
      return XUnitsPerInch / 240;
    case 4:
      return XUnitsPerInch / 80;
    case 5:
      return XUnitsPerInch / 72;
    case 6:
      return XUnitsPerInch / 90;
    default:
      return 0;
  }
}

// Argument bytes that follow each ESC command we know; others take none.
std::size_t ArgumentCount(std::uint8_t command) {
  switch (command) {
    case 'K':
    case 'L':
    case 'Y':
    case 'Z':
    case '\\':
    case '$':
      return 2;
    case '*':
      return 3;
    case '3':
    case 'A':
    case 'J':
      return 1;
    default:
      return 0;
  }
}

}  // namespace

void EscpInterpreter::Feed(std::uint8_t byte) {
  switch (state_) {
    case State::Escape:
      command_ = byte;
      args_.clear();
      argsWanted_ = ArgumentCount(byte);
      if (argsWanted_ == 0) {
        state_ = State::Text;
        // The state is set before the call, because Command may itself switch to Image; the other
        // order would undo that.
        Command(command_, args_);
      } else {
        state_ = State::Args;
      }
      return;
    case State::Args:
      args_.push_back(byte);
      if (args_.size() == argsWanted_) {
        state_ = State::Text;
        Command(command_, args_);
      }
      return;
    case State::Image:
      for (int bit = 7; bit >= 0; --bit) {
        // Bit 7 lands at y_, bit 0 at y_ + 21.
        if (byte & (1u << bit)) Strike(x_, y_ + (7 - bit) * NeedlePitch);
      }
      // A column with no bits set counts as use too, so Finish will eject the sheet.
      sheetInUse_ = true;
      MoveHead(static_cast<long long>(x_) + imageStep_);
      if (--imageLeft_ == 0) state_ = State::Text;
      return;
    case State::Text:
      break;
  }
  switch (byte) {
    case Esc:
      state_ = State::Escape;
      break;
    case '\r':
      x_ = LeftMarginX;
      break;
    case '\n':
      LineFeed(lineSpacing_);
      break;
    case '\f':
      ++formFeeds_;
      // Ejects even an untouched sheet, unlike Finish.
      EjectPage();
      break;
    default:
      if (byte >= 0x20 && byte != 0x7F) {
        MoveHead(static_cast<long long>(x_) + CharacterCell);
        sheetInUse_ = true;
      }
      break;
  }
}

void EscpInterpreter::Command(std::uint8_t command, std::span<const std::uint8_t> args) {
  // Low byte first: 2C 01 is 300.
  auto word = [&args](std::size_t at) { return args[at] | (args[at + 1] << 8); };
  switch (command) {
    case 'K':
      StartImage(word(0), XUnitsPerInch / 60);
      break;
    case 'L':
    case 'Y':
      StartImage(word(0), XUnitsPerInch / 120);
      break;
    case 'Z':
      StartImage(word(0), XUnitsPerInch / 240);
      break;
    case '*': {
      int step = DensityStep(args[0]);
      // An unknown density still swallows its columns, as the printer's parser does.
      StartImage(word(1), step);
      break;
    }
    case '\\': {
      // Signed move in 1/120 inch.
      int move = static_cast<std::int16_t>(static_cast<std::uint16_t>(word(0)));
      MoveHead(static_cast<long long>(x_) + move * (XUnitsPerInch / 120));
      break;
    }
    case '$':
      // Counted from the left margin, not the paper's edge: 60 gives 180 + 720 = 900.
      MoveHead(LeftMarginX + static_cast<long long>(word(0)) * (XUnitsPerInch / 60));
      break;
    case '3':
      lineSpacing_ = args[0];
      break;
    case 'A':
      lineSpacing_ = args[0] * NeedlePitch;
      break;
    case '0':
      lineSpacing_ = YUnitsPerInch / 8;
      break;
    case '1':
      lineSpacing_ = 7 * NeedlePitch;
      break;
    case '2':
      lineSpacing_ = YUnitsPerInch / 6;
      break;
    case 'J':
      LineFeed(args[0]);
      break;
    case '@':
      x_ = LeftMarginX;
      lineSpacing_ = YUnitsPerInch / 6;
      break;
    default:
      break;
  }
}

void EscpInterpreter::StartImage(int columns, int step) {
  // With no columns to come the state must stay Text: Feed counts down before it tests for 0, so
  // it would take the following text as image data.
  if (columns == 0) return;
  imageLeft_ = columns;
  imageStep_ = step;
  state_ = State::Image;
}

void EscpInterpreter::LineFeed(int units) {
  y_ += units;
  sheetInUse_ = true;
  // Past the foot of the sheet the paper runs on into the next one.
  if (y_ >= PaperHeight) {
    // Saved first, since EjectPage puts y_ back to the top of form. From 2370, a feed of 36
    // reaches 2406 and goes on at 30 on the new sheet.
    int overrun = y_ - PaperHeight;
    EjectPage();
    y_ = overrun;
  }
}

void EscpInterpreter::MoveHead(long long x) {
  x_ = static_cast<int>(std::clamp<long long>(x, LeftMarginX, PaperWidth));
}

void EscpInterpreter::Strike(int x, int y) {
  // A needle past the paper's edge strikes the platen: no dot.
  if (x < 0 || x >= PaperWidth || y < 0 || y >= PaperHeight) return;
  // X counts before Y, so rising bit numbers follow Dot's own order and EjectPage need not sort.
  // Dot (180, 72) is bit 427752: word 6683, bit 40.
  const std::size_t at = static_cast<std::size_t>(x) * PaperHeight + static_cast<std::size_t>(y);
  const std::size_t word = at / 64;
  if (struck_.empty()) struck_.resize(SheetWords);
  // Equal ends mean that nothing has been struck on this sheet yet.
  if (firstStruck_ == endStruck_) {
    firstStruck_ = word;
    endStruck_ = word + 1;
  } else {
    firstStruck_ = std::min(firstStruck_, word);
    endStruck_ = std::max(endStruck_, word + 1);
  }
  struck_[word] |= std::uint64_t{1} << (at % 64);
}

void EscpInterpreter::EjectPage() {
  PrintedPage page;
  std::size_t dots = 0;
  // Counted first so that the page's dots are allocated once, at their exact number.
  for (std::size_t w = firstStruck_; w < endStruck_; ++w) dots += std::popcount(struck_[w]);
  page.Dots.reserve(dots);
  for (std::size_t w = firstStruck_; w < endStruck_; ++w) {
    // Each round takes the lowest set bit, then clears it.
    for (std::uint64_t bits = struck_[w]; bits != 0; bits &= bits - 1) {
      const std::size_t at = w * 64 + static_cast<std::size_t>(std::countr_zero(bits));
      page.Dots.push_back({static_cast<int>(at / PaperHeight), static_cast<int>(at % PaperHeight)});
    }
    // Cleared on the way, so the bitmap is blank for the next sheet without touching words outside
    // the range.
    struck_[w] = 0;
  }
  firstStruck_ = endStruck_ = 0;
  pages_.push_back(std::move(page));
  x_ = LeftMarginX;
  y_ = TopOfFormY;
  sheetInUse_ = false;
}

void EscpInterpreter::Finish() {
  if (sheetInUse_) EjectPage();
}

std::vector<PrintedPage> EscpInterpreter::TakePages() {
  std::vector<PrintedPage> pages = std::move(pages_);
  // A moved-from vector has no promised content, so it is emptied explicitly.
  pages_.clear();
  return pages;
}

void Paper::Feed(std::uint8_t byte) {
  interpreter_.Feed(byte);
  if (!interpreter_.Pages().empty()) HandOn();
}

void Paper::Finish() {
  interpreter_.Finish();
  HandOn();
}

void Paper::HandOn() {
  // TakePages empties the interpreter's list before the first sheet goes out, so no sheet is
  // handed on twice.
  for (const PrintedPage& sheet : interpreter_.TakePages()) out_(sheet);
}

}  // namespace platform::escp
