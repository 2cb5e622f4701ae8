// The document sum: the running sum of the text and the reading of the file in blocks.
#include "game/DocChecksum.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>

#include "platform/DocumentFile.h"
#include "platform/UserFolders.h"

namespace game {

namespace {

constexpr unsigned char CtrlZ = 26, CR = 13, LF = 10;
constexpr std::size_t MaxLine = 255;
constexpr std::size_t BlockSize = 64 * 1024;

bool SameLetters(const std::string& a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    auto lower = [](char c) {
      return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

// DOS names ignore letter case; find the document however its name is written there.
std::optional<std::filesystem::path> FindIn(const std::filesystem::path& folder) {
  std::error_code ec;
  if (std::filesystem::exists(folder / DocumentName, ec)) return folder / DocumentName;
  for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
    if (SameLetters(entry.path().filename().string(), DocumentName)) return entry.path();
  }
  return std::nullopt;
}

std::string Shown(const std::filesystem::path& path) { return platform::ShownPath(path).string(); }

// The first carriage return or Ctrl-Z in [from, to), or to.
const unsigned char* LineEnd(const unsigned char* from, const unsigned char* to) {
  if (from == to) return to;
  if (const void* cr = std::memchr(from, CR, to - from)) to = static_cast<const unsigned char*>(cr);
  const void* ctrlZ = std::memchr(from, CtrlZ, to - from);
  return ctrlZ != nullptr ? static_cast<const unsigned char*>(ctrlZ) : to;
}

// Eight characters at a time: a document of a gigabyte is summed in well under a second.
constexpr std::uint64_t EachByte = 0x0101010101010101u;

// The bytes of word equal to b, as their top bits. Exact up to the first such byte; bytes above
// it may show too, which only the search for the first one reads.
std::uint64_t BytesEqual(std::uint64_t word, unsigned char b) {
  const std::uint64_t x = word ^ (EachByte * b);
  return (x - EachByte) & ~x & (EachByte * 0x80);
}

// The first byte is the lowest, on any machine.
std::uint64_t LoadWord(const unsigned char* p) {
  std::uint64_t word;
  std::memcpy(&word, p, sizeof word);
  if constexpr (std::endian::native == std::endian::big) word = __builtin_bswap64(word);
  return word;
}

// The bytes of word added in pairs into four 16-bit lanes, of at most 510 each; LaneSum adds
// the lanes up.
constexpr std::uint64_t Low = 0x00FF00FF00FF00FFu;
std::uint64_t PairSums(std::uint64_t word) { return (word & Low) + ((word >> 8) & Low); }
unsigned LaneSum(std::uint64_t lanes) {
  return static_cast<unsigned>((lanes * 0x0001000100010001u) >> 48);
}

}  // namespace

// Each line counts up to 255 characters before its carriage return; a line feed right after the
// carriage return belongs to it; a Ctrl-Z ends the text.
void TextSum::Add(std::string_view bytes) {
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  const auto* const end = p + bytes.size();
  unsigned sum = sum_;  // wraps modulo 65536 when stored back
  std::size_t taken = taken_;
  Where where = where_;
  while (p < end && where != Where::Ended) {
    if (where == Where::AfterCarriageReturn) {
      where = Where::InLine;
      taken = 0;
      if (*p == LF) ++p;
      continue;
    }
    // At most 32 words fit before the 255th character: no lane passes 32 * 510.
    std::uint64_t lanes = 0;
    while (end - p >= 8 && MaxLine - taken >= 8) {
      const std::uint64_t word = LoadWord(p);
      const std::uint64_t stops = BytesEqual(word, CR) | BytesEqual(word, CtrlZ);
      if (stops != 0) {
        // The characters before the first stop count; the stop itself is taken below.
        const int before = std::countr_zero(stops) / 8;
        lanes += PairSums(word & ((std::uint64_t{1} << (8 * before)) - 1));
        taken += before;
        p += before;
        break;
      }
      lanes += PairSums(word);
      taken += 8;
      p += 8;
    }
    sum += LaneSum(lanes);
    if (taken == MaxLine) p = LineEnd(p, end);  // past the 255th character: read, not counted
    if (p == end) break;
    const unsigned char c = *p++;
    if (c == CR) {
      where = Where::AfterCarriageReturn;
    } else if (c == CtrlZ) {
      where = Where::Ended;
    } else {
      sum += c;
      ++taken;
    }
  }
  sum_ = static_cast<std::uint16_t>(sum);
  taken_ = taken;
  where_ = where;
}

std::uint16_t SumOfText(std::string_view bytes) {
  TextSum text;
  text.Add(bytes);
  return text.Sum();
}

std::vector<std::filesystem::path> DocumentFolders() {
  std::vector<std::filesystem::path> folders{"."};
  const auto& data = platform::DataFolders();
  folders.insert(folders.end(), data.begin(), data.end());
  return folders;
}

std::optional<std::filesystem::path> FindDocument() {
  for (const auto& folder : DocumentFolders()) {
    if (auto found = FindIn(folder)) return found;
  }
  return std::nullopt;
}

std::string DocumentProblem() {
  const std::optional<std::filesystem::path> found = FindDocument();
  if (!found) {
    std::string line = std::string(DocumentName) + " is missing; looked in ";
    const auto folders = DocumentFolders();
    for (std::size_t i = 0; i < folders.size(); ++i) line += (i ? ", " : "") + Shown(folders[i]);
    return line;
  }
  const platform::RegularFile file(*found);
  if (file.Error() != platform::OpenError::None)
    return Shown(*found) + " cannot be read as a document";
  return Shown(*found) + " has been modified";
}

void DocChecksum(std::uint16_t& Sum) {
  const std::optional<std::filesystem::path> found = FindDocument();
  platform::RegularFile file(found.value_or(DocumentName));
  if (file.Error() != platform::OpenError::None) {
    Sum = static_cast<std::uint16_t>(file.Error());
    return;
  }
  TextSum text;
  std::array<char, BlockSize> block;
  // A read error after the open ends the reading: the sum covers what was read.
  while (!text.Ended()) {
    const std::size_t got = file.Read(block);
    if (got == 0) break;
    text.Add({block.data(), got});
  }
  Sum = text.Sum();
}

}  // namespace game
