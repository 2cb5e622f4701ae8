// SDL's scancodes, keycodes and modifiers as the shared key table takes them; Alt+Enter, F11,
// Print Screen and Ctrl+F5 to Ctrl+F7 stay with the window.
#include "platform/sdl/KeyMap.h"

namespace platform::sdl {

namespace {

// SDL numbers its own keys from 257 on; below that its scancodes are the keyboard page's usages.
constexpr int FirstSdlOnlyScancode = 257;

bool AltDown(Uint16 mod) {
  // AltGr reports itself as Mode on layouts that type with it: that is text, not Alt.
  return (mod & KMOD_ALT) != 0 && (mod & KMOD_MODE) == 0;
}

}  // namespace

KeyPress ToKeyPress(const SDL_Keysym& key, KeyRepeat repeat) {
  KeyPress press;
  const int sc = key.scancode;
  press.Usage = sc > 0 && sc < FirstSdlOnlyScancode ? static_cast<std::uint16_t>(sc) : 0;
  // Some keyboards report Pause with an unusual scancode; its keycode tells.
  if (key.sym == SDLK_PAUSE) press.Usage = hid::Pause;
  // Keys without a character have keycodes made from their scan code.
  if ((key.sym & SDLK_SCANCODE_MASK) == 0 && key.sym > 0) {
    press.Character = static_cast<char32_t>(key.sym);
  }
  KeyMods mods = KeyMods::None;
  if ((key.mod & KMOD_SHIFT) != 0) mods = mods | KeyMods::Shift;
  if ((key.mod & KMOD_CTRL) != 0) mods = mods | KeyMods::Ctrl;
  if (AltDown(key.mod)) mods = mods | KeyMods::Alt;
  if ((key.mod & KMOD_NUM) != 0) mods = mods | KeyMods::NumLock;
  press.Mods = mods;
  press.Repeat = repeat;
  return press;
}

KeyResult DesktopKeys::KeyDown(const SDL_Keysym& key, KeyRepeat repeat) {
  const SDL_Scancode sc = key.scancode;
  const bool ctrl = (key.mod & KMOD_CTRL) != 0;
  WindowKey window = WindowKey::None;
  if ((sc == SDL_SCANCODE_RETURN || sc == SDL_SCANCODE_KP_ENTER) && AltDown(key.mod)) {
    window = WindowKey::ToggleFullScreen;
  } else if (sc == SDL_SCANCODE_F11) {
    window = WindowKey::ToggleFullScreen;
  } else if (sc == SDL_SCANCODE_PRINTSCREEN || (sc == SDL_SCANCODE_F5 && ctrl)) {
    window = WindowKey::Screenshot;
  } else if (sc == SDL_SCANCODE_F6 && ctrl) {
    window = WindowKey::SoundCapture;
  } else if (sc == SDL_SCANCODE_F7 && ctrl) {
    window = WindowKey::VideoCapture;
  }
  if (window != WindowKey::None) {
    keys_.KeptByBackend();
    // Held down, the key acts once.
    return {std::nullopt, repeat == KeyRepeat::Repeat ? WindowKey::None : window};
  }
  return {keys_.KeyDown(ToKeyPress(key, repeat)), WindowKey::None};
}

}  // namespace platform::sdl
