// Claiming a screenshot's name with O_EXCL, folder after folder, and writing the PNG.
#include "platform/sdl/Screenshot.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/UserFolders.h"
#include "platform/sdl/Png.h"

namespace platform::sdl {

namespace {

constexpr int LastNumber = 9999;

}  // namespace

Screenshots::Screenshots(std::vector<std::filesystem::path> folders)
    : folders_(std::move(folders)), next_(folders_.size(), 1) {}

SavedShot Screenshots::Save(const std::uint8_t* pixels, const Palette& palette) {
  std::string reasons;
  for (std::size_t f = 0; f < folders_.size(); ++f) {
    std::string reason = "every name up to paramoro-9999.png is taken";
    for (int n = next_[f]; n <= LastNumber; ++n) {
      char name[32];
      std::snprintf(name, sizeof name, "paramoro-%04d.png", n);
      const std::filesystem::path path = folders_[f] / name;
      // Claim the name first, so no file is ever overwritten.
      const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
      if (fd < 0) {
        if (errno == EEXIST) continue;
        reason = std::strerror(errno);
        break;
      }
      close(fd);
      next_[f] = n + 1;
      if (WritePng(path, pixels, palette)) {
        return {path, "paramoro: saved the picture as " + ShownPath(path).string()};
      }
      unlink(path.c_str());
      reason = "the file cannot be written";
      break;
    }
    reasons += (reasons.empty() ? "" : "; ") + ShownPath(folders_[f]).string() + ": " + reason;
  }
  return {std::nullopt, "paramoro: cannot save the picture (" + reasons + ")"};
}

}  // namespace platform::sdl
