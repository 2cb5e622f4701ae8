// Writing to a pipe or device whose reader may be slow, stuck or gone: without the signal that
// would end the program, patient while the reader takes bytes, bounded when it takes none.
#pragma once
#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>

namespace platform::printer {

// write(2), with SIGPIPE held back and discarded on this thread; errno as write leaves it.
ssize_t WriteWithoutSigpipe(int fd, const void* data, std::size_t size);

// Asked while a port waits for a printer or a print server: true when the wait must be given up
// at once, because the run is ending. Called on the game's own thread, at least every
// LookInterval while a printer or picture file keeps the game waiting, so that the caller can
// keep its window alive from here.
using AbandonCheck = std::function<bool()>;
constexpr std::chrono::milliseconds LookInterval{20};

// How long a printer that takes nothing may keep the game, when nobody ends the run first.
constexpr std::chrono::milliseconds PrinterStall{30'000};

struct WaitLimits {
  // A reader that has taken nothing for this long is given up; none: it is waited for as long
  // as it takes.
  std::optional<std::chrono::milliseconds> Stall;
  AbandonCheck Abandon;
};

enum class WriteEnd { Done, Stalled, Abandoned, Failed };
struct WriteOutcome {
  std::size_t Written = 0;
  WriteEnd End = WriteEnd::Done;
  int Error = 0;  // errno, for Failed
};

// Writes through a descriptor opened with O_NONBLOCK, waiting in poll between the bytes the
// reader takes, never past the stall bound without progress and never past the run's end.
class PatientWriter {
 public:
  explicit PatientWriter(WaitLimits limits = {}) : limits_(std::move(limits)) {}

  WriteOutcome Write(int fd, const void* data, std::size_t size);
  const WaitLimits& Limits() const { return limits_; }

 private:
  using Clock = std::chrono::steady_clock;
  // Asks Abandon when LookInterval has passed since it was last asked.
  bool RunEnding(Clock::time_point now);

  WaitLimits limits_;
  Clock::time_point lastLook_{};
  bool ending_ = false;
};

// "30 s", "50 ms": a bound as the stderr lines give it.
std::string DurationText(std::chrono::milliseconds duration);
// "4096 bytes", "1 byte".
std::string ByteCount(std::size_t bytes);
// Why a write ended, for a stderr line: the system's reason, or what the reader did.
std::string WriteEndReason(const WriteOutcome& outcome, const WaitLimits& limits);

}  // namespace platform::printer
