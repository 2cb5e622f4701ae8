// Screenshots of the picture in view, as the window shows it or exactly: the next free
// paramoro-NNNN.png in the first folder that takes it, and the one line that tells the player
// where it went or why it could not be saved. The captures claim their names the same way.
#pragma once
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Backend.h"
#include "platform/sdl/Png.h"

namespace platform::sdl {

// A screenshot as seen: 4:3 with each page row three whole rows (1050 = 3 x 350), no row blended,
// and each column two whole columns before the short linear step to 1400; a size that fits a
// common 1920 x 1080 screen at 100 % and shares as a large picture.
constexpr int SeenWidth = 1400;
constexpr int SeenHeight = 1050;
// Square pixels over the same 13 1/3 x 10 cm as the exact picture's PageDensity.
constexpr PixelDensity SeenDensity{10500, 10500};

enum class ShotSize : std::uint8_t { Seen, Exact };
// PARAMORO_SCREENSHOT's value: "exact" saves the page's own 640 x 350 pixels; anything else, or
// unset, the picture as seen.
ShotSize ShotSizeFrom(const char* setting);

// A page of colour numbers through its palette, drawn w x h by the window's own sharp scale.
RgbImage SeenPicture(const std::uint8_t* pixels, const Palette& palette, int w, int h);

struct SavedShot {
  std::optional<std::filesystem::path> Path;  // nullopt: no folder took it
  std::string Message;                        // for standard error, through Report
};

// Writes the whole of data into fd and closes it; false with errno's reason.
bool WriteAndClose(int fd, const std::vector<std::uint8_t>& data, std::string& error);

class Screenshots {
 public:
  // Folders best first; a folder that fails (unwritable, missing, full) passes on to the next.
  Screenshots(std::vector<std::filesystem::path> folders, ShotSize size);

  // Writes a 640 x 350 page of colour numbers through the palette; never overwrites a file.
  SavedShot Save(const std::uint8_t* pixels, const Palette& palette);

  // Takes the file that was just claimed, open, and owns it: true when it is kept, false (with
  // the reason in `error`, the descriptor closed) to have it removed and the next folder tried.
  using Fill = std::function<bool(int fd, const std::filesystem::path& path, std::string& error)>;
  struct Claimed {
    std::optional<std::filesystem::path> Path;  // nullopt: no folder took it
    std::string Reasons;                        // each folder's, when none did
  };
  // The next free paramoro-NNNN<suffix> (".png", ".wav", ...), numbered on its own per suffix,
  // in the first folder whose file `fill` keeps; a name is claimed with O_EXCL, never reused.
  Claimed Claim(std::string_view suffix, const Fill& fill);

 private:
  std::vector<std::filesystem::path> folders_;
  ShotSize size_;
  // Per suffix and folder: the first number that may still be free.
  std::map<std::string, std::vector<int>, std::less<>> next_;
};

}  // namespace platform::sdl
