// The processor's sharp scale: tap tables per axis, each page row scaled across once, output
// rows copied whole or blended from two of those.
#include "platform/sdl/SharpScale.h"

#include <algorithm>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "platform/Backend.h"

namespace platform::sdl {

namespace {

// a * (256 - w) + b * w, rounded, in each byte: two bytes at a time in 16-bit lanes.
std::uint32_t Blend(std::uint32_t a, std::uint32_t b, std::uint32_t w) {
  constexpr std::uint32_t Even = 0x00FF00FF;
  const std::uint32_t v = 256 - w;
  // Each byte has a 16-bit lane to itself. The largest sum is 255 * 256 + 128 = 65408, so nothing
  // carries into the next lane. Blending 0 with 255 at weight 64 gives 16448, and shifted by 8
  // that is 64.
  const std::uint32_t even = ((a & Even) * v + (b & Even) * w + 0x00800080) >> 8 & Even;
  // The odd bytes are moved down for the multiplication. Their results end up in the upper byte of
  // each lane, which is already their place in the pixel, so a mask is enough and no shift is
  // needed.
  const std::uint32_t odd = (((a >> 8) & Even) * v + ((b >> 8) & Even) * w + 0x00800080) & ~Even;
  return even | odd;
}

// Rows of a * (256 - w) + b * w, four pixels at a time where the processor allows.
void BlendRows(const std::uint32_t* a, const std::uint32_t* b, std::uint32_t* out, int count,
               std::uint32_t w) {
  int x = 0;
#if defined(__SSE2__)
  const __m128i zero = _mm_setzero_si128();
  const __m128i wa = _mm_set1_epi16(static_cast<short>(256 - w));
  const __m128i wb = _mm_set1_epi16(static_cast<short>(w));
  const __m128i half = _mm_set1_epi16(128);
  auto lanes = [&](__m128i pa, __m128i pb) {
    const __m128i sum =
        _mm_add_epi16(_mm_add_epi16(_mm_mullo_epi16(pa, wa), _mm_mullo_epi16(pb, wb)), half);
    // The sum can pass 32767, so the shift must be the logical one; an arithmetic shift would take
    // the top bit for a sign.
    return _mm_srli_epi16(sum, 8);
  };
  for (; x + 4 <= count; x += 4) {
    const __m128i va = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + x));
    const __m128i vb = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + x));
    const __m128i low = lanes(_mm_unpacklo_epi8(va, zero), _mm_unpacklo_epi8(vb, zero));
    const __m128i high = lanes(_mm_unpackhi_epi8(va, zero), _mm_unpackhi_epi8(vb, zero));
    // Every lane is at most 255 after the shift, so the saturating pack changes no value.
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x), _mm_packus_epi16(low, high));
  }
#endif
  // Takes the last one to three pixels, or the whole row without SSE2. Blend rounds as the lanes
  // do, so there is no visible change where one hands over to the other.
  for (; x < count; ++x) out[x] = Blend(a[x], b[x], w);
}

}  // namespace

std::vector<ScaleTap> ScaleTaps(int source, int out) {
  std::vector<ScaleTap> taps(static_cast<std::size_t>(std::max(out, 0)));
  if (source <= 0) return taps;
  // For 640 pixels shown over 1400, whole is 2 and stretched is 1280. When out is smaller than
  // source, whole stays 1 and the linear step does all the shrinking.
  const long long whole = std::max(1, out / source);
  const long long stretched = source * whole;
  for (int j = 0; j < out; ++j) {
    // The centre of output pixel j in stretched pixels, less a half: ((2j + 1) S - O) / 2O.
    const long long num = (2LL * j + 1) * stretched - out;
    // The sample lies at or before the centre of the first stretched pixel, so there is nothing to
    // its left to blend with.
    if (num <= 0) {
      taps[j] = {0, 0};
      continue;
    }
    const long long first = num / (2LL * out);
    // At the far edge there is no right neighbour. Ending here keeps Index + 1 inside the source
    // whenever a weight is not 0.
    if (first + 1 >= stretched) {
      taps[j] = {source - 1, 0};
      continue;
    }
    const int index = static_cast<int>(first / whole);
    if ((first + 1) / whole == index) {  // both neighbours are the same page pixel
      taps[j] = {index, 0};
      continue;
    }
    // The remainder as 256ths, rounded. For 640 over 1400 and j = 2, num is 5000, first is 1 and
    // the remainder is 2200 of 2800, so the tap is page pixel 0 with weight 201.
    const int weight = static_cast<int>((num % (2LL * out) * 256 + out) / (2LL * out));
    // Rounding can reach a full 256, which is the next pixel alone.
    if (weight >= 256) {
      taps[j] = {index + 1, 0};
    } else {
      taps[j] = {index, weight};
    }
  }
  return taps;
}

