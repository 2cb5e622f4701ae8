// The processor's sharp scale: tap tables per axis, each page row scaled across once, output
// rows copied whole or blended from two of those.
#include "platform/sdl/SharpScale.h"

#include <algorithm>
#include <cstring>

#include "platform/Backend.h"

namespace platform::sdl {

namespace {

// a * (256 - w) + b * w, rounded, in each byte: two bytes at a time in 16-bit lanes.
std::uint32_t Blend(std::uint32_t a, std::uint32_t b, std::uint32_t w) {
  constexpr std::uint32_t Even = 0x00FF00FF;
  const std::uint32_t v = 256 - w;
  const std::uint32_t even = ((a & Even) * v + (b & Even) * w + 0x00800080) >> 8 & Even;
  const std::uint32_t odd = (((a >> 8) & Even) * v + ((b >> 8) & Even) * w + 0x00800080) & ~Even;
  return even | odd;
}

}  // namespace

std::vector<ScaleTap> ScaleTaps(int source, int out) {
  std::vector<ScaleTap> taps(static_cast<std::size_t>(std::max(out, 0)));
  if (source <= 0) return taps;
  const long long whole = std::max(1, out / source);
  const long long stretched = source * whole;
  for (int j = 0; j < out; ++j) {
    // The centre of output pixel j in stretched pixels, less a half: ((2j + 1) S - O) / 2O.
    const long long num = (2LL * j + 1) * stretched - out;
    if (num <= 0) {
      taps[j] = {0, 0};
      continue;
    }
    const long long first = num / (2LL * out);
    if (first + 1 >= stretched) {
      taps[j] = {source - 1, 0};
      continue;
    }
    const int index = static_cast<int>(first / whole);
    if ((first + 1) / whole == index) {  // both neighbours are the same page pixel
      taps[j] = {index, 0};
      continue;
    }
    const int weight = static_cast<int>((num % (2LL * out) * 256 + out) / (2LL * out));
    if (weight >= 256) {
      taps[j] = {index + 1, 0};
    } else {
      taps[j] = {index, weight};
    }
  }
  return taps;
}

void SharpScale::Row(const std::uint8_t* pageRow, const std::array<std::uint32_t, 16>& colours,
                     std::uint32_t* out) const {
  for (int x = 0; x < w_; ++x) {
    const ScaleTap tap = columns_[x];
    const std::uint32_t a = colours[pageRow[tap.Index] & 15];
    out[x] = tap.Weight == 0 ? a
                             : Blend(a, colours[pageRow[tap.Index + 1] & 15],
                                     static_cast<std::uint32_t>(tap.Weight));
  }
}

void SharpScale::Draw(const std::uint8_t* page, const std::array<std::uint32_t, 16>& colours,
                      std::uint32_t* out, int pitch, int w, int h) {
  if (w <= 0 || h <= 0) return;
  if (w != w_ || h != h_) {
    w_ = w;
    h_ = h;
    columns_ = ScaleTaps(ScreenWidth, w);
    rows_ = ScaleTaps(ScreenHeight, h);
    upper_.assign(static_cast<std::size_t>(w), 0);
    lower_.assign(static_cast<std::size_t>(w), 0);
  }
  int upperRow = -1, lowerRow = -1;
  // Page row r scaled across, into one of the two row buffers, reusing what is there.
  auto scaled = [&](int r) -> const std::uint32_t* {
    if (r == upperRow) return upper_.data();
    if (r == lowerRow) return lower_.data();
    // Rows only move down: the buffer of the lower-numbered row is the one to reuse.
    const bool intoUpper = upperRow < lowerRow;
    std::vector<std::uint32_t>& into = intoUpper ? upper_ : lower_;
    Row(page + static_cast<std::size_t>(r) * ScreenWidth, colours, into.data());
    (intoUpper ? upperRow : lowerRow) = r;
    return into.data();
  };
  for (int y = 0; y < h; ++y) {
    const ScaleTap tap = rows_[y];
    std::uint32_t* line = out + static_cast<std::size_t>(y) * pitch;
    const std::uint32_t* a = scaled(tap.Index);
    if (tap.Weight == 0) {
      std::memcpy(line, a, static_cast<std::size_t>(w) * sizeof *line);
      continue;
    }
    const std::uint32_t* b = scaled(tap.Index + 1);
    const std::uint32_t weight = static_cast<std::uint32_t>(tap.Weight);
    for (int x = 0; x < w; ++x) line[x] = a[x] == b[x] ? a[x] : Blend(a[x], b[x], weight);
  }
}

}  // namespace platform::sdl
