// The companion document's character sum, checked at start-up.
#pragma once
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace game {

inline constexpr char DocumentName[] = "Paramoro.doc";
// The sum of the document delivered with the game.
inline constexpr std::uint16_t ExpectedDocSum = 9363;

// Where the document is looked for, in order: the current folder, then the platform's data
// folders (where an installed game keeps it).
std::vector<std::filesystem::path> DocumentFolders();
// The document in the first of them that holds an entry of its name in any letter case.
std::optional<std::filesystem::path> FindDocument();

// The document's sum, or the open's nonzero error code (2: no such file) when it cannot be read.
// Only a regular file is a document; it is read in blocks, so memory stays the same at any size.
void DocChecksum(std::uint16_t& Sum);
// Standard error's line when the sum is wrong, without its prefix: the document is missing (and
// where it was looked for), cannot be read, or has been modified (and where it is).
std::string DocumentProblem();
// The sum of a document's bytes, read as DocChecksum reads the file.
std::uint16_t SumOfText(std::string_view bytes);

// The sum taken as the bytes arrive, in pieces cut anywhere: the same sum as SumOfText of them all.
class TextSum {
 public:
  void Add(std::string_view bytes);
  // After a Ctrl-Z nothing more counts.
  bool Ended() const { return where_ == Where::Ended; }
  std::uint16_t Sum() const { return sum_; }

 private:
  enum class Where { InLine, AfterCarriageReturn, Ended };
  Where where_ = Where::InLine;
  std::size_t taken_ = 0;  // characters of the current line counted so far
  std::uint16_t sum_ = 0;
};

}  // namespace game
