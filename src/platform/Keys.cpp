// Key codes as the PC BIOS stores them: character and scan code, or 0 and an extended code.
#include "platform/Keys.h"

#include <array>
#include <utility>

#include "platform/CodePage437.h"
#include "platform/Utf8.h"

namespace platform {

namespace {

// Turns key presses and typed text into the character and scan code pairs the game reads. KeyDown
// either returns a key at once or leaves the character to Text, which has to be called after it;
// the two share textScan_, the scan code waiting for its character, and dropText_, which tells
// Text to discard what it gets. The lookups work on USB usages, so a backend that has only browser
// code names goes through UsageFromCode first. Text maps each character to the PC set by way of
// ToCodePage437.
InputEvent Key(std::uint8_t ch, std::uint8_t scan) { return {InputKind::Key, ch, scan}; }

// Cursor and editing keys: plain, with Ctrl, with Alt.
struct NavCodes {
  // Extended codes, sent with character 0. Plain is also the key's scan code, which PcScanCode
  // relies on.
  std::uint8_t Plain, Ctrl, Alt;
};

// KeyDown uses this for the keypad too, after KeypadAsCursor has named the cursor key, so both
// blocks give the same codes.
std::optional<NavCodes> GrayKey(std::uint16_t usage) {
  switch (usage) {
    case hid::Home:
      return NavCodes{0x47, 0x77, 0x97};
    case hid::ArrowUp:
      return NavCodes{0x48, 0x8D, 0x98};
    case hid::PageUp:
      return NavCodes{0x49, 0x84, 0x99};
    case hid::ArrowLeft:
      return NavCodes{0x4B, 0x73, 0x9B};
    case hid::ArrowRight:
      return NavCodes{0x4D, 0x74, 0x9D};
    case hid::End:
      return NavCodes{0x4F, 0x75, 0x9F};
    case hid::ArrowDown:
      return NavCodes{0x50, 0x91, 0xA0};
    case hid::PageDown:
      return NavCodes{0x51, 0x76, 0xA1};
    case hid::Insert:
      return NavCodes{0x52, 0x92, 0xA2};
    case hid::Delete:
      return NavCodes{0x53, 0x93, 0xA3};
    default:
      return std::nullopt;
  }
}

// The keypad's digits and point with Num Lock off, as the cursor keys they carry.
std::optional<std::uint16_t> KeypadAsCursor(std::uint16_t usage) {
  // Each usage returned here must have a case in GrayKey, because KeyDown dereferences that lookup
  // unchecked. Numpad5 is left out: it carries no cursor key.
  switch (usage) {
    case hid::Numpad7:
      return hid::Home;
    case hid::Numpad8:
      return hid::ArrowUp;
    case hid::Numpad9:
      return hid::PageUp;
    case hid::Numpad4:
      return hid::ArrowLeft;
    case hid::Numpad6:
      return hid::ArrowRight;
    case hid::Numpad1:
      return hid::End;
    case hid::Numpad2:
      return hid::ArrowDown;
    case hid::Numpad3:
      return hid::PageDown;
    case hid::Numpad0:
      return hid::Insert;
    case hid::NumpadDecimal:
      return hid::Delete;
    default:
      return std::nullopt;
  }
}

// Numpad5 is added by hand since KeypadAsCursor has nothing for it; KeyDown then treats it apart.
bool IsKeypadDigitOrPoint(std::uint16_t usage) {
  return KeypadAsCursor(usage).has_value() || usage == hid::Numpad5;
}

// F1..F10 and F12: plain, Shift, Ctrl, Alt.
std::optional<std::array<std::uint8_t, 4>> FunctionKey(std::uint16_t usage) {
  // The usages run without a gap and so does each row of codes, so one offset serves all four: F3
  // has i = 2 and gives 0x3D, 0x56, 0x60 and 0x6A.
  if (usage >= hid::F1 && usage <= hid::F10) {
    auto i = static_cast<std::uint8_t>(usage - hid::F1);
    return std::array<std::uint8_t, 4>{
        static_cast<std::uint8_t>(0x3B + i), static_cast<std::uint8_t>(0x54 + i),
        static_cast<std::uint8_t>(0x5E + i), static_cast<std::uint8_t>(0x68 + i)};
  }
  if (usage == hid::F12) return std::array<std::uint8_t, 4>{0x86, 0x88, 0x8A, 0x8C};
  return std::nullopt;
}

// Ctrl with a character key: the control codes the BIOS gives. The shifted characters of the US
// keys count too, for backends that report the character with Shift applied.
std::optional<std::uint8_t> ControlCode(char32_t c) {
  // Both cases map alike, so Ctrl+C is 3 whether the backend reports c or C.
  if (c >= U'a' && c <= U'z') return static_cast<std::uint8_t>(c - U'a' + 1);
  if (c >= U'A' && c <= U'Z') return static_cast<std::uint8_t>(c - U'A' + 1);
  switch (c) {
    case U'[':
      return 27;
    case U'\\':
      return 28;
    case U']':
      return 29;
    case U'6':
    case U'^':
      return 30;
    case U'-':
    case U'_':
      return 31;
    case U'2':
    case U'@':
      return 0;  // Ctrl+2 (Ctrl+@) is NUL with its own extended code
    default:
      return std::nullopt;
  }
}

// Alt with a character key: 0 and an extended code, letters by their physical key.
std::optional<std::uint8_t> AltCode(char32_t c, std::uint16_t usage) {
  // The usages run from 1 to 9 with 0 last, so Alt+1 is 0x78 and Alt+0 is 0x81, just below the
  // code for Minus.
  if (usage >= hid::Digit1 && usage <= hid::Digit0) {
    return static_cast<std::uint8_t>(0x78 + (usage - hid::Digit1));
  }
  if (usage == hid::Minus) return 0x82;
  if (usage == hid::Equal) return 0x83;
  // Space has a scan code, so without this line Alt+Space would come out as extended code 0x39.
  // With nullopt KeyDown swallows it.
  if (c == U' ') return std::nullopt;
  // For the remaining keys the extended code is the scan code itself: Alt with the key in the A
  // position gives 0x1E, whatever letter the user's layout puts there.
  std::uint8_t scan = PcScanCode(usage);
  if (scan == 0) return std::nullopt;
  return scan;
}

// Leaves out the control characters and DEL, and also 0, which a key that types nothing carries.
bool IsCharacterKey(char32_t c) { return c >= U' ' && c != 0x7F; }

// The PC's scan codes of the keys outside the letter, digit and function key runs.
constexpr std::pair<std::uint16_t, std::uint8_t> OtherScanCodes[] = {
    {hid::Escape, 0x01},         {hid::Minus, 0x0C},    {hid::Equal, 0x0D},
    {hid::Backspace, 0x0E},      {hid::Tab, 0x0F},      {hid::BracketLeft, 0x1A},
    {hid::BracketRight, 0x1B},   {hid::Enter, 0x1C},    {hid::NumpadEnter, 0x1C},
    {hid::Semicolon, 0x27},      {hid::Quote, 0x28},    {hid::Backquote, 0x29},
    {hid::Backslash, 0x2B},      {hid::IntlHash, 0x2B}, {hid::Comma, 0x33},
    {hid::Period, 0x34},         {hid::Slash, 0x35},    {hid::NumpadDivide, 0x35},
    {hid::NumpadMultiply, 0x37}, {hid::Space, 0x39},    {hid::Numpad7, 0x47},
    {hid::Numpad8, 0x48},        {hid::Numpad9, 0x49},  {hid::NumpadSubtract, 0x4A},
    {hid::Numpad4, 0x4B},        {hid::Numpad5, 0x4C},  {hid::Numpad6, 0x4D},
    {hid::NumpadAdd, 0x4E},      {hid::Numpad1, 0x4F},  {hid::Numpad2, 0x50},
    {hid::Numpad3, 0x51},        {hid::Numpad0, 0x52},  {hid::NumpadDecimal, 0x53},
    {hid::IntlBackslash, 0x56},  {hid::F11, 0x57},      {hid::F12, 0x58},
};

// KeyboardEvent.code names of the keys the PC had, and of the modifiers.
constexpr std::pair<std::string_view, std::uint16_t> CodeNames[] = {
    {"Escape", hid::Escape},
    {"Minus", hid::Minus},
    {"Equal", hid::Equal},
    {"Backspace", hid::Backspace},
    {"Tab", hid::Tab},
    {"BracketLeft", hid::BracketLeft},
    {"BracketRight", hid::BracketRight},
    {"Enter", hid::Enter},
    {"Semicolon", hid::Semicolon},
    {"Quote", hid::Quote},
    {"Backquote", hid::Backquote},
    {"Backslash", hid::Backslash},
    {"IntlHash", hid::IntlHash},
    {"Comma", hid::Comma},
    {"Period", hid::Period},
    {"Slash", hid::Slash},
    {"Space", hid::Space},
    {"CapsLock", hid::CapsLock},
    {"IntlBackslash", hid::IntlBackslash},
    {"PrintScreen", hid::PrintScreen},
    {"ScrollLock", hid::ScrollLock},
    {"Pause", hid::Pause},
    {"Insert", hid::Insert},
    {"Home", hid::Home},
    {"PageUp", hid::PageUp},
    {"Delete", hid::Delete},
    {"End", hid::End},
    {"PageDown", hid::PageDown},
    {"ArrowRight", hid::ArrowRight},
    {"ArrowLeft", hid::ArrowLeft},
    {"ArrowDown", hid::ArrowDown},
    {"ArrowUp", hid::ArrowUp},
    {"NumLock", hid::NumLock},
    {"NumpadDivide", hid::NumpadDivide},
    {"NumpadMultiply", hid::NumpadMultiply},
    {"NumpadSubtract", hid::NumpadSubtract},
    {"NumpadAdd", hid::NumpadAdd},
    {"NumpadEnter", hid::NumpadEnter},
    {"NumpadDecimal", hid::NumpadDecimal},
    {"ControlLeft", hid::ControlLeft},
    {"ShiftLeft", hid::ShiftLeft},
    {"AltLeft", hid::AltLeft},
    {"MetaLeft", hid::MetaLeft},
    {"ControlRight", hid::ControlRight},
    {"ShiftRight", hid::ShiftRight},
    {"AltRight", hid::AltRight},
    {"MetaRight", hid::MetaRight},
};

}  // namespace

std::uint8_t PcScanCode(std::uint16_t usage) {
  // Indexed by letter in alphabetical order, while the values follow the rows of the keyboard: Q
  // is entry 16 and has 0x10, the first of its row.
  static constexpr std::uint8_t Letters[26] = {0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17,
                                               0x24, 0x25, 0x26, 0x32, 0x31, 0x18, 0x19, 0x10, 0x13,
                                               0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C};
  if (usage >= hid::A && usage <= hid::Z) return Letters[usage - hid::A];
  if (usage >= hid::Digit1 && usage <= hid::Digit0) {
    return static_cast<std::uint8_t>(0x02 + (usage - hid::Digit1));
  }
  if (usage >= hid::F1 && usage <= hid::F10) {
    return static_cast<std::uint8_t>(0x3B + (usage - hid::F1));
  }
  // Cursor and editing keys share their scan codes with the keypad: Home and Numpad7 are both
  // 0x47.
  if (auto gray = GrayKey(usage)) return gray->Plain;
  for (auto [u, scan] : OtherScanCodes) {
    if (u == usage) return scan;
  }
  return 0;
}

std::optional<std::uint16_t> UsageFromCode(std::string_view code) {
  auto numbered = [&](std::string_view prefix, char first, char last) -> std::optional<int> {
    // Exactly one character may follow the prefix. So "F10" is no match for the "F" family and
    // "NumpadAdd" none for "Numpad"; they are left to the comparisons and the table below.
    if (code.size() != prefix.size() + 1 || !code.starts_with(prefix)) return std::nullopt;
    const char c = code.back();
    if (c < first || c > last) return std::nullopt;
    return c - first;
  };
  if (auto i = numbered("Key", 'A', 'Z')) return static_cast<std::uint16_t>(hid::A + *i);
  if (auto i = numbered("Digit", '0', '9')) {
    // The usage of 0 comes after that of 9, so 0 is picked out and the others count from 1:
    // "Digit5" gives 0x1E + 5 - 1 = 0x22. The keypad below has the same order.
    return static_cast<std::uint16_t>(*i == 0 ? hid::Digit0 : hid::Digit1 + *i - 1);
  }
  if (auto i = numbered("Numpad", '0', '9')) {
    return static_cast<std::uint16_t>(*i == 0 ? hid::Numpad0 : hid::Numpad1 + *i - 1);
  }
  // Here the offset already counts from '1', so nothing is subtracted: "F5" has offset 4 and gives
  // 0x3E.
  if (auto i = numbered("F", '1', '9')) return static_cast<std::uint16_t>(hid::F1 + *i);
  if (code == "F10") return hid::F10;
  if (code == "F11") return hid::F11;
  if (code == "F12") return hid::F12;
  for (auto [name, usage] : CodeNames) {
    if (name == code) return usage;
  }
  return std::nullopt;
}

// ASCII maps to itself and the rest is searched for from 0x80 up, so control characters and DEL
// find no match. é, for one, is 0x82.
std::optional<std::uint8_t> ToCodePage437(char32_t c) {
  if (c >= 0x20 && c < 0x7F) return static_cast<std::uint8_t>(c);
  if (c == 0x03B2) c = 0x00DF;  // Greek beta shares the German sharp s
  if (c == 0x03BC) c = 0x00B5;  // Greek mu shares the micro sign
  for (std::size_t i = 0x80; i < CodePage437.size(); ++i) {
    if (CodePage437[i] == c) return static_cast<std::uint8_t>(i);
  }
  return std::nullopt;
}

// A plain nullopt touches neither textScan_ nor dropText_, so a modifier pressed between a key and
// its text does not change what becomes of that text.
std::optional<InputEvent> KeyTranslator::KeyDown(const KeyPress& key) {
  const std::uint16_t usage = key.Usage;
  const bool shift = Has(key.Mods, KeyMods::Shift);
  const bool ctrl = Has(key.Mods, KeyMods::Ctrl);
  const bool alt = Has(key.Mods, KeyMods::Alt);
  const bool numLock = Has(key.Mods, KeyMods::NumLock);

  // The key goes to the game now; text that follows it must be dropped or the game would get the
  // key twice.
  auto emit = [this](InputEvent e) -> std::optional<InputEvent> {
    dropText_ = true;
    return e;
  };
  // Gives nothing yet: the scan code waits here until Text brings the character.
  auto typed = [this](std::uint8_t scan, bool drop) -> std::optional<InputEvent> {
    textScan_ = scan;
    dropText_ = drop;
    return std::nullopt;
  };
  auto swallowed = [this]() -> std::optional<InputEvent> {
    dropText_ = true;
    return std::nullopt;
  };

  // Ctrl-Break, and Ctrl+Scroll Lock for keyboards without a Pause key. The PC's Break key does
  // not repeat.
  if (usage == hid::Pause || usage == hid::ScrollLock) {
    if (!ctrl || key.Repeat == KeyRepeat::Repeat) return std::nullopt;
    return emit({InputKind::Break, 0, 0});
  }

  if (auto f = FunctionKey(usage)) {
    // With several modifiers held Alt wins over Ctrl, and Ctrl over Shift: Ctrl+Shift+F1 gives
    // 0x5E. The keys below keep the same order.
    std::uint8_t code = alt ? (*f)[3] : ctrl ? (*f)[2] : shift ? (*f)[1] : (*f)[0];
    return emit(Key(0, code));
  }

  // The keypad's digits carry cursor keys while Num Lock is off; with it on they type digits.
  if (IsKeypadDigitOrPoint(usage)) {
    if (numLock) {
      if (alt || ctrl) return std::nullopt;
      // The digit itself comes through Text, but the scan code still tells the keys apart: 7 has
      // 0x47 from the keypad and 0x08 from the top row.
      return typed(PcScanCode(usage), false);
    }
    if (alt) return std::nullopt;  // Alt with the keypad composes a code in DOS: not offered here
    // Must return before the lookups below, which have no entry for this key.
    if (usage == hid::Numpad5) return emit(Key(0, ctrl ? 0x8F : 0x4C));
    // Both lookups hold a value here: the test above admitted only keys KeypadAsCursor knows, and
    // Numpad5 has gone.
    NavCodes nav = *GrayKey(*KeypadAsCursor(usage));
    return emit(Key(0, ctrl ? nav.Ctrl : nav.Plain));
  }
  if (auto nav = GrayKey(usage))
    return emit(Key(0, alt ? nav->Alt : ctrl ? nav->Ctrl : nav->Plain));
  if (usage == hid::NumpadDivide || usage == hid::NumpadMultiply || usage == hid::NumpadSubtract ||
      usage == hid::NumpadAdd) {
    // These type the same character with Num Lock on or off. With Alt or Ctrl there is no key for
    // the game, so their text is dropped.
    return typed(PcScanCode(usage), alt || ctrl);
  }

  // These keys come ahead of the character test because they type nothing printable; their
  // characters are fixed here instead of arriving as text.
  switch (usage) {
    case hid::Enter:
    case hid::NumpadEnter:
      return emit(ctrl ? Key(10, 0x1C) : Key(13, 0x1C));
    case hid::Backspace:
      return emit(alt ? Key(0, 0x0E) : ctrl ? Key(127, 0x0E) : Key(8, 0x0E));
    case hid::Escape:
      return emit(alt ? Key(0, 0x01) : Key(27, 0x01));
    case hid::Tab:
      return emit(alt ? Key(0, 0xA5) : ctrl ? Key(0, 0x94) : shift ? Key(0, 0x0F) : Key(9, 0x0F));
    default:
      break;
  }

  if (!IsCharacterKey(key.Character)) return std::nullopt;  // modifiers, keys the PC did not have
  const std::uint8_t scan = PcScanCode(usage);
  if (alt) {
    if (auto code = AltCode(key.Character, usage)) return emit(Key(0, *code));
    return swallowed();
  }
  if (ctrl) {
    if (auto code = ControlCode(key.Character)) {
      // The optional is tested for presence, so a code of 0 still gets here. Ctrl+2 becomes
      // character 0 with extended code 3, while Ctrl+C is character 3 with its scan code 0x2E.
      return emit(*code == 0 ? Key(0, 0x03) : Key(*code, scan));
    }
    return swallowed();
  }
  // A character: it comes with the text event that follows.
  return typed(scan, false);
}

std::vector<InputEvent> KeyTranslator::Text(std::string_view utf8) {
  std::vector<InputEvent> events;
  // The flag is not cleared here, so further text from the same key is dropped as well; it lasts
  // until a key-down that types a character.
  if (dropText_) return events;
  for (std::size_t i = 0; i < utf8.size();) {
    // The loop has no step of its own and relies on NextUtf8 to move i on, even when that gives no
    // character.
    auto c = NextUtf8(utf8, i);
    if (!c) continue;
    auto pc = ToCodePage437(*c);
    if (!pc) continue;
    // Tests the events, not the position: if the first character is not in the PC set, the scan
    // code goes to the first one that is. After the A key, "ab" gives a with 0x1E and b with 0.
    events.push_back(Key(*pc, events.empty() ? textScan_ : 0));
  }
  // The scan code is spent, so text that comes without a key-down of its own gets 0.
  textScan_ = 0;
  return events;
}

}  // namespace platform
