// Key codes as the PC BIOS stores them: character and scan code, or 0 and an extended code.
#include "platform/sdl/KeyMap.h"

#include <array>

#include "platform/CodePage437.h"

namespace platform::sdl {

namespace {

InputEvent Key(std::uint8_t ch, std::uint8_t scan) { return {InputKind::Key, ch, scan}; }

// Cursor and editing keys: plain, with Ctrl, with Alt.
struct NavCodes {
  std::uint8_t Plain, Ctrl, Alt;
};

std::optional<NavCodes> GrayKey(SDL_Scancode sc) {
  switch (sc) {
    case SDL_SCANCODE_HOME:
      return NavCodes{0x47, 0x77, 0x97};
    case SDL_SCANCODE_UP:
      return NavCodes{0x48, 0x8D, 0x98};
    case SDL_SCANCODE_PAGEUP:
      return NavCodes{0x49, 0x84, 0x99};
    case SDL_SCANCODE_LEFT:
      return NavCodes{0x4B, 0x73, 0x9B};
    case SDL_SCANCODE_RIGHT:
      return NavCodes{0x4D, 0x74, 0x9D};
    case SDL_SCANCODE_END:
      return NavCodes{0x4F, 0x75, 0x9F};
    case SDL_SCANCODE_DOWN:
      return NavCodes{0x50, 0x91, 0xA0};
    case SDL_SCANCODE_PAGEDOWN:
      return NavCodes{0x51, 0x76, 0xA1};
    case SDL_SCANCODE_INSERT:
      return NavCodes{0x52, 0x92, 0xA2};
    case SDL_SCANCODE_DELETE:
      return NavCodes{0x53, 0x93, 0xA3};
    default:
      return std::nullopt;
  }
}

// The keypad's digits and point with Num Lock off, as the cursor keys they carry.
std::optional<SDL_Scancode> KeypadAsCursor(SDL_Scancode sc) {
  switch (sc) {
    case SDL_SCANCODE_KP_7:
      return SDL_SCANCODE_HOME;
    case SDL_SCANCODE_KP_8:
      return SDL_SCANCODE_UP;
    case SDL_SCANCODE_KP_9:
      return SDL_SCANCODE_PAGEUP;
    case SDL_SCANCODE_KP_4:
      return SDL_SCANCODE_LEFT;
    case SDL_SCANCODE_KP_6:
      return SDL_SCANCODE_RIGHT;
    case SDL_SCANCODE_KP_1:
      return SDL_SCANCODE_END;
    case SDL_SCANCODE_KP_2:
      return SDL_SCANCODE_DOWN;
    case SDL_SCANCODE_KP_3:
      return SDL_SCANCODE_PAGEDOWN;
    case SDL_SCANCODE_KP_0:
      return SDL_SCANCODE_INSERT;
    case SDL_SCANCODE_KP_PERIOD:
      return SDL_SCANCODE_DELETE;
    default:
      return std::nullopt;
  }
}

bool IsKeypadDigitOrPoint(SDL_Scancode sc) {
  return KeypadAsCursor(sc).has_value() || sc == SDL_SCANCODE_KP_5;
}

// F1..F10 and F12: plain, Shift, Ctrl, Alt.
std::optional<std::array<std::uint8_t, 4>> FunctionKey(SDL_Scancode sc) {
  if (sc >= SDL_SCANCODE_F1 && sc <= SDL_SCANCODE_F10) {
    auto i = static_cast<std::uint8_t>(sc - SDL_SCANCODE_F1);
    return std::array<std::uint8_t, 4>{
        static_cast<std::uint8_t>(0x3B + i), static_cast<std::uint8_t>(0x54 + i),
        static_cast<std::uint8_t>(0x5E + i), static_cast<std::uint8_t>(0x68 + i)};
  }
  if (sc == SDL_SCANCODE_F12) return std::array<std::uint8_t, 4>{0x86, 0x88, 0x8A, 0x8C};
  return std::nullopt;
}

// Ctrl with a character key: the control codes the BIOS gives.
std::optional<std::uint8_t> ControlCode(SDL_Keycode sym) {
  if (sym >= SDLK_a && sym <= SDLK_z) return static_cast<std::uint8_t>(sym - SDLK_a + 1);
  switch (sym) {
    case SDLK_LEFTBRACKET:
      return 27;
    case SDLK_BACKSLASH:
      return 28;
    case SDLK_RIGHTBRACKET:
      return 29;
    case SDLK_6:
      return 30;
    case SDLK_MINUS:
      return 31;
    case SDLK_2:
      return 0;  // Ctrl+2 (Ctrl+@) is NUL with its own extended code
    default:
      return std::nullopt;
  }
}

// Alt with a character key: 0 and an extended code, letters by their physical key.
std::optional<std::uint8_t> AltCode(SDL_Keycode sym, SDL_Scancode sc) {
  if (sc >= SDL_SCANCODE_1 && sc <= SDL_SCANCODE_0) {
    return static_cast<std::uint8_t>(0x78 + (sc - SDL_SCANCODE_1));
  }
  if (sc == SDL_SCANCODE_MINUS) return 0x82;
  if (sc == SDL_SCANCODE_EQUALS) return 0x83;
  if (sym == SDLK_SPACE) return std::nullopt;
  std::uint8_t scan = PcScanCode(sc);
  if (scan == 0) return std::nullopt;
  return scan;
}

bool IsCharacterKey(SDL_Keycode sym) {
  // Keys without a character have keycodes made from their scan code.
  return sym != SDLK_UNKNOWN && (sym & SDLK_SCANCODE_MASK) == 0 && sym >= SDLK_SPACE &&
         sym != SDLK_DELETE;
}

// Decodes one UTF-8 sequence at `i`, moving past it; nullopt (and one byte on) when malformed.
std::optional<char32_t> NextUtf8(std::string_view s, std::size_t& i) {
  auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
  unsigned char lead = byte(i);
  int extra = lead < 0x80           ? 0
              : (lead >> 5) == 0x06 ? 1
              : (lead >> 4) == 0x0E ? 2
              : (lead >> 3) == 0x1E ? 3
                                    : -1;
  if (extra < 0 || i + static_cast<std::size_t>(extra) >= s.size()) {
    ++i;
    return std::nullopt;
  }
  char32_t c = extra == 0 ? lead : lead & (0x3F >> extra);
  for (int k = 1; k <= extra; ++k) {
    unsigned char next = byte(i + k);
    if ((next & 0xC0) != 0x80) {
      ++i;
      return std::nullopt;
    }
    c = (c << 6) | (next & 0x3F);
  }
  i += static_cast<std::size_t>(extra) + 1;
  return c;
}

}  // namespace

std::uint8_t PcScanCode(SDL_Scancode sc) {
  static constexpr std::uint8_t Letters[26] = {0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17,
                                               0x24, 0x25, 0x26, 0x32, 0x31, 0x18, 0x19, 0x10, 0x13,
                                               0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C};
  if (sc >= SDL_SCANCODE_A && sc <= SDL_SCANCODE_Z) return Letters[sc - SDL_SCANCODE_A];
  if (sc >= SDL_SCANCODE_1 && sc <= SDL_SCANCODE_0) {
    return static_cast<std::uint8_t>(0x02 + (sc - SDL_SCANCODE_1));
  }
  if (sc >= SDL_SCANCODE_F1 && sc <= SDL_SCANCODE_F10) {
    return static_cast<std::uint8_t>(0x3B + (sc - SDL_SCANCODE_F1));
  }
  if (auto gray = GrayKey(sc)) return gray->Plain;
  switch (sc) {
    case SDL_SCANCODE_ESCAPE:
      return 0x01;
    case SDL_SCANCODE_MINUS:
      return 0x0C;
    case SDL_SCANCODE_EQUALS:
      return 0x0D;
    case SDL_SCANCODE_BACKSPACE:
      return 0x0E;
    case SDL_SCANCODE_TAB:
      return 0x0F;
    case SDL_SCANCODE_LEFTBRACKET:
      return 0x1A;
    case SDL_SCANCODE_RIGHTBRACKET:
      return 0x1B;
    case SDL_SCANCODE_RETURN:
      return 0x1C;
    case SDL_SCANCODE_KP_ENTER:
      return 0x1C;
    case SDL_SCANCODE_SEMICOLON:
      return 0x27;
    case SDL_SCANCODE_APOSTROPHE:
      return 0x28;
    case SDL_SCANCODE_GRAVE:
      return 0x29;
    case SDL_SCANCODE_BACKSLASH:
      return 0x2B;
    case SDL_SCANCODE_NONUSHASH:
      return 0x2B;
    case SDL_SCANCODE_COMMA:
      return 0x33;
    case SDL_SCANCODE_PERIOD:
      return 0x34;
    case SDL_SCANCODE_SLASH:
      return 0x35;
    case SDL_SCANCODE_KP_DIVIDE:
      return 0x35;
    case SDL_SCANCODE_KP_MULTIPLY:
      return 0x37;
    case SDL_SCANCODE_SPACE:
      return 0x39;
    case SDL_SCANCODE_KP_7:
      return 0x47;
    case SDL_SCANCODE_KP_8:
      return 0x48;
    case SDL_SCANCODE_KP_9:
      return 0x49;
    case SDL_SCANCODE_KP_MINUS:
      return 0x4A;
    case SDL_SCANCODE_KP_4:
      return 0x4B;
    case SDL_SCANCODE_KP_5:
      return 0x4C;
    case SDL_SCANCODE_KP_6:
      return 0x4D;
    case SDL_SCANCODE_KP_PLUS:
      return 0x4E;
    case SDL_SCANCODE_KP_1:
      return 0x4F;
    case SDL_SCANCODE_KP_2:
      return 0x50;
    case SDL_SCANCODE_KP_3:
      return 0x51;
    case SDL_SCANCODE_KP_0:
      return 0x52;
    case SDL_SCANCODE_KP_PERIOD:
      return 0x53;
    case SDL_SCANCODE_NONUSBACKSLASH:
      return 0x56;
    case SDL_SCANCODE_F11:
      return 0x57;
    case SDL_SCANCODE_F12:
      return 0x58;
    default:
      return 0;
  }
}

std::optional<std::uint8_t> ToCodePage437(char32_t c) {
  if (c >= 0x20 && c < 0x7F) return static_cast<std::uint8_t>(c);
  if (c == 0x03B2) c = 0x00DF;  // Greek beta shares the German sharp s
  if (c == 0x03BC) c = 0x00B5;  // Greek mu shares the micro sign
  for (std::size_t i = 0x80; i < CodePage437.size(); ++i) {
    if (CodePage437[i] == c) return static_cast<std::uint8_t>(i);
  }
  return std::nullopt;
}

KeyResult KeyTranslator::KeyDown(const SDL_Keysym& key, bool repeat) {
  const SDL_Scancode sc = key.scancode;
  const SDL_Keycode sym = key.sym;
  const bool shift = (key.mod & KMOD_SHIFT) != 0;
  const bool ctrl = (key.mod & KMOD_CTRL) != 0;
  // AltGr reports itself as Mode on layouts that type with it: that is text, not Alt.
  const bool alt = (key.mod & KMOD_ALT) != 0 && (key.mod & KMOD_MODE) == 0;
  const bool numLock = (key.mod & KMOD_NUM) != 0;

  auto emit = [this](InputEvent e) {
    dropText_ = true;
    return KeyResult{e, WindowKey::None};
  };
  auto window = [this, repeat](WindowKey w) {
    dropText_ = true;
    return KeyResult{std::nullopt, repeat ? WindowKey::None : w};
  };

  // The window's own keys.
  if ((sc == SDL_SCANCODE_RETURN || sc == SDL_SCANCODE_KP_ENTER) && alt) {
    return window(WindowKey::ToggleFullScreen);
  }
  if (sc == SDL_SCANCODE_F11) return window(WindowKey::ToggleFullScreen);
  if (sc == SDL_SCANCODE_PRINTSCREEN || (sc == SDL_SCANCODE_F5 && ctrl)) {
    return window(WindowKey::Screenshot);
  }

  // Ctrl-Break, and Ctrl+Scroll Lock for keyboards without a Pause key.
  if (sc == SDL_SCANCODE_PAUSE || sym == SDLK_PAUSE || sc == SDL_SCANCODE_SCROLLLOCK) {
    if (!ctrl) return {};
    return emit({InputKind::Break, 0, 0});
  }

  if (auto f = FunctionKey(sc)) {
    std::uint8_t code = alt ? (*f)[3] : ctrl ? (*f)[2] : shift ? (*f)[1] : (*f)[0];
    return emit(Key(0, code));
  }

  // The keypad's digits carry cursor keys while Num Lock is off; with it on they type digits.
  if (IsKeypadDigitOrPoint(sc)) {
    if (numLock) {
      if (alt || ctrl) return {};
      textScan_ = PcScanCode(sc);
      dropText_ = false;
      return {};
    }
    if (alt) return {};  // Alt with the keypad composes a code in DOS: not offered here
    if (sc == SDL_SCANCODE_KP_5) return emit(Key(0, ctrl ? 0x8F : 0x4C));
    NavCodes nav = *GrayKey(*KeypadAsCursor(sc));
    return emit(Key(0, ctrl ? nav.Ctrl : nav.Plain));
  }
  if (auto nav = GrayKey(sc)) return emit(Key(0, alt ? nav->Alt : ctrl ? nav->Ctrl : nav->Plain));
  if (sc == SDL_SCANCODE_KP_DIVIDE || sc == SDL_SCANCODE_KP_MULTIPLY ||
      sc == SDL_SCANCODE_KP_MINUS || sc == SDL_SCANCODE_KP_PLUS) {
    textScan_ = PcScanCode(sc);
    dropText_ = alt || ctrl;
    return {};
  }

  switch (sc) {
    case SDL_SCANCODE_RETURN:
    case SDL_SCANCODE_KP_ENTER:
      return emit(ctrl ? Key(10, 0x1C) : Key(13, 0x1C));
    case SDL_SCANCODE_BACKSPACE:
      return emit(alt ? Key(0, 0x0E) : ctrl ? Key(127, 0x0E) : Key(8, 0x0E));
    case SDL_SCANCODE_ESCAPE:
      return emit(alt ? Key(0, 0x01) : Key(27, 0x01));
    case SDL_SCANCODE_TAB:
      return emit(alt ? Key(0, 0xA5) : ctrl ? Key(0, 0x94) : shift ? Key(0, 0x0F) : Key(9, 0x0F));
    default:
      break;
  }

  if (!IsCharacterKey(sym)) return {};  // modifiers and keys the PC did not have
  const std::uint8_t scan = PcScanCode(sc);
  if (alt) {
    if (auto code = AltCode(sym, sc)) return emit(Key(0, *code));
    dropText_ = true;
    return {};
  }
  if (ctrl) {
    if (auto code = ControlCode(sym)) return emit(*code == 0 ? Key(0, 0x03) : Key(*code, scan));
    dropText_ = true;
    return {};
  }
  // A character: it comes with the text event that follows.
  textScan_ = scan;
  dropText_ = false;
  return {};
}

std::vector<InputEvent> KeyTranslator::Text(std::string_view utf8) {
  std::vector<InputEvent> events;
  if (dropText_) return events;
  for (std::size_t i = 0; i < utf8.size();) {
    auto c = NextUtf8(utf8, i);
    if (!c) continue;
    auto pc = ToCodePage437(*c);
    if (!pc) continue;
    events.push_back(Key(*pc, events.empty() ? textScan_ : 0));
  }
  textScan_ = 0;
  return events;
}

}  // namespace platform::sdl
