// The main flow's sleep on the desktop: until a time, an event for the window or a request to end,
// whichever comes first, and the wake-up that any thread may give it.
#pragma once
#include <SDL.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <optional>

#include "platform/Time.h"
#include "platform/sdl/Clock.h"
#include "platform/sdl/Window.h"

namespace platform::sdl {

class EventWait {
 public:
  explicit EventWait(const Clock& clock);
  ~EventWait();
  EventWait(const EventWait&) = delete;
  EventWait& operator=(const EventWait&) = delete;

  // Main flow, as the window opens and closes: while it is open, SDL's own queue wakes a wait.
  void WindowOpen(bool open);
  // Main flow: sleeps until `wake` (none: no time limit), an event for `window` (nullptr: no
  // window) or `quit`, at `now`. On the X connection it waits on the connection itself; on
  // other video drivers in SDL's queue, and then returns the event it took, to be handled;
  // with no window on a condition variable.
  std::optional<SDL_Event> Sleep(Window* window, std::optional<Nanos> wake, Nanos now,
                                 const std::atomic<bool>& quit);
  // From any thread, once `quit` is set: a sleep in progress or to come returns.
  void Wake();

 private:
  const Clock& clock_;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool eventsUp_ = false;  // SDL events can be pushed (guarded by mutex_)
  // Wakes a wait on the X connection: SDL's own wake-up would go through a second connection
  // to the display, whose loss Xlib answers by ending the process.
  int wakeFd_ = -1;
};

}  // namespace platform::sdl
