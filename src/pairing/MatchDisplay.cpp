// The match display's frames: title, corner hearts and the turning ring of captioned hearts,
// drawn on the hidden page and then shown, and the loop that runs them until a key.
#include "pairing/MatchDisplay.h"

#include <cmath>
#include <string>

#include "pairing/Heart.h"
#include "platform/Graph.h"
#include "platform/Services.h"

namespace pairing {

using namespace platform;

namespace {

// Entry 0 of an order stands for nobody, shown as an empty name.
const std::string& NameOf(const NameArray& names, std::int16_t index) {
  // Static because a reference to it is returned: it has to outlive the call.
  static const std::string nobody;
  return index >= 1 && index <= 9 ? names[index] : nobody;
}

// Rounds toward zero, so the ring's negative offsets shrink like the positive ones: -94.04 becomes
// -94, not -95.
std::int16_t Trunc(double value) { return static_cast<std::int16_t>(std::trunc(value)); }

}  // namespace

// `text` is passed by value but holds references, so each assignment to its fields changes the
// caller's own cursor.
void DrawMatchFrame(CursorFields text, const NameArray& boyNames, const NameArray& girlNames,
                    const Orders& orders, MatchState& match) {
  SetActivePage(match.ActivePage);
  ClearDevice();
  SetBkColor(1);
  SetColor(15);
  Rectangle(0, 0, text.MaxX, text.MaxY);
  SetTextStyle(graphics::SansSerifFont, 0, 2);
  SetTextJustify(graphics::CenterText, graphics::CenterText);
  // The height is that of the font selected just above, so the style has to be set before
  // measuring.
  text.LineStep = static_cast<std::int16_t>(TextHeight("W"));
  text.CursorX = static_cast<std::int16_t>(text.MaxX / 2);
  text.CursorY = static_cast<std::int16_t>(text.MaxY / 2 - 2 * text.LineStep);
  for (std::string_view title : {"THE", "COMPUTER", "MATCHER SAYS", "!!!"}) {
    if (title != "THE") text.CursorY = static_cast<std::int16_t>(text.CursorY + text.LineStep);
    OutTextXY(text.CursorX, text.CursorY, title);
  }
  SetTextStyle(graphics::DefaultFont, 0, 0);
  // Measured again for the smaller font. The captions step by this value, and it is what the
  // caller finds in LineStep afterwards.
  text.LineStep = static_cast<std::int16_t>(TextHeight("W"));

  std::int16_t heartSize = 26;
  // With MaxY 349 this is 349 / 2.62 = 133.2, cut to 133.
  const std::int16_t ringRadius = Trunc(static_cast<double>(text.MaxY) / 2.62);
  DrawHeart(static_cast<std::int16_t>(3 * heartSize), heartSize, heartSize, 4);
  DrawHeart(static_cast<std::int16_t>(text.MaxX - 3 * heartSize), heartSize, heartSize, 4);
  // A heart's tip lies 2.5 sizes below its notch, here 65, so a notch 78 above the bottom edge
  // leaves the tip 13 clear of the frame.
  DrawHeart(static_cast<std::int16_t>(text.MaxX - 3 * heartSize),
            static_cast<std::int16_t>(text.MaxY - 3 * heartSize), heartSize, 4);
  DrawHeart(static_cast<std::int16_t>(3 * heartSize),
            static_cast<std::int16_t>(text.MaxY - 3 * heartSize), heartSize, 4);

  heartSize = 25;
  for (int i = 1; i <= 8; ++i) {
    // Eight hearts 45 degrees apart, all moved on by SpinAngle. For i = 1, angle 0, radius 133 and
    // a 639 by 349 maximum, both offsets are 94; the notch lands at x = 413 (413.5 cut) and y =
    // 247 (268.5 - 20.83 cut).
    const double a = (45.0 * i + match.SpinAngle) / 360.0 * 2.0 * 3.14159;
    text.CursorX = Trunc(static_cast<double>(ringRadius) * std::cos(a));
    text.CursorY = Trunc(static_cast<double>(ringRadius) * std::sin(a));
    text.CursorX = Trunc(static_cast<double>(text.CursorX) + static_cast<double>(text.MaxX) / 2.0);
    text.CursorY =
        Trunc((static_cast<double>(text.CursorY) + static_cast<double>(text.MaxY) / 2.0) -
              static_cast<double>(heartSize) / 1.2);
    DrawHeart(text.CursorX, text.CursorY, heartSize, 3);
    // CursorY was the heart's notch; the three caption lines start one step below it and run down
    // the middle.
    text.CursorY = static_cast<std::int16_t>(text.CursorY + text.LineStep);

    const std::string& girl = NameOf(girlNames, orders.GirlOrder[i]);
    const std::string& boy = NameOf(boyNames, orders.BoyOrder[i]);
    // Odd places read girl, verb, boy; even places read boy, verb, girl.
    const bool odd = i % 2 == 1;
    OutTextXY(text.CursorX, text.CursorY, odd ? girl : boy);
    text.CursorY = static_cast<std::int16_t>(text.CursorY + text.LineStep);
    // Drawn anew for every heart in every frame, so the verbs keep changing while the names stay.
    OutTextXY(text.CursorX, text.CursorY, Verbs[Random(5)]);
    text.CursorY = static_cast<std::int16_t>(text.CursorY + text.LineStep);
    OutTextXY(text.CursorX, text.CursorY, odd ? boy : girl);
  }

  // Shown only once the frame is complete; the next frame then goes to the other page, out of
  // sight.
  SetVisualPage(match.ActivePage);
  match.ActivePage = match.ActivePage == 1 ? 0 : 1;
  match.SpinAngle = static_cast<std::int16_t>(match.SpinAngle + 1);
  if (match.SpinAngle == 360) match.SpinAngle = 0;
}

void RunMatchDisplay(CursorFields text, const NameArray& boyNames, const NameArray& girlNames,
                     const Orders& orders, MatchState& match, music::MusicFlags& music) {
  for (;;) {
    DrawMatchFrame(text, boyNames, girlNames, orders, match);
    // Set after the first frame is on view. PlayTick also needs MusicEnabled, and the flag is
    // still 1 when this returns.
    music.MusicPlaying = 1;
    Delay(500);
    // Tested after the delay, so at least one frame is shown for its full time even if a key was
    // already waiting.
    if (KeyPressed()) return;
  }
}

}  // namespace pairing
