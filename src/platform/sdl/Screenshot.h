// Screenshots of the picture in view: the next free paramoro-NNNN.png in the first folder that
// takes it, and the one line that tells the player where it went or why it could not be saved.
#pragma once
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/Backend.h"

namespace platform::sdl {

struct SavedShot {
  std::optional<std::filesystem::path> Path;  // nullopt: no folder took it
  std::string Message;                        // for standard error, through Report
};

class Screenshots {
 public:
  // Folders best first; a folder that fails (unwritable, missing, full) passes on to the next.
  explicit Screenshots(std::vector<std::filesystem::path> folders);

  // Writes a 640 x 350 page of colour numbers through the palette; never overwrites a file.
  SavedShot Save(const std::uint8_t* pixels, const Palette& palette);

 private:
  std::vector<std::filesystem::path> folders_;
  std::vector<int> next_;  // per folder: the first number that may still be free
};

}  // namespace platform::sdl
