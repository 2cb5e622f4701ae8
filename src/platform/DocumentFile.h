// DOS's reading of a text file of the current folder: only a regular file opens, and opening
// never waits on a pipe or a device.
#pragma once
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>

namespace platform {

// DOS's codes for a failed open.
enum class OpenError : std::uint16_t { None = 0, NotFound = 2, TooManyFiles = 4, AccessDenied = 5 };

// A regular file open for reading, links followed. A folder, a pipe or a device of that name is
// refused (access denied) without being read.
class RegularFile {
 public:
  explicit RegularFile(const std::filesystem::path& path);
  ~RegularFile();
  RegularFile(const RegularFile&) = delete;
  RegularFile& operator=(const RegularFile&) = delete;

  OpenError Error() const { return error_; }
  // Up to buffer.size() bytes; 0 at the end of the file, on a read error or when not open.
  // During a run, a run told to end (a signal, the window closed) ends here, however much of
  // the file is left.
  std::size_t Read(std::span<char> buffer);

 private:
  int fd_ = -1;
  OpenError error_ = OpenError::None;
};

}  // namespace platform
