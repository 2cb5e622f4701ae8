// The window's events as the desktop answers them: keys for the game, the window's own keys, a
// close or quit, and the redraws the window system asks for.
#pragma once
#include <SDL.h>

#include <functional>
#include <utility>

#include "platform/Backend.h"
#include "platform/sdl/KeyMap.h"
#include "platform/sdl/Window.h"

namespace platform::sdl {

// What the events ask of the desktop beyond the window itself; each is called on the main
// thread, from Handle.
struct EventActions {
  std::function<void(const InputEvent&)> Key;  // for the game
  std::function<void()> Quit;                  // the window was closed, or SDL quit
  std::function<void()> Screenshot;            // the player asked for one
  std::function<void()> SoundCapture;          // start or stop the WAV of the speaker
  std::function<void()> VideoCapture;          // start or stop the video
};

class WindowEvents {
 public:
  explicit WindowEvents(EventActions actions) : actions_(std::move(actions)) {}

  // Main flow: one event taken from SDL's queue at `now`; `window` is nullptr when none is open.
  void Handle(const SDL_Event& event, Window* window, Nanos now);

 private:
  EventActions actions_;
  DesktopKeys keys_;
};

}  // namespace platform::sdl
