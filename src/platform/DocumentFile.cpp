// The regular-file check and the reads behind RegularFile.
#include "platform/DocumentFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/Machine.h"

namespace platform {

namespace {

OpenError FromErrno(int err) {
  switch (err) {
    case ENOENT:
      return OpenError::NotFound;
    case EMFILE:
    case ENFILE:
      return OpenError::TooManyFiles;
    default:
      return OpenError::AccessDenied;
  }
}

bool IsRegular(const struct stat& info) { return S_ISREG(info.st_mode); }

}  // namespace

RegularFile::RegularFile(const std::filesystem::path& path) {
  // Looked at first, so that no device is ever opened; then checked again on the open file, in
  // case the name was replaced in between. O_NONBLOCK keeps that open from waiting for a writer.
  struct stat info {};
  if (stat(path.c_str(), &info) != 0) {
    error_ = FromErrno(errno);
    return;
  }
  if (!IsRegular(info)) {
    error_ = OpenError::AccessDenied;
    return;
  }
  fd_ = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd_ < 0) {
    error_ = FromErrno(errno);
    return;
  }
  if (fstat(fd_, &info) != 0 || !IsRegular(info)) {
    close(fd_);
    fd_ = -1;
    error_ = OpenError::AccessDenied;
  }
}

RegularFile::~RegularFile() {
  if (fd_ >= 0) close(fd_);
}

std::size_t RegularFile::Read(std::span<char> buffer) {
  if (fd_ < 0) return 0;
  // A document of many gigabytes takes many seconds, and must be read to its end for its sum.
  AttendIfRunning();
  for (;;) {
    const ssize_t got = read(fd_, buffer.data(), buffer.size());
    if (got >= 0) return static_cast<std::size_t>(got);
    if (errno != EINTR) return 0;
  }
}

}  // namespace platform
