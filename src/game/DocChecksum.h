// The companion document's character sum, checked at start-up.
#pragma once
#include <cstdint>
#include <string_view>

namespace game {

inline constexpr char DocumentName[] = "Paramoro.doc";
// The sum of the document delivered with the game.
inline constexpr std::uint16_t ExpectedDocSum = 9363;

// The document's sum, or the open's nonzero error code (2: no such file) when it cannot be read.
void DocChecksum(std::uint16_t& Sum);
// The sum of a document's bytes, read as DocChecksum reads the file.
std::uint16_t SumOfText(std::string_view bytes);

}  // namespace game
