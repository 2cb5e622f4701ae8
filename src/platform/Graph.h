// The graphics library by its published names, as the game calls it.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/Machine.h"
#include "platform/graphics/Device.h"

namespace platform {

using graphics::ArcCoords;

// Error codes as the library reports them.
enum GraphError : int {
  grOk = 0,
  grNoInitGraph = -1,
  grNotDetected = -2,
  grFileNotFound = -3,
  grInvalidDriver = -4,
  grNoLoadMem = -5,
  grFontNotFound = -8,
  grInvalidMode = -10,
  grError = -11,
  grInvalidFont = -13,
  grInvalidFontNum = -14,
};

constexpr int VgaDriver = 9;
constexpr int VgaMed = 1;  // 640 x 350, 16 colours, two pages

// Built-in items; the result is negative on failure.
int RegisterBGIdriver(BuiltInDriver driver);
int RegisterBGIfont(graphics::FontId font);

void InitGraph(int& graphDriver, int& graphMode, const std::string& pathToDriver);
int GraphResult();  // the last error, then grOk until the next one
std::string GraphErrorMsg(int errorCode);
void CloseGraph();

int GetMaxX();
int GetMaxY();
void SetActivePage(int page);
void SetVisualPage(int page);
void ClearDevice();
void SetBkColor(int colour);
void SetColor(int colour);
void SetLineStyle(int lineStyle, int pattern, int thickness);
void Rectangle(int x1, int y1, int x2, int y2);
void Line(int x1, int y1, int x2, int y2);
void Arc(int x, int y, int startAngle, int endAngle, int radius);
void GetArcCoords(ArcCoords& arcCoords);
void SetFillStyle(int pattern, int colour);
void FloodFill(int x, int y, int border);
void SetTextStyle(int font, int direction, int charSize);
void SetTextJustify(int horiz, int vert);
void OutTextXY(int x, int y, std::string_view text);
int TextWidth(std::string_view text);
int TextHeight(std::string_view text);
int GetPixel(int x, int y);

}  // namespace platform
