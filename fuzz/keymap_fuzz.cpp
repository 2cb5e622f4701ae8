// SDL's key-down and text events, any of them in any order, turned into PC key codes: text gives
// only characters of the PC set, one key at most per character sent, and the window's own keys
// never reach the game.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "platform/CodePage437.h"
#include "platform/sdl/KeyMap.h"

namespace {

void Check(bool ok, const char* what) {
  if (ok) return;
  std::fprintf(stderr, "keymap_fuzz: %s\n", what);
  std::abort();
}

// The fuzzer's bytes as a stream of fields.
struct Reader {
  const std::uint8_t* Data;
  std::size_t Left;
  template <typename T>
  T Take() {
    T value{};
    const std::size_t n = Left < sizeof value ? Left : sizeof value;
    std::memcpy(&value, Data, n);
    Data += n;
    Left -= n;
    return value;
  }
};

void CheckCodePage(char32_t c) {
  auto code = platform::ToCodePage437(c);
  if (!code) return;
  const char32_t back = platform::CodePage437[*code];
  // Greek beta and mu type the letters that look like them.
  Check(back == c || (c == 0x03B2 && back == 0x00DF) || (c == 0x03BC && back == 0x00B5),
        "a character maps to a PC code that shows another one");
  Check(*code >= 0x20 && *code != 0x7F, "text maps to a control code");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace platform;
  sdl::DesktopKeys keys;
  Reader in{data, size};
  while (in.Left > 0) {
    const std::uint8_t op = in.Take<std::uint8_t>();
    if (op & 1) {
      const std::size_t length = in.Take<std::uint8_t>() % 16;
      const std::size_t n = length < in.Left ? length : in.Left;
      const std::string_view text(reinterpret_cast<const char*>(in.Data), n);
      in.Data += n;
      in.Left -= n;
      const auto events = keys.Text(text);
      Check(events.size() <= text.size(), "more keys than the text has bytes");
      for (const InputEvent& e : events) {
        Check(e.Kind == InputKind::Key, "text gave something other than a key");
        Check(e.Char >= 0x20 && e.Char != 0x7F, "text gave a control code");
      }
    } else {
      SDL_Keysym key{};
      key.scancode = static_cast<SDL_Scancode>(in.Take<std::uint16_t>() % SDL_NUM_SCANCODES);
      key.sym = in.Take<std::int32_t>();
      key.mod = in.Take<std::uint16_t>();
      const sdl::KeyResult result =
          keys.KeyDown(key, (op & 2) != 0 ? KeyRepeat::Repeat : KeyRepeat::First);
      Check(!(result.Event && result.Window != sdl::WindowKey::None),
            "a window key also reached the game");
      if (result.Event) Check(result.Event->Kind != InputKind::Quit, "a key ended the run");
      PcScanCode(sdl::ToKeyPress(key, KeyRepeat::First).Usage);
      CheckCodePage(static_cast<char32_t>(key.sym));
    }
  }
  return 0;
}