Area ChangedArea(const std::uint8_t* before, const std::uint8_t* after) {
  const std::vector<Area> areas = ChangedAreas(before, after, 1, 1);
  return areas.empty() ? Area{} : areas.front();
}

std::vector<Area> ChangedAreas(const std::uint8_t* before, const std::uint8_t* after, int across,
                               int down) {
  across = std::clamp(across, 1, ScreenWidth / 8);
  down = std::clamp(down, 1, ScreenHeight);
  // The cells start inside out, so the first mark sets exact bounds through min and max, and a
  // cell never marked stays Empty.
  std::vector<Area> cells(static_cast<std::size_t>(across) * down,
                          Area{ScreenWidth, ScreenHeight, 0, 0});
  for (int y = 0; y < ScreenHeight; ++y) {
    const std::uint8_t* a = before + static_cast<std::size_t>(y) * ScreenWidth;
    const std::uint8_t* b = after + static_cast<std::size_t>(y) * ScreenWidth;
    if (std::memcmp(a, b, ScreenWidth) == 0) continue;
    // With four cells down 350 rows, row 87 gives 348 / 350 = 0 and row 88 gives 352 / 350 = 1.
    Area* row = &cells[static_cast<std::size_t>(y * down / ScreenHeight) * across];
    // Cell c starts at c * ScreenWidth / across.
    auto cellOf = [&](int x) { return ((x + 1) * across - 1) / ScreenWidth; };
    auto mark = [&](int first, int last) {
      Area& cell = row[cellOf(first)];
      cell = {std::min(cell.X0, first), std::min(cell.Y0, y), std::max(cell.X1, last + 1), y + 1};
    };
    // Eight pixels at a time; a cell is at least eight wide, so a word spans one or two.
    for (int i = 0; i < ScreenWidth; i += 8) {
      std::uint64_t wa, wb;
      std::memcpy(&wa, a + i, 8);
      std::memcpy(&wb, b + i, 8);
      if (wa == wb) continue;
      // The two words differ, so both searches stop within these eight pixels.
      int first = i, last = i + 7;
      while (a[first] == b[first]) ++first;
      while (a[last] == b[last]) --last;
      // The first column of the next cell. With three cells across 640 pixels, the word at 208 has
      // its split at 213: columns 208 to 212 belong to one cell, 213 to 215 to the next.
      const int split = (cellOf(first) + 1) * ScreenWidth / across;
      if (last < split) {
        mark(first, last);
        continue;
      }
      // Each half is trimmed to its own changes. The pixels at first and last are known to differ,
      // so neither half can come out empty.
      int end = split - 1, start = split;
      while (end > first && a[end] == b[end]) --end;
      while (start < last && a[start] == b[start]) ++start;
      mark(first, end);
      mark(start, last);
    }
  }
  std::erase_if(cells, [](const Area& cell) { return cell.Empty(); });
  return cells;
}

void SharpScale::Row(const std::uint8_t* pageRow, std::uint32_t* out, int x0, int x1) const {
  const Column* const columns = columns_.data();
  const std::uint32_t* const blends = blends_.data();
  for (int x = x0; x < x1; ++x) {
    const Column c = columns[x];
    // Table is a multiple of 256, so the parts join without overlap: table 256, left 3 and right 5
    // give entry 309.
    out[x] = blends[c.Table | (pageRow[c.Left] & 15) << 4 | (pageRow[c.Right] & 15)];
  }
}

