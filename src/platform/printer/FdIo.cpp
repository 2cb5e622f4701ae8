// SIGPIPE-free writes, and the patient non-blocking writer that devices, FIFOs and picture files
// share.
#include "platform/printer/FdIo.h"

#include <errno.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

namespace platform::printer {

ssize_t WriteWithoutSigpipe(int fd, const void* data, std::size_t size) {
  sigset_t pipeSet;
  sigemptyset(&pipeSet);
  sigaddset(&pipeSet, SIGPIPE);
  sigset_t previous;
  pthread_sigmask(SIG_BLOCK, &pipeSet, &previous);
  sigset_t pending;
  sigpending(&pending);
  const bool alreadyPending = sigismember(&pending, SIGPIPE) == 1;

  ssize_t written = write(fd, data, size);
  const int error = errno;
  if (written < 0 && error == EPIPE && !alreadyPending) {
    const timespec noWait{};
    while (sigtimedwait(&pipeSet, nullptr, &noWait) < 0 && errno == EINTR) {
    }
  }
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  errno = error;
  return written;
}

namespace {

using std::chrono::milliseconds;

// A parallel-port driver has no poll of its own and always says ready: when a write still finds
// it busy, the retries are paced here, sooner at first.
constexpr milliseconds FirstRetry{1};
constexpr milliseconds LongestRetry{10};
// With nobody to ask about the run, a wait only wakes to see the stall bound.
constexpr milliseconds IdleWait{1000};

}  // namespace

bool PatientWriter::RunEnding(Clock::time_point now) {
  if (ending_ || !limits_.Abandon || now - lastLook_ < LookInterval) return ending_;
  lastLook_ = now;
  ending_ = limits_.Abandon();
  return ending_;
}

WriteOutcome PatientWriter::Write(int fd, const void* data, std::size_t size) {
  const auto* bytes = static_cast<const unsigned char*>(data);
  WriteOutcome outcome;
  Clock::time_point progress = Clock::now();
  milliseconds retry = FirstRetry;
  bool pollSaidReady = false;
  bool pollSaidBroken = false;
  while (outcome.Written < size) {
    const ssize_t n = WriteWithoutSigpipe(fd, bytes + outcome.Written, size - outcome.Written);
    if (n > 0) {
      outcome.Written += static_cast<std::size_t>(n);
      progress = Clock::now();
      retry = FirstRetry;
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) {
      outcome.End = WriteEnd::Failed;
      outcome.Error = n == 0 ? EIO : errno;
      return outcome;
    }
    if (pollSaidBroken) {  // poll saw the far end go, yet the write only says "later"
      outcome.End = WriteEnd::Failed;
      outcome.Error = EPIPE;
      return outcome;
    }
    const Clock::time_point now = Clock::now();
    if (RunEnding(now)) {
      outcome.End = WriteEnd::Abandoned;
      return outcome;
    }
    // Until the next look at the run, or the stall bound, whichever comes first.
    milliseconds wait = IdleWait;
    if (limits_.Abandon) {
      wait = std::max(milliseconds{1},
                      std::chrono::ceil<milliseconds>(lastLook_ + LookInterval - now));
    }
    if (limits_.Stall) {
      const auto left = std::chrono::ceil<milliseconds>(progress + *limits_.Stall - now);
      if (left.count() <= 0) {
        outcome.End = WriteEnd::Stalled;
        return outcome;
      }
      wait = std::min(wait, left);
    }
    if (pollSaidReady) {
      wait = std::min(wait, retry);
      retry = std::min(retry * 2, LongestRetry);
      poll(nullptr, 0, static_cast<int>(wait.count()));
      pollSaidReady = false;
      continue;
    }
    pollfd p{fd, POLLOUT, 0};
    const int ready = poll(&p, 1, static_cast<int>(wait.count()));
    pollSaidReady = ready > 0;
    pollSaidBroken = ready > 0 && (p.revents & (POLLERR | POLLHUP | POLLNVAL)) != 0;
  }
  return outcome;
}

std::string DurationText(milliseconds duration) {
  if (duration.count() % 1000 == 0) return std::to_string(duration.count() / 1000) + " s";
  return std::to_string(duration.count()) + " ms";
}

std::string ByteCount(std::size_t bytes) {
  return std::to_string(bytes) + (bytes == 1 ? " byte" : " bytes");
}

std::string WriteEndReason(const WriteOutcome& outcome, const WaitLimits& limits) {
  switch (outcome.End) {
    case WriteEnd::Done:
      break;
    case WriteEnd::Stalled:
      return "it took nothing for " + DurationText(limits.Stall.value_or(milliseconds{}));
    case WriteEnd::Abandoned:
      return "the game is ending";
    case WriteEnd::Failed:
      if (outcome.Error == EPIPE) return "nothing reads from it any more";
      if (outcome.Error == ENODEV || outcome.Error == ENXIO) return "the device has gone";
      return std::strerror(outcome.Error);
  }
  return {};
}

}  // namespace platform::printer
