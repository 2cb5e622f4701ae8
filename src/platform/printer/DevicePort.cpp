// A printer device or FIFO, written without blocking: poll with a deadline for each byte.
#include <errno.h>
#include <fcntl.h>
#include <linux/lp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <iostream>

#include "platform/printer/FdIo.h"
#include "platform/printer/Ports.h"

namespace platform::printer {

namespace {

using Clock = std::chrono::steady_clock;

// Register bits the BIOS passes on (busy, acknowledge, paper out, selected, error) and the two
// it flips (acknowledge, error) so that a set bit means the condition is there.
constexpr int RegisterBits = 0xF8;
constexpr int FlippedBits = 0x48;

}  // namespace

std::uint8_t BiosStatusFromLinux(int lineStatus) {
  return static_cast<std::uint8_t>((lineStatus & RegisterBits) ^ FlippedBits);
}

DevicePort::DevicePort(std::string path, DeviceOptions options)
    : path_(std::move(path)), options_(options) {
  Open();
}

DevicePort::~DevicePort() { Close(); }

bool DevicePort::Open() {
  // Non-blocking: a FIFO without a reader refuses at once (ENXIO) instead of waiting for one.
  fd_ = open(path_.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  openError_ = fd_ < 0 ? errno : 0;
  answersStatus_ = true;
  return fd_ >= 0;
}

void DevicePort::Close() {
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
}

std::uint8_t DevicePort::LineStatus() {
  if (answersStatus_) {
    int lineStatus = 0;
    if (ioctl(fd_, LPGETSTATUS, &lineStatus) == 0) return BiosStatusFromLinux(lineStatus);
    answersStatus_ = false;  // a FIFO or a device without status lines
  }
  return ReadyStatus;
}

std::uint8_t DevicePort::Status() {
  stalled_ = false;
  if (fd_ < 0 && !Open()) {
    if (!quiet_) {
      std::cerr << "paramoro: cannot print to " << path_ << ": "
                << (openError_ == ENOENT  ? "no such device"
                    : openError_ == ENXIO ? "nothing reads from it (no printer attached)"
                                          : std::strerror(openError_))
                << "; the printer is not selected\n";
    }
    return NoPrinterStatus;
  }
  return LineStatus();
}

std::uint8_t DevicePort::Write(std::uint8_t byte) {
  if (fd_ < 0) return NoPrinterStatus;
  const auto deadline = Clock::now() + (stalled_ ? Clock::duration::zero() : options_.ByteTimeout);
  bool pollSaidReady = false;
  for (;;) {
    ssize_t written = WriteWithoutSigpipe(fd_, &byte, 1);
    if (written == 1) {
      stalled_ = false;
      return LineStatus();
    }
    if (written < 0 && errno == EINTR) continue;
    if (written < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
      if (errno == EPIPE || errno == ENODEV || errno == EBADF || errno == ENXIO) {
        Close();  // reader gone or printer unplugged; the next query opens it again
        return NoPrinterStatus;
      }
      // Paper out, off line: the printer says so and the byte is lost.
      return static_cast<std::uint8_t>(LineStatus() | PrinterBits::IoError);
    }
    auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0 || (options_.Abandon && options_.Abandon())) {
      stalled_ = true;
      return static_cast<std::uint8_t>(LineStatus() | PrinterBits::TimeOut);
    }
    // The parallel-port driver has no poll and always says ready: pace the retries ourselves.
    int wait = static_cast<int>(std::min<std::chrono::milliseconds::rep>(left.count(), 100));
    if (pollSaidReady) wait = 1;
    pollfd p{fd_, POLLOUT, 0};
    int ready = pollSaidReady ? poll(nullptr, 0, wait) : poll(&p, 1, wait);
    pollSaidReady = !pollSaidReady && ready > 0;
    if (ready > 0 && (p.revents & (POLLERR | POLLHUP | POLLNVAL))) {
      Close();
      return NoPrinterStatus;
    }
  }
}

}  // namespace platform::printer