Area SharpScale::Draw(const std::uint8_t* page, const std::array<std::uint32_t, 16>& colours,
                      std::uint32_t* out, int pitch, int w, int h, const Area& changed) {
  if (w <= 0 || h <= 0 || changed.Empty()) return {};
  if (w != w_ || h != h_) {
    w_ = w;
    h_ = h;
    // Weight 0 always has table 0, even if no column uses it.
    weights_.assign(1, 0);
    columns_.clear();
    for (const ScaleTap& tap : ScaleTaps(ScreenWidth, w)) {
      auto known = std::find(weights_.begin(), weights_.end(), tap.Weight);
      if (known == weights_.end()) known = weights_.insert(weights_.end(), tap.Weight);
      // A column without a blend names the same pixel twice. That keeps the index within the row
      // and keeps the search for changed columns from counting a neighbour it does not show.
      const int right = tap.Weight == 0 ? tap.Index : tap.Index + 1;
      columns_.push_back({static_cast<std::uint16_t>(tap.Index), static_cast<std::uint16_t>(right),
                          static_cast<std::uint32_t>(known - weights_.begin()) * 256});
    }
    rows_ = ScaleTaps(ScreenHeight, h);
    upper_.assign(static_cast<std::size_t>(w), 0);
    lower_.assign(static_cast<std::size_t>(w), 0);
    blendsValid_ = false;
  }
  // The tables depend only on the weights and the colours, so they are kept from one draw to the
  // next until either changes.
  if (!blendsValid_ || colours != colours_) {
    colours_ = colours;
    blends_.resize(weights_.size() * 256);
    for (std::size_t t = 0; t < weights_.size(); ++t) {
      for (int a = 0; a < 16; ++a) {
        for (int b = 0; b < 16; ++b) {
          blends_[t * 256 + (a << 4 | b)] =
              weights_[t] == 0
                  ? colours[a]
                  : Blend(colours[a], colours[b], static_cast<std::uint32_t>(weights_[t]));
        }
      }
    }
    blendsValid_ = true;
  }
  // The output pixels that read a changed page pixel: taps only move forward, so a run.
  const int x0 =
      static_cast<int>(std::partition_point(columns_.begin(), columns_.end(),
                                            [&](const Column& c) { return c.Right < changed.X0; }) -
                       columns_.begin());
  // At 1400 wide, a change in page column 1 alone gives x0 = 2 and x1 = 5: output columns 2 to 4
  // read that pixel.
  const int x1 =
      static_cast<int>(std::partition_point(columns_.begin() + x0, columns_.end(),
                                            [&](const Column& c) { return c.Left < changed.X1; }) -
                       columns_.begin());
  // The last page row a tap reads, as Right is for a column.
  auto last = [](const ScaleTap& t) { return t.Index + (t.Weight != 0); };
  const int y0 = static_cast<int>(
      std::partition_point(rows_.begin(), rows_.end(),
                           [&](const ScaleTap& t) { return last(t) < changed.Y0; }) -
      rows_.begin());
  const int y1 = static_cast<int>(
      std::partition_point(rows_.begin() + y0, rows_.end(),
                           [&](const ScaleTap& t) { return t.Index < changed.Y1; }) -
      rows_.begin());
  // When the page is shrunk, a changed pixel may fall between the taps and show nowhere.
  if (x0 >= x1 || y0 >= y1) return {};
  // Nothing carries over from the last call: the page may have changed, and only x0 to x1 of each
  // buffer was filled.
  int upperRow = -1, lowerRow = -1;
  // Page row r scaled across, into one of the two row buffers, reusing what is there.
  auto scaled = [&](int r) -> const std::uint32_t* {
    if (r == upperRow) return upper_.data();
    if (r == lowerRow) return lower_.data();
    // Rows only move down: the buffer of the lower-numbered row is the one to reuse.
    const bool intoUpper = upperRow < lowerRow;
    std::vector<std::uint32_t>& into = intoUpper ? upper_ : lower_;
    Row(page + static_cast<std::size_t>(r) * ScreenWidth, into.data(), x0, x1);
    (intoUpper ? upperRow : lowerRow) = r;
    return into.data();
  };
  for (int y = y0; y < y1; ++y) {
    const ScaleTap tap = rows_[y];
    std::uint32_t* line = out + static_cast<std::size_t>(y) * pitch + x0;
    const std::uint32_t* a = scaled(tap.Index) + x0;
    if (tap.Weight == 0) {
      std::memcpy(line, a, static_cast<std::size_t>(x1 - x0) * sizeof *line);
      continue;
    }
    // This cannot overwrite the row behind a: if row Index + 1 is not held yet, the other buffer
    // has the lower number and is the one reused.
    const std::uint32_t* b = scaled(tap.Index + 1) + x0;
    BlendRows(a, b, line, x1 - x0, static_cast<std::uint32_t>(tap.Weight));
  }
  return {x0, y0, x1, y1};
}

}  // namespace platform::sdl
