// The screen's words as a reader takes them in: rows of 8 x 8 cells, where the game types and
// erases one character at a time, and stacked texts such as a heart's caption.
#include "platform/ScreenText.h"

#include <algorithm>

#include "platform/CodePage437.h"
#include "platform/Utf8.h"

namespace platform {

namespace {

// Code 219 is the solid block the game draws in the page colour to blank a cell.
constexpr std::uint8_t BlankCell = 219;
// Texts at one point, each under the last by at most this much, read as one: the tallest
// line the game stacks is the Gothic font's 32 pixels.
constexpr int MaxLineGap = 48;

// Code 0 draws as an empty cell.
void AppendCode(std::string& out, std::uint8_t code) {
  AppendUtf8(out, code == 0 ? U' ' : CodePage437[code]);
}

std::string Trimmed(std::string s) {
  const auto first = s.find_first_not_of(' ');
  if (first == std::string::npos) return {};
  return s.substr(first, s.find_last_not_of(' ') - first + 1);
}

}  // namespace

void ScreenText::Drawn(const TextCall& call) {
  if (call.Page < 0 || call.Page >= static_cast<int>(pages_.size())) return;
  Page& page = pages_[static_cast<std::size_t>(call.Page)];
  ++sequence_;
  const bool cells = call.Style.Font == graphics::DefaultFont &&
                     call.Style.Horiz == graphics::LeftText && call.Style.Vert == graphics::TopText;
  if (cells)
    DrawCells(page, call);
  else
    DrawBlock(page, call);
}

void ScreenText::DrawCells(Page& page, const TextCall& call) {
  const int width = 8 * std::max(1, call.Style.CharSize);
  auto [it, fresh] = page.Rows.try_emplace(call.Y);
  Row& row = it->second;
  if (fresh) {
    row.First = sequence_;
    row.CellWidth = width;
  }
  int x = call.X;
  for (const char ch : call.Text) {
    const auto code = static_cast<std::uint8_t>(ch);
    if (code == BlankCell)
      row.Cells.erase(x);
    else
      row.Cells[x] = code;
    x += width;
  }
  if (row.Cells.empty()) page.Rows.erase(it);
}

void ScreenText::DrawBlock(Page& page, const TextCall& call) {
  if (!page.Blocks.empty()) {
    Block& last = page.Blocks.back();
    const int gap = call.Y - last.LastY;
    if (last.X == call.X && last.Style == call.Style && gap > 0 && gap <= MaxLineGap) {
      if (!call.Text.empty()) {
        if (!last.Text.empty()) last.Text += ' ';
        last.Text += call.Text;
      }
      last.LastY = call.Y;
      return;
    }
  }
  page.Blocks.push_back({sequence_, call.X, call.Y, call.Style, std::string(call.Text)});
}

void ScreenText::Cleared(int page) {
  if (page >= 0 && page < static_cast<int>(pages_.size())) {
    pages_[static_cast<std::size_t>(page)] = {};
  }
}

std::vector<std::string> ScreenText::Lines(int page) const {
  if (page < 0 || page >= static_cast<int>(pages_.size())) return {};
  const Page& p = pages_[static_cast<std::size_t>(page)];
  std::vector<std::pair<std::int64_t, std::string>> lines;
  for (const auto& [y, row] : p.Rows) {
    std::string line;
    int next = row.Cells.begin()->first;
    for (const auto& [x, code] : row.Cells) {
      // A gap of any width between cells reads as one space.
      if (x > next && !line.empty() && line.back() != ' ') line += ' ';
      AppendCode(line, code);
      next = x + row.CellWidth;
    }
    lines.emplace_back(row.First, Trimmed(std::move(line)));
  }
  for (const Block& block : p.Blocks) {
    std::string line;
    for (const char ch : block.Text) AppendCode(line, static_cast<std::uint8_t>(ch));
    lines.emplace_back(block.First, Trimmed(std::move(line)));
  }
  std::stable_sort(lines.begin(), lines.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<std::string> out;
  for (auto& [first, line] : lines) {
    if (!line.empty()) out.push_back(std::move(line));
  }
  return out;
}

}  // namespace platform
