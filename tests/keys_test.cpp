// The shared PC key table as a backend without SDL feeds it: HID usages from the browser's code
// names, characters as the browser reports them (Shift applied), held keys.
#include "platform/Keys.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

using platform::InputEvent;
using platform::InputKind;
using platform::KeyMods;
using platform::KeyPress;
using platform::KeyRepeat;
using platform::KeyTranslator;
using platform::UsageFromCode;

// Flattens an event into text so that EXPECT_EQ can compare it and print it in a failure. Numbers
// come out in decimal: a scan code of 0x1E shows as 30, and no event at all as "none".
std::string Show(const std::optional<InputEvent>& e) {
  if (!e) return "none";
  return std::to_string(static_cast<int>(e->Kind)) + "," + std::to_string(e->Char) + "," +
         std::to_string(e->Scan);
}

// A key-down as a browser gives it: the code's usage and KeyboardEvent.key.
KeyPress Browser(const char* code, char32_t key, KeyMods mods = KeyMods::None,
                 KeyRepeat repeat = KeyRepeat::First) {
  // A code name without a usage becomes usage 0, so the press still reaches the translator and the
  // table rows can expect no event from it.
  return {UsageFromCode(code).value_or(0), key, mods, repeat};
}

// With Ctrl the expected character is the low five bits of the reported one: 'a' (0x61) and 'A'
// (0x41) both give 1, '^' (0x5E) gives 30, '_' (0x5F) gives 31 and '@' (0x40) gives 0. The scan
// code follows the physical key, whatever character the layout reports.
TEST(KeyTable, BrowserKeyDownsGiveTheBiosCodes) {
  const KeyMods ctrlShift = KeyMods::Ctrl | KeyMods::Shift;
  const struct {
    const char* Name;
    KeyPress Press;
    std::optional<InputEvent> Expected;  // at key-down; characters come with the text
  } cases[] = {
      {"Ctrl+A reported as 'a'", Browser("KeyA", U'a', KeyMods::Ctrl),
       InputEvent{InputKind::Key, 1, 0x1E}},
      {"Ctrl+Shift+A reported as 'A'", Browser("KeyA", U'A', ctrlShift),
       InputEvent{InputKind::Key, 1, 0x1E}},
      {"Ctrl+Shift+6 reported as '^'", Browser("Digit6", U'^', ctrlShift),
       InputEvent{InputKind::Key, 30, 0x07}},
      {"Ctrl+Shift+minus reported as '_'", Browser("Minus", U'_', ctrlShift),
       InputEvent{InputKind::Key, 31, 0x0C}},
      {"Ctrl+Shift+2 reported as '@'", Browser("Digit2", U'@', ctrlShift),
       InputEvent{InputKind::Key, 0, 0x03}},
      {"Alt+Q on AZERTY reported as 'a'", Browser("KeyQ", U'a', KeyMods::Alt),
       InputEvent{InputKind::Key, 0, 0x10}},
      {"Numpad7 with Num Lock off", Browser("Numpad7", U'7'), InputEvent{InputKind::Key, 0, 0x47}},
      {"F12 with Shift", Browser("F12", 0, KeyMods::Shift), InputEvent{InputKind::Key, 0, 0x88}},
      {"Ctrl+Pause", Browser("Pause", 0, KeyMods::Ctrl), InputEvent{InputKind::Break, 0, 0}},
      {"Ctrl+Pause held", Browser("Pause", 0, KeyMods::Ctrl, KeyRepeat::Repeat), std::nullopt},
      {"Ctrl+Scroll Lock held", Browser("ScrollLock", 0, KeyMods::Ctrl, KeyRepeat::Repeat),
       std::nullopt},
      {"a letter waits for its text", Browser("KeyA", U'a'), std::nullopt},
      {"a key outside the table", Browser("MediaPlayPause", 0), std::nullopt},
      {"a modifier alone", Browser("ShiftLeft", 0, KeyMods::Shift), std::nullopt},
  };
  for (const auto& c : cases) {
    // A new translator for each row keeps held keys and pending text from reaching the next one.
    // The "held" rows therefore rest on the Repeat flag alone, with no first press before them.
    KeyTranslator keys;
    EXPECT_EQ(Show(keys.KeyDown(c.Press)), Show(c.Expected)) << c.Name;
  }
}

// The order matters: KeptByBackend comes after the key-down it concerns and before that key's
// text.
TEST(KeyTable, TextAfterAKeyTheBackendKeptIsDropped) {
  KeyTranslator keys;
  keys.KeyDown(Browser("KeyP", U'p'));
  keys.KeptByBackend();
  EXPECT_TRUE(keys.Text("p").empty());
  // The next press of the same key is the game's again.
  keys.KeyDown(Browser("KeyP", U'p'));
  // One event shows that the drop ended with the next key-down.
  EXPECT_EQ(keys.Text("p").size(), 1u);
}

TEST(KeyTable, CodeNamesOutsideTheTableHaveNoUsage) {
  // Near misses of real names: a prefix alone, a character too many, the wrong case, numbers just
  // outside F1 to F12, a trailing space.
  for (const char* code : {"", "Key", "KeyAB", "Keya", "Digit", "Digit10", "F0", "F13", "F1 ",
                           "Numpad", "NumpadEqual", "Fn", "Power", "Lang1", "enter"}) {
    EXPECT_EQ(UsageFromCode(code), std::nullopt) << code;
  }
}

}  // namespace
