// The self-pipe behind SignalWatch.
#include "platform/sdl/Signals.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <iterator>

namespace platform::sdl {

namespace {

int pipeFds[2] = {-1, -1};
// A closed terminal (SIGHUP) ends the run as Ctrl+C and a polite kill do.
constexpr int Watched[] = {SIGINT, SIGTERM, SIGHUP};
struct sigaction previous[std::size(Watched)]{};

constexpr char SignalByte = 's';
constexpr char StopByte = 'x';

void OnSignal(int) {
  int saved = errno;
  char byte = SignalByte;
  [[maybe_unused]] ssize_t n = write(pipeFds[1], &byte, 1);
  errno = saved;
}

}  // namespace

SignalWatch::SignalWatch(std::function<void()> onSignal) : onSignal_(std::move(onSignal)) {
  if (pipeFds[0] >= 0 || pipe2(pipeFds, O_CLOEXEC) != 0) return;  // one watch per process
  struct sigaction action {};
  action.sa_handler = &OnSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (std::size_t i = 0; i < std::size(Watched); ++i) sigaction(Watched[i], &action, &previous[i]);
  installed_ = true;
  thread_ = std::thread([this] {
    bool requested = false;
    for (;;) {
      char byte = 0;
      ssize_t n = read(pipeFds[0], &byte, 1);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0 || byte == StopByte) return;
      if (requested) _exit(255);  // the run did not end after the first request
      requested = true;
      onSignal_();
    }
  });
}

SignalWatch::~SignalWatch() {
  if (!installed_) return;
  for (std::size_t i = 0; i < std::size(Watched); ++i) sigaction(Watched[i], &previous[i], nullptr);
  char byte = StopByte;
  [[maybe_unused]] ssize_t n = write(pipeFds[1], &byte, 1);
  thread_.join();
  close(pipeFds[0]);
  close(pipeFds[1]);
  pipeFds[0] = pipeFds[1] = -1;
}

}  // namespace platform::sdl
