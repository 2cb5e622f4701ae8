// Claiming a screenshot's name with O_EXCL, folder after folder, and writing the PNG into it.
#include "platform/sdl/Screenshot.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/ScreenshotName.h"
#include "platform/UserFolders.h"
#include "platform/sdl/Png.h"

namespace platform::sdl {

namespace {

// The whole of data into fd, then closed; errno's reason when that fails.
bool WriteAll(int fd, const std::vector<std::uint8_t>& data, std::string& error) {
  std::size_t done = 0;
  while (done < data.size()) {
    const ssize_t n = write(fd, data.data() + done, data.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      error = std::strerror(n < 0 ? errno : EIO);
      close(fd);
      return false;
    }
    done += static_cast<std::size_t>(n);
  }
  if (close(fd) != 0) {
    error = std::strerror(errno);
    return false;
  }
  return true;
}

}  // namespace

Screenshots::Screenshots(std::vector<std::filesystem::path> folders)
    : folders_(std::move(folders)), next_(folders_.size(), 1) {}

SavedShot Screenshots::Save(const std::uint8_t* pixels, const Palette& palette) {
  std::string reasons;
  std::optional<std::vector<std::uint8_t>> png;  // encoded once, for whichever folder takes it
  for (std::size_t f = 0; f < folders_.size(); ++f) {
    std::string reason = "every name up to " + ScreenshotName(LastScreenshotNumber) + " is taken";
    for (int n = next_[f]; n <= LastScreenshotNumber; ++n) {
      const std::filesystem::path path = folders_[f] / ScreenshotName(n);
      // Claim the name first, so no file is ever overwritten.
      const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
      if (fd < 0) {
        if (errno == EEXIST) continue;
        reason = std::strerror(errno);
        break;
      }
      next_[f] = n + 1;
      std::string error;
      if (!png) png = EncodePng(pixels, palette, error);
      if (png && WriteAll(fd, *png, error)) {
        return {path, "saved the picture as " + ShownPath(path).string()};
      }
      if (!png) close(fd);
      unlink(path.c_str());
      reason = "the file cannot be written: " + error;
      break;
    }
    reasons += (reasons.empty() ? "" : "; ") + ShownPath(folders_[f]).string() + ": " + reason;
  }
  return {std::nullopt, "cannot save the picture (" + reasons + ")"};
}

}  // namespace platform::sdl
