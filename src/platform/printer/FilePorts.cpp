// The two file destinations: the raw byte stream, and the virtual printer's pictures.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/Diagnostics.h"
#include "platform/printer/Ports.h"

namespace platform::printer {

namespace {

// Bytes gathered before they go to the file: a page's flush at its form feed, and a few
// thousand system calls saved on a page of one-byte writes.
constexpr std::size_t RawBlock = 4096;

}  // namespace

RawFilePort::~RawFilePort() {
  if (fd_ < 0) return;
  if (!failed_) Flush();
  close(fd_);
}

std::uint8_t RawFilePort::Write(std::uint8_t byte) {
  if (failed_) return NoPrinterStatus;
  if (fd_ < 0) {
    // Non-blocking: a FIFO made at this path since the start has no reader to wait for here.
    fd_ =
        open(path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666);
    if (fd_ < 0) {
      Fail(errno == ENXIO ? "nothing reads from it" : std::strerror(errno));
      return NoPrinterStatus;
    }
    struct stat info {};
    regular_ = fstat(fd_, &info) == 0 && S_ISREG(info.st_mode);
    pending_.reserve(RawBlock);
  }
  pending_.push_back(byte);
  // A finished page is on disk even if the game is killed afterwards.
  if ((byte == '\f' || pending_.size() == RawBlock) && !Flush()) return NoPrinterStatus;
  return ReadyStatus;
}

bool RawFilePort::Flush() {
  const WriteOutcome outcome = writer_.Write(fd_, pending_.data(), pending_.size());
  written_ += outcome.Written;
  if (outcome.End != WriteEnd::Done) {
    Fail(WriteEndReason(outcome, writer_.Limits()));
    return false;
  }
  if (!pending_.empty() && pending_.back() == '\f') finished_ = written_;
  pending_.clear();
  return true;
}

// A plain file keeps only its finished pages, so that a full disk leaves no half page posing as
// a printout; with none it goes altogether, unless the name now leads to another file.
void RawFilePort::Fail(const std::string& reason) {
  failed_ = true;
  std::string kept;
  if (regular_) {
    struct stat opened {};
    struct stat named {};
    const bool same = fstat(fd_, &opened) == 0 && lstat(path_.c_str(), &named) == 0 &&
                      opened.st_dev == named.st_dev && opened.st_ino == named.st_ino;
    if (finished_ == 0 && same) {
      unlink(path_.c_str());
      kept = "; the file is removed";
    } else if (written_ == finished_ || ftruncate(fd_, static_cast<off_t>(finished_)) == 0) {
      kept = finished_ == 0 ? "; the file is emptied" : "; only its finished pages are kept";
    }
  }
  Report("cannot print to " + path_ + ": " + reason + kept);
}

ImagePort::~ImagePort() {
  paper_.Finish();
  SayLost(sheets_.Close());
}

std::uint8_t ImagePort::Write(std::uint8_t byte) {
  paper_.Feed(byte);
  return ReadyStatus;
}

// One line for the first failure: a printer that cannot draw goes on failing.
void ImagePort::SayLost(const std::optional<std::string>& error) {
  if (!error || reported_) return;
  Report("the printed page is lost: " + *error);
  reported_ = true;
}

}  // namespace platform::printer
