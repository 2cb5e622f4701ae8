// SDL's key-down and text events onto the shared PC key table, plus the keys the window keeps
// for itself. Pure: no window or SDL state is needed.
#pragma once
#include <SDL_keyboard.h>

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/Keys.h"

namespace platform::sdl {

enum class WindowKey : std::uint8_t {
  None,
  ToggleFullScreen,
  Screenshot,
  SoundCapture,
  VideoCapture
};

struct KeyResult {
  std::optional<InputEvent> Event;  // for the game
  WindowKey Window = WindowKey::None;
};

// The shared table's view of an SDL key-down: SDL's scancodes are HID usages.
KeyPress ToKeyPress(const SDL_Keysym& key, KeyRepeat repeat);

class DesktopKeys {
 public:
  KeyResult KeyDown(const SDL_Keysym& key, KeyRepeat repeat);
  std::vector<InputEvent> Text(std::string_view utf8) { return keys_.Text(utf8); }

 private:
  KeyTranslator keys_;
};

}  // namespace platform::sdl
