// The published graphics operations on the machine: registration and mode handling here, drawing
// in the graphics library (graphics/Device).
#include "platform/Graph.h"

namespace platform {

namespace {
graphics::Device& Gfx() { return Pc().Gfx(); }

// Shared by drivers and fonts. A refused item both returns the failure code and records it for
// GraphResult; a success leaves the recorded result as it was.
template <typename Item>
int Register(Item item, int failure, int success) {
  Machine& pc = Pc();
  if (!pc.Registered().Add(item)) {
    pc.SetGraphResult(failure);
    return failure;
  }
  return success;
}
}  // namespace

int RegisterBGIdriver(BuiltInDriver driver) { return Register(driver, grInvalidDriver, VgaDriver); }

// On success the font's own number comes back, ready to be passed to SetTextStyle.
int RegisterBGIfont(graphics::FontId font) {
  return Register(font, grInvalidFont, static_cast<int>(font));
}

// The checks run in order and the first that fails decides the result. The mode switch is tried
// last, so a wrong driver or mode number never touches the display.
void InitGraph(int& graphDriver, int& graphMode, const std::string& /*pathToDriver*/) {
  Machine& pc = Pc();
  // No file is read: the driver must have been registered, as the built-in one is.
  int result = grOk;
  if (!pc.Registered().Has(BuiltInDriver::EgaVga)) {
    result = grFileNotFound;
  } else if (graphDriver != VgaDriver) {
    // Only the exact number is taken: a driver of 0, the library's usual request for detection,
    // ends here too.
    result = grInvalidDriver;
  } else if (graphMode != VgaMed) {
    result = grInvalidMode;
  } else if (!pc.EnterGraphicsMode()) {
    result = grNotDetected;
  }
  pc.SetGraphResult(result);
  // On failure the caller's driver number is overwritten with the negative code, so it must be set
  // again before another try, which would otherwise stop at grInvalidDriver.
  if (result != grOk) graphDriver = result;
}

// Reading takes the result away, so a caller that needs the code twice must keep it.
int GraphResult() { return Pc().TakeGraphResult(); }

std::string GraphErrorMsg(int errorCode) {
  switch (errorCode) {
    case grOk:
      return "No error";
    case grNoInitGraph:
      return "(BGI) graphics not installed";
    case grNotDetected:
      return "Graphics hardware not detected";
    case grFileNotFound:
      return "Device driver file not found";
    case grInvalidDriver:
      return "Invalid device driver file";
    case grNoLoadMem:
      return "Not enough memory to load driver";
    case grInvalidMode:
      return "Invalid graphics mode for selected driver";
    case grError:
      return "Graphics error";
    case grInvalidFont:
      return "Invalid font file";
    case grInvalidFontNum:
      return "Invalid font number";
    // A code without a case of its own still shows its number: -99 gives "Graphics error (-99)".
    default:
      return "Graphics error (" + std::to_string(errorCode) + ")";
  }
}

void CloseGraph() { Pc().LeaveGraphicsMode(); }

// The largest coordinate, not the size: a width of 640 gives 639.
int GetMaxX() { return graphics::Width - 1; }
int GetMaxY() { return graphics::Height - 1; }
void SetActivePage(int page) { Gfx().SetActivePage(page); }
void SetVisualPage(int page) { Gfx().SetVisualPage(page); }
void ClearDevice() {
  Machine& pc = Pc();
  // The observer, if there is one, hears of the clearing before it happens. It gets the active
  // page, the one being cleared, which need not be the page on view.
  if (TextObserver* observer = pc.Texts()) observer->PageCleared(pc.Gfx().ActivePage());
  pc.Gfx().ClearDevice();
}
void SetBkColor(int colour) { Gfx().SetBkColor(colour); }
void SetColor(int colour) { Gfx().SetColor(colour); }
void SetLineStyle(int lineStyle, int pattern, int thickness) {
  Gfx().SetLineStyle(lineStyle, pattern, thickness);
}
void Rectangle(int x1, int y1, int x2, int y2) { Gfx().Rectangle(x1, y1, x2, y2); }
void Line(int x1, int y1, int x2, int y2) { Gfx().Line(x1, y1, x2, y2); }
void Arc(int x, int y, int startAngle, int endAngle, int radius) {
  Gfx().Arc(x, y, startAngle, endAngle, radius);
}
// Holds the ends of the latest arc, so DrawHeart asks after each Arc and before the next one
// replaces them.
void GetArcCoords(ArcCoords& arcCoords) { arcCoords = Gfx().GetArcCoords(); }
void SetFillStyle(int pattern, int colour) { Gfx().SetFillStyle(pattern, colour); }
// The fill is bounded by the `border` colour, so an outline must be closed and drawn in that
// colour, as DrawHeart does with 15.
void FloodFill(int x, int y, int border) { Gfx().FloodFill(x, y, border); }
void SetTextStyle(int font, int direction, int charSize) {
  Machine& pc = Pc();
  // Only the stroked fonts are checked; the default font needs no registration, and numbers
  // outside the range go to the device as they are.
  if (font > graphics::DefaultFont && font <= graphics::GothicFont &&
      !pc.Registered().Has(static_cast<graphics::FontId>(font))) {
    // An unregistered stroked font would be looked for on disk; there is none.
    pc.SetGraphResult(grFontNotFound);
    // Text still appears, in the default font with the direction and size asked for; the caller
    // learns of the change only through GraphResult.
    font = graphics::DefaultFont;
  }
  Gfx().SetTextStyle(font, direction, charSize);
}
void SetTextJustify(int horiz, int vert) { Gfx().SetTextJustify(horiz, vert); }
void OutTextXY(int x, int y, std::string_view text) {
  Machine& pc = Pc();
  graphics::Device& gfx = pc.Gfx();
  if (TextObserver* observer = pc.Texts()) {
    // The observer gets the text with the style, colour and page in force for this call, before
    // anything is drawn.
    observer->TextDrawn({text, x, y, gfx.GetTextSettings(), gfx.Color(), gfx.ActivePage()});
  }
  gfx.OutTextXY(x, y, text);
}
int TextWidth(std::string_view text) { return Gfx().TextWidth(text); }
// Depends on the style in force, so a height kept from before a SetTextStyle call is out of date.
int TextHeight(std::string_view text) { return Gfx().TextHeight(text); }
int GetPixel(int x, int y) { return Gfx().GetPixel(x, y); }

}  // namespace platform
