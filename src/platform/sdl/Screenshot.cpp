// Claiming a capture's name with O_EXCL, folder after folder; screenshots as seen or exact, written
// into the name claimed.
#include "platform/sdl/Screenshot.h"

#include <fcntl.h>
#include <strings.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>

#include "platform/ScreenshotName.h"
#include "platform/UserFolders.h"
#include "platform/sdl/SharpScale.h"

namespace platform::sdl {

// Turns a page of colour numbers into a PNG and puts it in a file newly created for it. Save hands
// Claim a callback that encodes the picture and writes it with WriteAndClose. Claim creates the
// file first and then runs the callback on its descriptor. When either step fails, the folder's
// reason is noted and the next folder gets its turn. The numbers reached are kept in next_ between
// calls, so a later search does not begin again at 1.
ShotSize ShotSizeFrom(const char* setting) {
  return setting != nullptr && strcasecmp(setting, "exact") == 0 ? ShotSize::Exact : ShotSize::Seen;
}

RgbImage SeenPicture(const std::uint8_t* pixels, const Palette& palette, int w, int h) {
  std::array<std::uint32_t, 16> colours{};
  for (int c = 0; c < 16; ++c) {
    // Packed as 0xRRGGBB, the order in which the shifts below take the channels apart again.
    colours[c] =
        std::uint32_t{palette[c].R} << 16 | std::uint32_t{palette[c].G} << 8 | palette[c].B;
  }
  std::vector<std::uint32_t> scaled(static_cast<std::size_t>(w) * h);
  // A new SharpScale has no tables yet, so this call builds them. The changed area is the whole
  // page, so the whole image is drawn.
  SharpScale().Draw(pixels, colours, scaled.data(), w, w, h, {0, 0, ScreenWidth, ScreenHeight});
  RgbImage image{w, h, std::vector<std::uint8_t>(scaled.size() * 3)};
  for (std::size_t i = 0; i < scaled.size(); ++i) {
    image.Pixels[3 * i] = static_cast<std::uint8_t>(scaled[i] >> 16);
    image.Pixels[3 * i + 1] = static_cast<std::uint8_t>(scaled[i] >> 8);
    image.Pixels[3 * i + 2] = static_cast<std::uint8_t>(scaled[i]);
  }
  return image;
}

bool WriteAndClose(int fd, const std::vector<std::uint8_t>& data, std::string& error) {
  std::size_t done = 0;
  while (done < data.size()) {
    const ssize_t n = write(fd, data.data() + done, data.size() - done);
    if (n < 0 && errno == EINTR) continue;
    // A return of 0 sets no errno and would repeat for ever, so it ends the write as EIO.
    if (n <= 0) {
      error = std::strerror(n < 0 ? errno : EIO);
      close(fd);
      return false;
    }
    done += static_cast<std::size_t>(n);
  }
  // An error from an earlier write may show only here, so the file counts as written only if the
  // close succeeds too.
  if (close(fd) != 0) {
    error = std::strerror(errno);
    return false;
  }
  return true;
}

Screenshots::Screenshots(std::vector<std::filesystem::path> folders, ShotSize size)
    : folders_(std::move(folders)), size_(size) {}

Screenshots::Claimed Screenshots::Claim(std::string_view suffix, const Fill& fill) {
  auto numbers = next_.find(suffix);
  if (numbers == next_.end()) {
    // One counter for each folder, in the order of folders_, each starting at 1.
    numbers = next_.emplace(std::string(suffix), std::vector<int>(folders_.size(), 1)).first;
  }
  std::vector<int>& next = numbers->second;
  auto name = [&](int n) {
    return std::filesystem::path(ScreenshotName(n)).replace_extension(std::string(suffix));
  };
  std::string reasons;
  for (std::size_t f = 0; f < folders_.size(); ++f) {
    std::string reason = "every name up to " + name(LastScreenshotNumber).string() + " is taken";
    for (int n = next[f]; n <= LastScreenshotNumber; ++n) {
      const std::filesystem::path path = folders_[f] / name(n);
      // Claim the name first, so no file is ever overwritten.
      const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
      if (fd < 0) {
        if (errno == EEXIST) continue;
        reason = std::strerror(errno);
        break;
      }
      // Moved on before the fill, so this number is not tried again here even if the file is
      // removed.
      next[f] = n + 1;
      std::string error;
      if (fill(fd, path, error)) return {path, {}};
      unlink(path.c_str());
      reason = "the file cannot be written: " + error;
      break;
    }
    reasons += (reasons.empty() ? "" : "; ") + ShownPath(folders_[f]).string() + ": " + reason;
  }
  return {std::nullopt, reasons};
}

SavedShot Screenshots::Save(const std::uint8_t* pixels, const Palette& palette) {
  std::optional<std::vector<std::uint8_t>> png;  // encoded once, for whichever folder takes it
  std::string encodeError;
  const Claimed claimed =
      Claim(ScreenshotSuffix, [&](int fd, const std::filesystem::path&, std::string& error) {
        // A failed encoding leaves its reason in encodeError, so the next folder gets the same
        // answer without another attempt.
        if (!png && encodeError.empty()) {
          png = size_ == ShotSize::Exact
                    ? EncodePng(pixels, palette, encodeError)
                    : EncodePng(SeenPicture(pixels, palette, SeenWidth, SeenHeight), SeenDensity,
                                encodeError);
        }
        if (!png) {
          error = encodeError;
          close(fd);
          return false;
        }
        return WriteAndClose(fd, *png, error);
      });
  if (claimed.Path)
    return {claimed.Path, "saved the picture as " + ShownPath(*claimed.Path).string()};
  return {std::nullopt, "cannot save the picture (" + claimed.Reasons + ")"};
}

}  // namespace platform::sdl
