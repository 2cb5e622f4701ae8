// The sharp 4:3 scale done on the processor, for windows drawn without a GPU: the same two
// stages as on the GPU, whole-number nearest first, then a short linear step at the seams.
#pragma once
#include <array>
#include <cstdint>
#include <vector>

namespace platform::sdl {

// Where one output pixel takes its colour along one axis: page pixel Index, blended with
// Index + 1 by Weight / 256 (0: Index alone).
struct ScaleTap {
  int Index = 0;
  int Weight = 0;
  bool operator==(const ScaleTap&) const = default;
};

// The taps of an axis of `source` pixels shown over `out` pixels: each source pixel becomes
// max(1, out / source) pixels, and that is linearly scaled to `out`, sampled at pixel centres.
std::vector<ScaleTap> ScaleTaps(int source, int out);

class SharpScale {
 public:
  // Draws a page of colour numbers (ScreenWidth x ScreenHeight, low four bits used) as w x h
  // pixels at `out`, `pitch` pixels from row to row. `colours` are the 16 colours as 32-bit
  // pixels with 8-bit channels in any order: blends are made byte by byte.
  void Draw(const std::uint8_t* page, const std::array<std::uint32_t, 16>& colours,
            std::uint32_t* out, int pitch, int w, int h);

 private:
  void Row(const std::uint8_t* pageRow, const std::array<std::uint32_t, 16>& colours,
           std::uint32_t* out) const;

  int w_ = 0, h_ = 0;
  std::vector<ScaleTap> columns_, rows_;
  // Page rows as output rows, the two that the current output row blends.
  std::vector<std::uint32_t> upper_, lower_;
};

}  // namespace platform::sdl
