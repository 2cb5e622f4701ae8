#include "game/DocChecksum.h"

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>

namespace game {

namespace {

constexpr char CtrlZ = 26, CR = 13, LF = 10;
constexpr std::size_t MaxLine = 255;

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

// DOS names ignore letter case; find the document however its name is written here.
std::filesystem::path FindDocument() {
  std::error_code ec;
  if (std::filesystem::exists(DocumentName, ec)) return DocumentName;
  for (const auto& entry : std::filesystem::directory_iterator(".", ec)) {
    if (SameLetters(entry.path().filename().string(), DocumentName)) return entry.path();
  }
  return DocumentName;
}

std::uint16_t OpenError(int err) {
  switch (err) {
    case ENOENT:
      return 2;  // file not found
    case EMFILE:
      return 4;  // too many open files
    default:
      return 5;  // access denied
  }
}

}  // namespace

std::uint16_t SumOfText(std::string_view bytes) {
  std::uint16_t sum = 0;
  std::size_t pos = 0;
  const std::size_t end = bytes.size();
  do {
    // One line: up to the carriage return, at most 255 characters, never past Ctrl-Z.
    std::size_t taken = 0;
    while (pos < end && taken < MaxLine && bytes[pos] != CR && bytes[pos] != CtrlZ) {
      sum = static_cast<std::uint16_t>(sum + static_cast<unsigned char>(bytes[pos]));
      ++pos;
      ++taken;
    }
    // The rest of the line, its carriage return and a line feed right after it.
    while (pos < end && bytes[pos] != CtrlZ) {
      if (bytes[pos++] == CR) {
        if (pos < end && bytes[pos] == LF) ++pos;
        break;
      }
    }
  } while (pos < end && bytes[pos] != CtrlZ);
  return sum;
}

void DocChecksum(std::uint16_t& Sum) {
  const std::filesystem::path path = FindDocument();
  std::error_code ec;
  if (std::filesystem::is_directory(path, ec)) {
    Sum = 5;  // access denied, as DOS says of a directory
    return;
  }
  errno = 0;
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) {
    Sum = OpenError(errno);
    return;
  }
  std::string bytes;
  char buffer[4096];
  std::size_t got;
  // A read error after the open ends the reading: the sum covers what was read.
  while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) bytes.append(buffer, got);
  std::fclose(file);
  Sum = SumOfText(bytes);
}

}  // namespace game
