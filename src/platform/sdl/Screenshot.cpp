// Claiming a screenshot's name with O_EXCL, folder after folder, and writing the PNG into it.
#include "platform/sdl/Screenshot.h"

#include <fcntl.h>
#include <png.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/ScreenshotName.h"
#include "platform/UserFolders.h"

namespace platform::sdl {

namespace {

// The page as exact 8-bit RGB, encoded in memory, so that writing it gives the system's own
// reason for a failure (a full disk) instead of libpng's "write error".
std::optional<std::vector<std::uint8_t>> EncodePng(const std::uint8_t* pixels,
                                                   const Palette& palette, std::string& error) {
  std::vector<std::uint8_t> rgb(static_cast<std::size_t>(ScreenWidth) * ScreenHeight * 3);
  for (std::size_t i = 0; i < rgb.size() / 3; ++i) {
    const Rgb c = palette[pixels[i] & 15];
    rgb[3 * i] = c.R;
    rgb[3 * i + 1] = c.G;
    rgb[3 * i + 2] = c.B;
  }
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  image.width = ScreenWidth;
  image.height = ScreenHeight;
  image.format = PNG_FORMAT_RGB;
  std::vector<std::uint8_t> png(PNG_IMAGE_PNG_SIZE_MAX(image));
  png_alloc_size_t size = png.size();
  const int ok =
      png_image_write_to_memory(&image, png.data(), &size, 0, rgb.data(), ScreenWidth * 3, nullptr);
  if (ok == 0) error = image.message;
  png_image_free(&image);
  if (ok == 0) return std::nullopt;
  png.resize(size);
  return png;
}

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
