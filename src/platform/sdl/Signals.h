// SIGINT, SIGTERM and SIGHUP as a request to end the run: noticed on a thread of ours, never
// inside the signal handler, which only writes a byte to a pipe.
#pragma once
#include <functional>
#include <thread>

namespace platform::sdl {

class SignalWatch {
 public:
  // `onSignal` runs on the watch thread. A second signal while the first is still unanswered
  // ends the process at once with 255.
  explicit SignalWatch(std::function<void()> onSignal);
  ~SignalWatch();
  SignalWatch(const SignalWatch&) = delete;
  SignalWatch& operator=(const SignalWatch&) = delete;

 private:
  std::function<void()> onSignal_;
  std::thread thread_;
  bool installed_ = false;
};

}  // namespace platform::sdl
