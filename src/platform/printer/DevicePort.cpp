// A printer device or FIFO, written without blocking: each byte waits while the printer takes
// bytes, and the printout is given up once it takes none for the stall time-out.
#include <errno.h>
#include <fcntl.h>
#include <linux/lp.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "platform/Diagnostics.h"
#include "platform/printer/FdIo.h"
#include "platform/printer/Ports.h"

namespace platform::printer {

namespace {

// Register bits the BIOS passes on (busy, acknowledge, paper out, selected, error) and the two
// it flips (acknowledge, error) so that a set bit means the condition is there.
constexpr int RegisterBits = 0xF8;
constexpr int FlippedBits = 0x48;

}  // namespace

std::uint8_t BiosStatusFromLinux(int lineStatus) {
  return static_cast<std::uint8_t>((lineStatus & RegisterBits) ^ FlippedBits);
}

DevicePort::DevicePort(std::string path, DeviceOptions options)
    : path_(std::move(path)), writer_({options.StallTimeout, std::move(options.Abandon)}) {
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
  lostBits_ = 0;
  reached_ = 0;
  if (fd_ < 0 && !Open()) {
    if (!quiet_) {
      const std::string why = openError_ == ENOENT  ? "no such device"
                              : openError_ == ENXIO ? "nothing reads from it (no printer attached)"
                                                    : std::strerror(openError_);
      Report("cannot print to " + path_ + ": " + why + "; the printer is not selected");
    }
    return NoPrinterStatus;
  }
  return LineStatus();
}

// The bytes after a lost one would reach the printer as commands: nothing more of this printout
// is sent, and the player is told how much of it the printer has.
void DevicePort::GiveUp(const WriteOutcome& outcome) {
  lostBits_ = outcome.End == WriteEnd::Failed ? PrinterBits::IoError : PrinterBits::TimeOut;
  if (outcome.End == WriteEnd::Abandoned) return;  // the run is ending: nobody waits for news
  Report("cannot print to " + path_ + ": " + WriteEndReason(outcome, writer_.Limits()) + "; " +
         ByteCount(reached_) + " of this printout reached it, the rest is lost");
}

std::uint8_t DevicePort::Write(std::uint8_t byte) {
  if (fd_ < 0) return NoPrinterStatus;
  if (lostBits_ != 0) return static_cast<std::uint8_t>(LineStatus() | lostBits_);
  const WriteOutcome outcome = writer_.Write(fd_, &byte, 1);
  if (outcome.End == WriteEnd::Done) {
    ++reached_;
    return LineStatus();
  }
  GiveUp(outcome);
  const int error = outcome.Error;
  if (error == EPIPE || error == ENODEV || error == EBADF || error == ENXIO) {
    Close();  // reader gone or printer unplugged; the next query opens it again
    return NoPrinterStatus;
  }
  // Paper out, off line, or no answer: the printer says so and the byte is lost.
  return static_cast<std::uint8_t>(LineStatus() | lostBits_);
}

}  // namespace platform::printer
