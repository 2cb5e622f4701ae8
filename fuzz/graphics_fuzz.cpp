// The graphics library's drawing calls with any arguments, in any order: nothing is drawn
// outside the pages, and every pixel stays one of the 16 colours.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "platform/graphics/Device.h"

namespace {

struct Reader {
  const std::uint8_t* Data;
  std::size_t Left;
  int Int() {
    std::int32_t value = 0;
    const std::size_t n = Left < sizeof value ? Left : sizeof value;
    std::memcpy(&value, Data, n);
    Data += n;
    Left -= n;
    return value;
  }
  std::string_view Text() {
    const std::size_t length = Left > 0 ? (Data[0] % 64u) : 0;
    if (Left > 0) {
      ++Data;
      --Left;
    }
    const std::size_t n = length < Left ? length : Left;
    std::string_view text(reinterpret_cast<const char*>(Data), n);
    Data += n;
    Left -= n;
    return text;
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using platform::graphics::Device;
  static Device gfx;  // two pages: too big to build for every input
  gfx.Reset();
  Reader in{data, size};
  while (in.Left > 0) {
    const std::uint8_t op = *in.Data;
    ++in.Data;
    --in.Left;
    switch (op % 18) {
      case 0:
        gfx.SetActivePage(in.Int());
        break;
      case 1:
        gfx.SetVisualPage(in.Int());
        break;
      case 2:
        gfx.ClearDevice();
        break;
      case 3:
        gfx.SetBkColor(in.Int());
        break;
      case 4:
        gfx.SetColor(in.Int());
        break;
      case 5:
        gfx.SetLineStyle(in.Int(), in.Int(), in.Int());
        break;
      case 6:
        gfx.Line(in.Int(), in.Int(), in.Int(), in.Int());
        break;
      case 7:
        gfx.Rectangle(in.Int(), in.Int(), in.Int(), in.Int());
        break;
      case 8:
        gfx.Arc(in.Int(), in.Int(), in.Int(), in.Int(), in.Int());
        break;
      case 9:
        gfx.GetArcCoords();
        break;
      case 10:
        gfx.SetFillStyle(in.Int(), in.Int());
        break;
      case 11:
        gfx.FloodFill(in.Int(), in.Int(), in.Int());
        break;
      case 12:
        gfx.SetTextStyle(in.Int(), in.Int(), in.Int());
        break;
      case 13:
        gfx.SetTextJustify(in.Int(), in.Int());
        break;
      case 14:
        gfx.OutTextXY(in.Int(), in.Int(), in.Text());
        break;
      case 15:
        (void)(gfx.TextWidth(in.Text()) + gfx.TextHeight(in.Text()));
        break;
      case 16:
        gfx.PutPixel(in.Int(), in.Int(), in.Int());
        break;
      default:
        gfx.GetPixel(in.Int(), in.Int());
        break;
    }
  }
  for (int page = 0; page < 2; ++page) {
    for (std::uint8_t pixel : gfx.PageData(page)) {
      if (pixel > 15) {
        std::fprintf(stderr, "graphics_fuzz: a pixel of colour %u\n", pixel);
        std::abort();
      }
    }
  }
  if (gfx.ActivePage() < 0 || gfx.ActivePage() > 1 || gfx.VisualPage() < 0 ||
      gfx.VisualPage() > 1) {
    std::fprintf(stderr, "graphics_fuzz: a page other than 0 or 1 in use\n");
    std::abort();
  }
  return 0;
}
