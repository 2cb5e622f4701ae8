// SDL key-down and text events turned into the PC's key codes, as the BIOS keyboard buffer holds
// them, plus the keys the window keeps for itself. Pure: no window or SDL state is needed.
#pragma once
#include <SDL_keyboard.h>

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/Backend.h"

namespace platform::sdl {

enum class WindowKey : std::uint8_t { None, ToggleFullScreen, Screenshot };

struct KeyResult {
  std::optional<InputEvent> Event;  // for the game
  WindowKey Window = WindowKey::None;
};

// A printable key sends a key-down and then its text: the key-down gives the scan code, the text
// the character. Keys handled at key-down (Alt+letter, arrows, window keys) swallow the text that
// may follow them.
class KeyTranslator {
 public:
  KeyResult KeyDown(const SDL_Keysym& key, bool repeat);
  std::vector<InputEvent> Text(std::string_view utf8);

 private:
  std::uint8_t textScan_ = 0;
  bool dropText_ = false;
};

// The PC scan code of a physical key, 0 when it has none.
std::uint8_t PcScanCode(SDL_Scancode scancode);
// A Unicode character in the PC character set (code page 437), if it is there.
std::optional<std::uint8_t> ToCodePage437(char32_t c);

}  // namespace platform::sdl
