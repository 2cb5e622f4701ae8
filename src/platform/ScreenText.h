// A copy of the text on each graphics page as a reader would take it in, for backends that hand
// the screen's words to assistive technology. It is told of every text drawn and page cleared.
#pragma once
#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "platform/Machine.h"

namespace platform {

class ScreenText {
 public:
  void Drawn(const TextCall& call);
  void Cleared(int page);
  // The page's lines in the order they first appeared, in UTF-8: a row of the 8 x 8 font's
  // cells as one line; texts stacked under one another at the same point (a caption, a title
  // over several lines) as one.
  std::vector<std::string> Lines(int page) const;

 private:
  struct Row {
    std::int64_t First = 0;             // when its first cell was drawn
    std::map<int, std::uint8_t> Cells;  // by left edge
    int CellWidth = 8;
  };
  struct Block {
    std::int64_t First = 0;
    int X = 0, LastY = 0;
    graphics::TextSettings Style;
    std::string Text;  // code page 437
  };
  struct Page {
    std::map<int, Row> Rows;  // by top edge
    std::vector<Block> Blocks;
  };
  void DrawCells(Page& page, const TextCall& call);
  void DrawBlock(Page& page, const TextCall& call);

  std::array<Page, 2> pages_;
  std::int64_t sequence_ = 0;
};

}  // namespace platform
