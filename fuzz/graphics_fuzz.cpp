// The graphics library's drawing calls with any arguments, in any order: nothing is drawn
// outside the pages, and every pixel stays one of the 16 colours.
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string_view>

#include "platform/graphics/Device.h"

namespace {

// A cursor over the fuzzer's bytes. Both methods clip to Left before they touch Data, so any input
// length is valid and an exhausted reader goes on giving 0 and empty text.
struct Reader {
  const std::uint8_t* Data;
  std::size_t Left;
  int Int() {
    std::int32_t value = 0;
    // At the tail fewer than four bytes may remain; the rest of value keeps its zeros. On a
    // little-endian machine the last bytes 05 01 give 261.
    const std::size_t n = Left < sizeof value ? Left : sizeof value;
    std::memcpy(&value, Data, n);
    Data += n;
    Left -= n;
    return value;
  }
  std::string_view Text() {
    // The first byte modulo 64 gives a length of 0 to 63, so 70 asks for 6 characters; the length
    // is then cut to what is left.
    const std::size_t length = Left > 0 ? (Data[0] % 64u) : 0;
    if (Left > 0) {
      ++Data;
      --Left;
    }
    const std::size_t n = length < Left ? length : Left;
    // The view points into the fuzzer's own buffer: it is not zero-terminated, may hold zero bytes
    // and must not be kept after the input's run.
    std::string_view text(reinterpret_cast<const char*>(Data), n);
    Data += n;
    Left -= n;
    return text;
  }
};

using platform::graphics::Device;
using Args = std::array<int, 5>;

// Each call: how many integer arguments it reads, whether a text follows them, what it does.
struct Call {
  // At most 5, the size of Args; the loop that fills the arguments does not check it.
  int Ints;
  bool WithText;
  void (*Run)(Device&, const Args&, std::string_view);
};
// An input byte picks an entry by its position modulo the table's 18 entries, so 20 picks
// ClearDevice. Adding or moving entries changes what saved inputs do.
constexpr Call Calls[] = {
    {1, false, [](Device& g, const Args& a, std::string_view) { g.SetActivePage(a[0]); }},
    {1, false, [](Device& g, const Args& a, std::string_view) { g.SetVisualPage(a[0]); }},
    {0, false, [](Device& g, const Args&, std::string_view) { g.ClearDevice(); }},
    {1, false, [](Device& g, const Args& a, std::string_view) { g.SetBkColor(a[0]); }},
    {1, false, [](Device& g, const Args& a, std::string_view) { g.SetColor(a[0]); }},
    {3, false,
     [](Device& g, const Args& a, std::string_view) { g.SetLineStyle(a[0], a[1], a[2]); }},
    {4, false, [](Device& g, const Args& a, std::string_view) { g.Line(a[0], a[1], a[2], a[3]); }},
    {4, false,
     [](Device& g, const Args& a, std::string_view) { g.Rectangle(a[0], a[1], a[2], a[3]); }},
    {5, false,
     [](Device& g, const Args& a, std::string_view) { g.Arc(a[0], a[1], a[2], a[3], a[4]); }},
    {0, false, [](Device& g, const Args&, std::string_view) { g.GetArcCoords(); }},
    {2, false, [](Device& g, const Args& a, std::string_view) { g.SetFillStyle(a[0], a[1]); }},
    {3, false, [](Device& g, const Args& a, std::string_view) { g.FloodFill(a[0], a[1], a[2]); }},
    {3, false,
     [](Device& g, const Args& a, std::string_view) { g.SetTextStyle(a[0], a[1], a[2]); }},
    {2, false, [](Device& g, const Args& a, std::string_view) { g.SetTextJustify(a[0], a[1]); }},
    {2, true, [](Device& g, const Args& a, std::string_view t) { g.OutTextXY(a[0], a[1], t); }},
    {0, true,
     [](Device& g, const Args&, std::string_view t) { (void)(g.TextWidth(t) + g.TextHeight(t)); }},
    {3, false, [](Device& g, const Args& a, std::string_view) { g.PutPixel(a[0], a[1], a[2]); }},
    {2, false, [](Device& g, const Args& a, std::string_view) { (void)g.GetPixel(a[0], a[1]); }},
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static Device gfx;  // two pages: too big to build for every input
  // The device outlives each input, so it is reset here for a run to depend on its own bytes and
  // not on earlier ones.
  gfx.Reset();
  Reader in{data, size};
  // Each pass uses up at least the byte that picks the call, so the loop ends even when the call
  // takes no arguments.
  while (in.Left > 0) {
    const Call& call = Calls[*in.Data % std::size(Calls)];
    ++in.Data;
    --in.Left;
    Args args{};
    for (int i = 0; i < call.Ints; ++i) args[i] = in.Int();
    // Runs after the integers are read, so a text's length byte and characters follow them in the
    // input.
    call.Run(gfx, args, call.WithText ? in.Text() : std::string_view());
  }
  // Both pages are looked at once, after the last call, whichever page was drawn on; a wrong pixel
  // that a later call painted over goes unnoticed.
  for (int page = 0; page < 2; ++page) {
    for (std::uint8_t pixel : gfx.PageData(page)) {
      if (pixel > 15) {
        std::fprintf(stderr, "graphics_fuzz: a pixel of colour %u\n", pixel);
        std::abort();
      }
    }
  }
  // The page setters receive arbitrary integers, so the numbers they leave in use are checked too.
  if (gfx.ActivePage() < 0 || gfx.ActivePage() > 1 || gfx.VisualPage() < 0 ||
      gfx.VisualPage() > 1) {
    std::fprintf(stderr, "graphics_fuzz: a page other than 0 or 1 in use\n");
    std::abort();
  }
  return 0;
}
