// Each SDL event the desktop cares for, and what it does with it.
#include "platform/sdl/Events.h"

namespace platform::sdl {

// Routes one SDL event by its type: redraws go to the window, quits and captures to actions_, and
// key-downs and text through keys_ before they reach actions_. Other types are ignored. The window
// may be nullptr, so each use of it is guarded. Quit, Key and Screenshot are called unchecked and
// must be set; SoundCapture and VideoCapture may be left empty.
void WindowEvents::Handle(const SDL_Event& event, Window* window, Nanos now) {
  switch (event.type) {
    case SDL_QUIT:
      actions_.Quit();
      break;
    case SDL_WINDOWEVENT:
      switch (event.window.event) {
        case SDL_WINDOWEVENT_CLOSE:
          actions_.Quit();
          break;
        case SDL_WINDOWEVENT_EXPOSED:
        case SDL_WINDOWEVENT_SIZE_CHANGED:
        case SDL_WINDOWEVENT_SHOWN:
        case SDL_WINDOWEVENT_RESTORED:
          if (window) window->Redraw(now);
          break;
        default:
          break;
      }
      break;
    case SDL_RENDER_TARGETS_RESET:
    case SDL_RENDER_DEVICE_RESET:
      if (window) {
        // A reset can cost textures their contents, so they are dealt with before the redraw that
        // needs them.
        window->ResetTextures();
        window->Redraw(now);
      }
      break;
    case SDL_KEYDOWN: {
      // A window key comes back without an Event, so the game never sees Alt+Enter.
      KeyResult result = keys_.KeyDown(
          event.key.keysym, event.key.repeat != 0 ? KeyRepeat::Repeat : KeyRepeat::First);
      if (result.Event) actions_.Key(*result.Event);
      if (result.Window == WindowKey::ToggleFullScreen && window) window->ToggleFullScreen(now);
      if (result.Window == WindowKey::Screenshot) actions_.Screenshot();
      if (result.Window == WindowKey::SoundCapture && actions_.SoundCapture)
        actions_.SoundCapture();
      if (result.Window == WindowKey::VideoCapture && actions_.VideoCapture)
        actions_.VideoCapture();
      break;
    }
    case SDL_TEXTINPUT:
      for (const InputEvent& key : keys_.Text(event.text.text)) actions_.Key(key);
      break;
    default:
      break;
  }
}

}  // namespace platform::sdl
