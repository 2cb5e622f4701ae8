// The PC keyboard as every backend feeds it: physical keys (USB HID usages, which SDL's scancodes
// and the browser's KeyboardEvent.code both name) and typed text, turned into the key codes the
// BIOS keyboard buffer holds. One table for all backends; each keeps its own window keys.
#pragma once
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/Backend.h"

namespace platform {

// Usages of the keyboard page (07h) for the keys the translator treats by name. SDL_Scancode
// values are these numbers; the browser's code names are given by UsageFromCode.
namespace hid {
constexpr std::uint16_t A = 0x04, Z = 0x1D;
constexpr std::uint16_t Digit1 = 0x1E, Digit0 = 0x27;
constexpr std::uint16_t Enter = 0x28, Escape = 0x29, Backspace = 0x2A, Tab = 0x2B, Space = 0x2C;
constexpr std::uint16_t Minus = 0x2D, Equal = 0x2E, BracketLeft = 0x2F, BracketRight = 0x30,
                        Backslash = 0x31, IntlHash = 0x32, Semicolon = 0x33, Quote = 0x34,
                        Backquote = 0x35, Comma = 0x36, Period = 0x37, Slash = 0x38,
                        CapsLock = 0x39;
constexpr std::uint16_t F1 = 0x3A, F5 = 0x3E, F10 = 0x43, F11 = 0x44, F12 = 0x45;
constexpr std::uint16_t PrintScreen = 0x46, ScrollLock = 0x47, Pause = 0x48;
constexpr std::uint16_t Insert = 0x49, Home = 0x4A, PageUp = 0x4B, Delete = 0x4C, End = 0x4D,
                        PageDown = 0x4E, ArrowRight = 0x4F, ArrowLeft = 0x50, ArrowDown = 0x51,
                        ArrowUp = 0x52;
constexpr std::uint16_t NumLock = 0x53, NumpadDivide = 0x54, NumpadMultiply = 0x55,
                        NumpadSubtract = 0x56, NumpadAdd = 0x57, NumpadEnter = 0x58;
constexpr std::uint16_t Numpad1 = 0x59, Numpad2 = 0x5A, Numpad3 = 0x5B, Numpad4 = 0x5C,
                        Numpad5 = 0x5D, Numpad6 = 0x5E, Numpad7 = 0x5F, Numpad8 = 0x60,
                        Numpad9 = 0x61, Numpad0 = 0x62, NumpadDecimal = 0x63;
constexpr std::uint16_t IntlBackslash = 0x64;  // the key left of Z on ISO keyboards
constexpr std::uint16_t ControlLeft = 0xE0, ShiftLeft = 0xE1, AltLeft = 0xE2, MetaLeft = 0xE3,
                        ControlRight = 0xE4, ShiftRight = 0xE5, AltRight = 0xE6, MetaRight = 0xE7;
}  // namespace hid

enum class KeyMods : std::uint8_t { None = 0, Shift = 1, Ctrl = 2, Alt = 4, NumLock = 8 };
constexpr KeyMods operator|(KeyMods a, KeyMods b) {
  return static_cast<KeyMods>(static_cast<std::uint8_t>(a) | static_cast<std::uint8_t>(b));
}
constexpr bool Has(KeyMods set, KeyMods mod) {
  return (static_cast<std::uint8_t>(set) & static_cast<std::uint8_t>(mod)) != 0;
}

enum class KeyRepeat : std::uint8_t { First, Repeat };

// One key-down as a backend sees it.
struct KeyPress {
  std::uint16_t Usage = 0;  // 0 or anything unknown: a key the PC did not have
  // What the key types in the user's layout, without modifiers (SDL's keycode of a printable
  // key; the browser's KeyboardEvent.key when it is one character); 0 for keys that type none.
  char32_t Character = 0;
  // Alt is the left or right Alt as a modifier; AltGr typing a character is not Alt.
  KeyMods Mods = KeyMods::None;
  KeyRepeat Repeat = KeyRepeat::First;
};

// A printable key sends a key-down and then its text: the key-down gives the scan code, the text
// the character. Keys handled at key-down (Alt+letter, arrows, Enter) swallow the text that may
// follow them.
class KeyTranslator {
 public:
  // The key for the game, if this key-down gives one now.
  std::optional<InputEvent> KeyDown(const KeyPress& key);
  // The backend kept the key just pressed for itself (full screen, screenshot): the text that may
  // follow it is not the game's either.
  void KeptByBackend() { dropText_ = true; }
  // Typed text, UTF-8: a key for each character of the PC set, the first with the scan code of
  // the key that typed it.
  std::vector<InputEvent> Text(std::string_view utf8);

 private:
  std::uint8_t textScan_ = 0;
  bool dropText_ = false;
};

// The PC scan code of a physical key, 0 when it has none.
std::uint8_t PcScanCode(std::uint16_t usage);
// A Unicode character in the PC character set (code page 437), if it is there.
std::optional<std::uint8_t> ToCodePage437(char32_t c);
// The usage of a KeyboardEvent.code name ("KeyA", "Numpad7", "Pause"), for the keys the PC had
// and the modifiers; nullopt for the others.
std::optional<std::uint16_t> UsageFromCode(std::string_view code);

}  // namespace platform
