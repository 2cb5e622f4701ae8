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

// A rectangle from (X0, Y0) up to but not including (X1, Y1).
struct Area {
  int X0 = 0, Y0 = 0, X1 = 0, Y1 = 0;
  bool Empty() const { return X0 >= X1 || Y0 >= Y1; }
  bool operator==(const Area&) const = default;
};

// The smallest area of a page (ScreenWidth x ScreenHeight) holding every pixel that differs
// between the two; empty when none does.
Area ChangedArea(const std::uint8_t* before, const std::uint8_t* after);
// The page split into `across` x `down` nearly equal cells, and the changed area of each cell
// within it, the cells where nothing changed left out: scattered changes make a few small
// areas instead of one large one. At most ScreenWidth / 8 cells across.
std::vector<Area> ChangedAreas(const std::uint8_t* before, const std::uint8_t* after, int across,
                               int down);

class SharpScale {
 public:
  // Draws a page of colour numbers (ScreenWidth x ScreenHeight, low four bits used) as w x h
  // pixels at `out`, `pitch` pixels from row to row, but only the output pixels that show some
  // of `changed` (page pixels); returns those, in output pixels. `colours` are the 16 colours
  // as 32-bit pixels with 8-bit channels in any order: blends are made byte by byte.
  Area Draw(const std::uint8_t* page, const std::array<std::uint32_t, 16>& colours,
            std::uint32_t* out, int pitch, int w, int h, const Area& changed);

 private:
  // An output column: the pair of page pixels it shows and where its weight's blend table starts.
  struct Column {
    std::uint16_t Left, Right;
    std::uint32_t Table;
  };
  void Row(const std::uint8_t* pageRow, std::uint32_t* out, int x0, int x1) const;

  int w_ = 0, h_ = 0;
  std::vector<Column> columns_;
  std::vector<ScaleTap> rows_;
  std::vector<int> weights_;  // the distinct column weights, 0 first
  // For each weight, the blend of every pair of the 16 colours: [table + left * 16 + right].
  std::vector<std::uint32_t> blends_;
  std::array<std::uint32_t, 16> colours_{};
  bool blendsValid_ = false;
  // Page rows as output rows, the two that the current output row blends.
  std::vector<std::uint32_t> upper_, lower_;
};

}  // namespace platform::sdl
