// The two file destinations: the raw byte stream, and the virtual printer's pictures.
#include <cerrno>
#include <cstring>
#include <iostream>

#include "platform/printer/Ports.h"

namespace platform::printer {

RawFilePort::~RawFilePort() {
  if (file_ != nullptr) std::fclose(file_);
}

std::uint8_t RawFilePort::Write(std::uint8_t byte) {
  if (failed_) return AbsentStatus;
  if (file_ == nullptr) {
    file_ = std::fopen(path_.c_str(), "wb");
    if (file_ == nullptr) {
      std::cerr << "paramoro: cannot print to " << path_ << ": " << std::strerror(errno) << "\n";
      failed_ = true;
      return AbsentStatus;
    }
  }
  bool ok = std::fputc(byte, file_) != EOF;
  // A finished page is on disk even if the game is killed afterwards.
  if (ok && byte == '\f') ok = std::fflush(file_) == 0;
  if (!ok) {
    std::cerr << "paramoro: cannot print to " << path_ << ": " << std::strerror(errno) << "\n";
    failed_ = true;
    return AbsentStatus;
  }
  return ReadyStatus;
}

ImagePort::~ImagePort() {
  paper_.Finish();
  WriteSheets();
}

std::uint8_t ImagePort::Write(std::uint8_t byte) {
  paper_.Feed(byte);
  if (!paper_.Pages().empty()) WriteSheets();
  return ReadyStatus;
}

void ImagePort::WriteSheets() {
  std::vector<PrintedPage> ejected = paper_.TakePages();
  if (ejected.empty()) return;
  std::size_t first = sheets_.size();
  for (PrintedPage& page : ejected) sheets_.push_back(std::move(page));
  std::optional<std::string> error;
  if (format_ == ImageFormat::Pdf) {
    error = WritePages(sheets_, format_, path_);
  } else {
    for (std::size_t i = first; i < sheets_.size() && !error; ++i) {
      error = WritePages({sheets_[i]}, format_, PngPagePath(path_, i + 1));
    }
  }
  if (error && !reported_) {
    std::cerr << "paramoro: the printed page is lost: " << *error << "\n";
    reported_ = true;
  }
}

}  // namespace platform::printer
