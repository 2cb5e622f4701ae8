// The three ways the main flow sleeps: on the X connection and an eventfd, in SDL's queue, or on
// a condition variable.
#include "platform/sdl/EventWait.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdint>

namespace platform::sdl {

EventWait::EventWait(const Clock& clock)
    : clock_(clock), wakeFd_(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

EventWait::~EventWait() {
  if (wakeFd_ >= 0) close(wakeFd_);
}

void EventWait::WindowOpen(bool open) {
  std::lock_guard lock(mutex_);
  eventsUp_ = open;
}

std::optional<SDL_Event> EventWait::Sleep(Window* window, std::optional<Nanos> wake, Nanos now,
                                          const std::atomic<bool>& quit) {
  int timeout = -1;
  if (wake) {
    Nanos ms = (*wake - now + 999'999) / 1'000'000;  // rounded up: never wake before it
    timeout = static_cast<int>(std::clamp<Nanos>(ms, 0, INT_MAX));
  }
  if (const int connection = window ? window->EventDescriptor() : -1; connection >= 0) {
    // Events a present or a handler read in wait in Xlib's queue, where poll cannot see them.
    SDL_PumpEvents();
    if (SDL_HasEvents(SDL_FIRSTEVENT, SDL_LASTEVENT) == SDL_TRUE) return std::nullopt;
    pollfd fds[] = {{connection, POLLIN, 0}, {wakeFd_, POLLIN, 0}};
    if (poll(fds, 2, timeout) > 0 && (fds[1].revents & POLLIN) != 0) {
      std::uint64_t count = 0;
      [[maybe_unused]] ssize_t n = read(wakeFd_, &count, sizeof count);
    }
  } else if (window) {
    SDL_Event event;
    const int got = timeout < 0 ? SDL_WaitEvent(&event) : SDL_WaitEventTimeout(&event, timeout);
    if (got) return event;
  } else {
    std::unique_lock lock(mutex_);
    auto quitting = [&quit] { return quit.load(); };
    if (wake) {
      wake_.wait_until(lock, clock_.At(*wake), quitting);
    } else {
      wake_.wait(lock, quitting);
    }
  }
  return std::nullopt;
}

void EventWait::Wake() {
  {
    std::lock_guard lock(mutex_);
    if (eventsUp_) {
      SDL_Event wakeUp{};
      wakeUp.type = SDL_USEREVENT;
      SDL_PushEvent(&wakeUp);
    }
  }
  if (wakeFd_ >= 0) {
    const std::uint64_t one = 1;
    [[maybe_unused]] ssize_t n = write(wakeFd_, &one, sizeof one);
  }
  wake_.notify_all();
}

}  // namespace platform::sdl
