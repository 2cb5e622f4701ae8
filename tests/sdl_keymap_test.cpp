// The desktop key mapping: SDL key-down and text events to the codes the PC BIOS stores.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/sdl/KeyMap.h"

namespace {

using platform::InputEvent;
using platform::InputKind;
using platform::KeyRepeat;
using platform::ToCodePage437;
using platform::sdl::DesktopKeys;
using platform::sdl::KeyResult;
using platform::sdl::WindowKey;

// Scancode and keycode are given separately, so a case can put a letter where another keyboard
// layout has it. The fields not set here are zero.
SDL_Keysym Sym(SDL_Scancode sc, SDL_Keycode key, Uint16 mod = KMOD_NONE) {
  SDL_Keysym k{};
  k.scancode = sc;
  k.sym = key;
  k.mod = mod;
  return k;
}

// The character comes first, then the scan code. A character of 0 marks a key known by its scan
// code alone, as Up is (0, 0x48).
InputEvent Key(std::uint8_t ch, std::uint8_t scan) { return {InputKind::Key, ch, scan}; }

// Writes events as text, so that two lists compare as strings and a failure prints them in full.
// After the number of its kind, Key('a', 0x1E) reads 97,30 within its brackets; no events give an
// empty string.
std::string Show(const std::vector<InputEvent>& events) {
  std::string s;
  for (const InputEvent& e : events) {
    for (int part : {static_cast<int>(e.Kind), int{e.Char}, int{e.Scan}}) {
      // An empty string or a closing bracket means a new event starts here; otherwise the part
      // follows another one of the same event and takes a comma.
      s += s.empty() || s.back() == ')' ? "(" : ",";
      s += std::to_string(part);
    }
    s += ")";
  }
  return s;
}

// A key press as SDL delivers it: the key-down, then the text it types, if any.
std::vector<InputEvent> Press(DesktopKeys& keys, const SDL_Keysym& sym, const char* text,
                              WindowKey* window = nullptr) {
  std::vector<InputEvent> out;
  // The key-down must come before the text: DesktopKeys remembers the key's scan code from it, and
  // whether the text that follows is to be dropped.
  KeyResult r = keys.KeyDown(sym, KeyRepeat::First);
  // Keys that type a character give no event here; theirs comes from Text below. Enter, arrows and
  // function keys give theirs at once.
  if (r.Event) out.push_back(*r.Event);
  if (window != nullptr) *window = r.Window;
  if (text != nullptr) {
    for (const InputEvent& e : keys.Text(text)) out.push_back(e);
  }
  return out;
}

// Expected is everything the press may produce, so an empty list says that nothing reaches the
// game.
struct PressCase {
  const char* Name;
  SDL_Keysym Key;
  const char* Text;  // what SDL's text event carries after the key-down, nullptr for none
  std::vector<InputEvent> Expected;
};

// The scan code follows the key's place and the character follows the text: an AZERTY "a" typed on
// the Q key is ('a', 0x10). Where a key-down already settles the event, text that comes after it
// adds nothing, as with Tab and Alt+X.
TEST(SdlKeyMap, KeysBecomeBiosCodes) {
  const Uint16 num = KMOD_NUM;
  // Function keys change scan code with the modifier: F1 is 0x3B but Shift+F1 0x54, F10 is 0x44
  // but Ctrl+F10 0x67. The keypad's 8 keeps 0x48 either way; Num Lock only decides whether the
  // character is 0 or '8'. Right Alt alone counts as Alt, while right Alt with KMOD_MODE is AltGr
  // and lets the text through. Ctrl with a letter gives its place in the alphabet, so Ctrl+C is 3.
  const std::vector<PressCase> cases = {
      {"letter", Sym(SDL_SCANCODE_A, SDLK_a), "a", {Key('a', 0x1E)}},
      {"shifted letter", Sym(SDL_SCANCODE_A, SDLK_a, KMOD_LSHIFT), "A", {Key('A', 0x1E)}},
      {"digit", Sym(SDL_SCANCODE_7, SDLK_7), "7", {Key('7', 0x08)}},
      {"space", Sym(SDL_SCANCODE_SPACE, SDLK_SPACE), " ", {Key(' ', 0x39)}},
      {"AZERTY a on the Q key", Sym(SDL_SCANCODE_Q, SDLK_a), "a", {Key('a', 0x10)}},
      {"accented letter", Sym(SDL_SCANCODE_2, SDLK_2), "\xC3\xA9", {Key(0x82, 0x03)}},
      {"Enter", Sym(SDL_SCANCODE_RETURN, SDLK_RETURN), nullptr, {Key(13, 0x1C)}},
      {"keypad Enter", Sym(SDL_SCANCODE_KP_ENTER, SDLK_KP_ENTER), nullptr, {Key(13, 0x1C)}},
      {"Ctrl+Enter", Sym(SDL_SCANCODE_RETURN, SDLK_RETURN, KMOD_LCTRL), nullptr, {Key(10, 0x1C)}},
      {"Backspace", Sym(SDL_SCANCODE_BACKSPACE, SDLK_BACKSPACE), nullptr, {Key(8, 0x0E)}},
      {"Escape", Sym(SDL_SCANCODE_ESCAPE, SDLK_ESCAPE), nullptr, {Key(27, 0x01)}},
      {"Tab", Sym(SDL_SCANCODE_TAB, SDLK_TAB), "\t", {Key(9, 0x0F)}},
      {"Shift+Tab", Sym(SDL_SCANCODE_TAB, SDLK_TAB, KMOD_LSHIFT), nullptr, {Key(0, 0x0F)}},
      {"Up", Sym(SDL_SCANCODE_UP, SDLK_UP), nullptr, {Key(0, 0x48)}},
      {"Left", Sym(SDL_SCANCODE_LEFT, SDLK_LEFT), nullptr, {Key(0, 0x4B)}},
      {"Ctrl+Right", Sym(SDL_SCANCODE_RIGHT, SDLK_RIGHT, KMOD_RCTRL), nullptr, {Key(0, 0x74)}},
      {"Home", Sym(SDL_SCANCODE_HOME, SDLK_HOME), nullptr, {Key(0, 0x47)}},
      {"End", Sym(SDL_SCANCODE_END, SDLK_END), nullptr, {Key(0, 0x4F)}},
      {"Page Up", Sym(SDL_SCANCODE_PAGEUP, SDLK_PAGEUP), nullptr, {Key(0, 0x49)}},
      {"Page Down", Sym(SDL_SCANCODE_PAGEDOWN, SDLK_PAGEDOWN), nullptr, {Key(0, 0x51)}},
      {"Insert", Sym(SDL_SCANCODE_INSERT, SDLK_INSERT), nullptr, {Key(0, 0x52)}},
      {"Delete", Sym(SDL_SCANCODE_DELETE, SDLK_DELETE), nullptr, {Key(0, 0x53)}},
      {"F1", Sym(SDL_SCANCODE_F1, SDLK_F1), nullptr, {Key(0, 0x3B)}},
      {"F10", Sym(SDL_SCANCODE_F10, SDLK_F10), nullptr, {Key(0, 0x44)}},
      {"Shift+F1", Sym(SDL_SCANCODE_F1, SDLK_F1, KMOD_LSHIFT), nullptr, {Key(0, 0x54)}},
      {"Ctrl+F10", Sym(SDL_SCANCODE_F10, SDLK_F10, KMOD_LCTRL), nullptr, {Key(0, 0x67)}},
      {"Alt+F2", Sym(SDL_SCANCODE_F2, SDLK_F2, KMOD_LALT), nullptr, {Key(0, 0x69)}},
      {"F12", Sym(SDL_SCANCODE_F12, SDLK_F12), nullptr, {Key(0, 0x86)}},
      {"keypad 8, Num Lock off", Sym(SDL_SCANCODE_KP_8, SDLK_KP_8), nullptr, {Key(0, 0x48)}},
      {"keypad 1, Num Lock off", Sym(SDL_SCANCODE_KP_1, SDLK_KP_1), nullptr, {Key(0, 0x4F)}},
      {"keypad 0, Num Lock off", Sym(SDL_SCANCODE_KP_0, SDLK_KP_0), nullptr, {Key(0, 0x52)}},
      {"keypad point, Num Lock off",
       Sym(SDL_SCANCODE_KP_PERIOD, SDLK_KP_PERIOD),
       nullptr,
       {Key(0, 0x53)}},
      {"keypad 5, Num Lock off", Sym(SDL_SCANCODE_KP_5, SDLK_KP_5), nullptr, {Key(0, 0x4C)}},
      {"keypad 8, Num Lock on", Sym(SDL_SCANCODE_KP_8, SDLK_KP_8, num), "8", {Key('8', 0x48)}},
      {"keypad plus", Sym(SDL_SCANCODE_KP_PLUS, SDLK_KP_PLUS), "+", {Key('+', 0x4E)}},
      {"Alt+letter swallows its text", Sym(SDL_SCANCODE_X, SDLK_x, KMOD_LALT), "x", {Key(0, 0x2D)}},
      {"Alt+digit", Sym(SDL_SCANCODE_1, SDLK_1, KMOD_RALT), "1", {Key(0, 0x78)}},
      {"AltGr types text",
       Sym(SDL_SCANCODE_Q, SDLK_q, KMOD_RALT | KMOD_MODE),
       "@",
       {Key('@', 0x10)}},
      {"Ctrl+letter", Sym(SDL_SCANCODE_C, SDLK_c, KMOD_LCTRL), nullptr, {Key(3, 0x2E)}},
      {"Ctrl+Pause is Break",
       Sym(SDL_SCANCODE_PAUSE, SDLK_PAUSE, KMOD_LCTRL),
       nullptr,
       {{InputKind::Break, 0, 0}}},
      {"Ctrl+Scroll Lock is Break",
       Sym(SDL_SCANCODE_SCROLLLOCK, SDLK_SCROLLLOCK, KMOD_RCTRL),
       nullptr,
       {{InputKind::Break, 0, 0}}},
      {"Pause alone", Sym(SDL_SCANCODE_PAUSE, SDLK_PAUSE), nullptr, {}},
      {"a modifier alone", Sym(SDL_SCANCODE_LSHIFT, SDLK_LSHIFT, KMOD_LSHIFT), nullptr, {}},
      {"character outside the PC set", Sym(SDL_SCANCODE_E, SDLK_e), "\xE2\x82\xAC", {}},
  };
  for (const PressCase& c : cases) {
    // A new mapper for each case, so that no remembered scan code or dropped text carries over
    // from the one before.
    DesktopKeys keys;
    EXPECT_EQ(Show(Press(keys, c.Key, c.Text)), Show(c.Expected)) << c.Name;
  }
}

// Keys the window keeps for itself come back as a WindowKey with no event, even where the same key
// with other modifiers belongs to the game.
TEST(SdlKeyMap, WindowKeysNeverReachTheGame) {
  struct Case {
    const char* Name;
    SDL_Keysym Key;
    WindowKey Expected;
  };
  const Case cases[] = {
      {"Alt+Enter", Sym(SDL_SCANCODE_RETURN, SDLK_RETURN, KMOD_LALT), WindowKey::ToggleFullScreen},
      {"Alt+keypad Enter", Sym(SDL_SCANCODE_KP_ENTER, SDLK_KP_ENTER, KMOD_RALT),
       WindowKey::ToggleFullScreen},
      {"F11", Sym(SDL_SCANCODE_F11, SDLK_F11), WindowKey::ToggleFullScreen},
      {"Print Screen", Sym(SDL_SCANCODE_PRINTSCREEN, SDLK_PRINTSCREEN), WindowKey::Screenshot},
      {"Ctrl+F5", Sym(SDL_SCANCODE_F5, SDLK_F5, KMOD_LCTRL), WindowKey::Screenshot},
  };
  for (const Case& c : cases) {
    DesktopKeys keys;
    WindowKey window = WindowKey::None;
    // The text "x" is sent along on purpose: it must be dropped too, or the window's key would
    // type into the game.
    EXPECT_EQ(Show(Press(keys, c.Key, "x", &window)), "") << c.Name;
    EXPECT_EQ(window, c.Expected) << c.Name;
    // Held down, the key acts once.
    KeyResult held = keys.KeyDown(c.Key, KeyRepeat::Repeat);
    // Without this, holding Alt+Enter would switch full screen back and forth at each repeat.
    EXPECT_FALSE(held.Event.has_value()) << c.Name;
    EXPECT_EQ(held.Window, WindowKey::None) << c.Name;
  }
  // Plain F5 is the game's.
  DesktopKeys keys;
  // F5 is the fifth from 0x3B, hence 0x3F; only Ctrl turns it into a screenshot.
  EXPECT_EQ(Show(Press(keys, Sym(SDL_SCANCODE_F5, SDLK_F5), nullptr)), Show({Key(0, 0x3F)}));
}

// Repeats reach the game by both ways: an arrow's from the key-down itself, a letter's from the
// text that follows each key-down.
TEST(SdlKeyMap, HeldKeysRepeat) {
  DesktopKeys keys;
  const SDL_Keysym down = Sym(SDL_SCANCODE_DOWN, SDLK_DOWN);
  const SDL_Keysym b = Sym(SDL_SCANCODE_B, SDLK_b);
  std::vector<InputEvent> got;
  for (KeyRepeat repeat : {KeyRepeat::First, KeyRepeat::Repeat, KeyRepeat::Repeat}) {
    if (auto r = keys.KeyDown(down, repeat); r.Event) got.push_back(*r.Event);
  }
  for (KeyRepeat repeat : {KeyRepeat::First, KeyRepeat::Repeat}) {
    // The result is not looked at, since a letter's event comes from Text; the call is needed for
    // the scan code 0x30 that the text then takes.
    keys.KeyDown(b, repeat);
    for (auto e : keys.Text("b")) got.push_back(e);
  }
  // Three presses of Down and two of b, in the order they came, with none merged or lost.
  EXPECT_EQ(Show(got),
            Show({Key(0, 0x50), Key(0, 0x50), Key(0, 0x50), Key('b', 0x30), Key('b', 0x30)}));
}

TEST(SdlKeyMap, TextWithoutKeyDownAndSeveralCharacters) {
  DesktopKeys keys;
  // An input method commits a word at once: every character, the first with the last key's scan.
  keys.KeyDown(Sym(SDL_SCANCODE_U, SDLK_u), KeyRepeat::First);
  // The literal is split because a hex escape takes every hex digit after it: written as one, "b"
  // and "e" would become part of \xBC. The first character uses up the U key's scan code 0x16, and
  // the rest get 0.
  EXPECT_EQ(Show(keys.Text("\xC3\xBC"
                           "ber")),
            Show({Key(0x81, 0x16), Key('b', 0), Key('e', 0), Key('r', 0)}));
  // Malformed UTF-8 is skipped, the rest kept.
  keys.KeyDown(Sym(SDL_SCANCODE_O, SDLK_o), KeyRepeat::First);
  // \xC3 opens a two-byte character, but "(" cannot continue it, so that byte alone is dropped. It
  // does not use up the scan code: "(" still gets the O key's 0x18.
  EXPECT_EQ(Show(keys.Text("\xC3(o")), Show({Key('(', 0x18), Key('o', 0)}));
  // After a key handled at key-down, a stray text event is not doubled into the buffer.
  keys.KeyDown(Sym(SDL_SCANCODE_RETURN, SDLK_RETURN), KeyRepeat::First);
  // Enter was already delivered at its key-down, so its text must give nothing.
  EXPECT_TRUE(keys.Text("\r").empty());
}

// Several characters may share one code, as the code page has a single sign for them: sharp s and
// Greek beta are both 0xE1, the micro sign and Greek mu both 0xE6.
TEST(SdlKeyMap, CodePage437) {
  const std::pair<char32_t, int> cases[] = {
      {U'A', 'A'},       {U'~', '~'},       {U'\u00C7', 0x80}, {U'\u00E9', 0x82}, {U'\u00FF', 0x98},
      {U'\u00A3', 0x9C}, {U'\u00F1', 0xA4}, {U'\u2591', 0xB0}, {U'\u2588', 0xDB}, {U'\u00DF', 0xE1},
      {U'\u03B2', 0xE1}, {U'\u00B5', 0xE6}, {U'\u03BC', 0xE6}, {U'\u00B0', 0xF8}, {U'\u00A0', 0xFF},
  };
  for (auto [c, code] : cases) {
    // An ASSERT, because the next line reads the value, which must not be done on an empty
    // optional.
    ASSERT_TRUE(ToCodePage437(c).has_value()) << static_cast<int>(c);
    EXPECT_EQ(*ToCodePage437(c), code) << static_cast<int>(c);
  }
  // Two characters the code page lacks and two control characters: each must give no code at all
  // rather than a substitute.
  for (char32_t missing : {U'\u20AC', U'\u0001', U'\u007F', U'\u4E2D'}) {
    EXPECT_FALSE(ToCodePage437(missing).has_value()) << static_cast<int>(missing);
  }
}

// Both names for a key must lead to the same number, which is the USB keyboard usage that SDL's
// scancodes follow: "KeyA" and SDL_SCANCODE_A are both 4.
TEST(SdlKeyMap, BrowserCodeNamesAreSdlScancodes) {
  // The two backends share the table only if both name each key by the same usage.
  const std::pair<const char*, SDL_Scancode> cases[] = {
      {"KeyA", SDL_SCANCODE_A},
      {"KeyZ", SDL_SCANCODE_Z},
      {"Digit1", SDL_SCANCODE_1},
      {"Digit9", SDL_SCANCODE_9},
      {"Digit0", SDL_SCANCODE_0},
      {"Enter", SDL_SCANCODE_RETURN},
      {"Escape", SDL_SCANCODE_ESCAPE},
      {"Backspace", SDL_SCANCODE_BACKSPACE},
      {"Tab", SDL_SCANCODE_TAB},
      {"Space", SDL_SCANCODE_SPACE},
      {"Minus", SDL_SCANCODE_MINUS},
      {"Equal", SDL_SCANCODE_EQUALS},
      {"BracketLeft", SDL_SCANCODE_LEFTBRACKET},
      {"BracketRight", SDL_SCANCODE_RIGHTBRACKET},
      {"Backslash", SDL_SCANCODE_BACKSLASH},
      {"IntlHash", SDL_SCANCODE_NONUSHASH},
      {"Semicolon", SDL_SCANCODE_SEMICOLON},
      {"Quote", SDL_SCANCODE_APOSTROPHE},
      {"Backquote", SDL_SCANCODE_GRAVE},
      {"Comma", SDL_SCANCODE_COMMA},
      {"Period", SDL_SCANCODE_PERIOD},
      {"Slash", SDL_SCANCODE_SLASH},
      {"CapsLock", SDL_SCANCODE_CAPSLOCK},
      {"F1", SDL_SCANCODE_F1},
      {"F9", SDL_SCANCODE_F9},
      {"F10", SDL_SCANCODE_F10},
      {"F11", SDL_SCANCODE_F11},
      {"F12", SDL_SCANCODE_F12},
      {"PrintScreen", SDL_SCANCODE_PRINTSCREEN},
      {"ScrollLock", SDL_SCANCODE_SCROLLLOCK},
      {"Pause", SDL_SCANCODE_PAUSE},
      {"Insert", SDL_SCANCODE_INSERT},
      {"Home", SDL_SCANCODE_HOME},
      {"PageUp", SDL_SCANCODE_PAGEUP},
      {"Delete", SDL_SCANCODE_DELETE},
      {"End", SDL_SCANCODE_END},
      {"PageDown", SDL_SCANCODE_PAGEDOWN},
      {"ArrowRight", SDL_SCANCODE_RIGHT},
      {"ArrowLeft", SDL_SCANCODE_LEFT},
      {"ArrowDown", SDL_SCANCODE_DOWN},
      {"ArrowUp", SDL_SCANCODE_UP},
      {"NumLock", SDL_SCANCODE_NUMLOCKCLEAR},
      {"NumpadDivide", SDL_SCANCODE_KP_DIVIDE},
      {"NumpadMultiply", SDL_SCANCODE_KP_MULTIPLY},
      {"NumpadSubtract", SDL_SCANCODE_KP_MINUS},
      {"NumpadAdd", SDL_SCANCODE_KP_PLUS},
      {"NumpadEnter", SDL_SCANCODE_KP_ENTER},
      {"Numpad1", SDL_SCANCODE_KP_1},
      {"Numpad5", SDL_SCANCODE_KP_5},
      {"Numpad9", SDL_SCANCODE_KP_9},
      {"Numpad0", SDL_SCANCODE_KP_0},
      {"NumpadDecimal", SDL_SCANCODE_KP_PERIOD},
      {"IntlBackslash", SDL_SCANCODE_NONUSBACKSLASH},
      {"ControlLeft", SDL_SCANCODE_LCTRL},
      {"ShiftLeft", SDL_SCANCODE_LSHIFT},
      {"AltLeft", SDL_SCANCODE_LALT},
      {"MetaLeft", SDL_SCANCODE_LGUI},
      {"ControlRight", SDL_SCANCODE_RCTRL},
      {"ShiftRight", SDL_SCANCODE_RSHIFT},
      {"AltRight", SDL_SCANCODE_RALT},
      {"MetaRight", SDL_SCANCODE_RGUI},
  };
  for (auto [code, scancode] : cases) {
    // Compared as an optional, so a name missing from the table fails with its name printed
    // instead of reading an empty value.
    EXPECT_EQ(platform::UsageFromCode(code), std::optional<std::uint16_t>(scancode)) << code;
    // The keycode is left unknown, so the usage can only have come from the scancode and does not
    // depend on the keyboard layout.
    EXPECT_EQ(platform::sdl::ToKeyPress(Sym(scancode, SDLK_UNKNOWN), KeyRepeat::First).Usage,
              scancode)
        << code;
  }
}

}  // namespace
