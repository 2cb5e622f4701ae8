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
  if (failed_) return NoPrinterStatus;
  if (file_ == nullptr) {
    file_ = std::fopen(path_.c_str(), "wb");
    if (file_ == nullptr) {
      std::cerr << "paramoro: cannot print to " << path_ << ": " << std::strerror(errno) << "\n";
      failed_ = true;
      return NoPrinterStatus;
    }
  }
  bool ok = std::fputc(byte, file_) != EOF;
  // A finished page is on disk even if the game is killed afterwards.
  if (ok && byte == '\f') ok = std::fflush(file_) == 0;
  if (!ok) {
    std::cerr << "paramoro: cannot print to " << path_ << ": " << std::strerror(errno) << "\n";
    failed_ = true;
    return NoPrinterStatus;
  }
  return ReadyStatus;
}

ImagePort::~ImagePort() {
  paper_.Finish();
  WriteSheets();
  Report(sheets_.Close());
}

std::uint8_t ImagePort::Write(std::uint8_t byte) {
  paper_.Feed(byte);
  if (!paper_.Pages().empty()) WriteSheets();
  return ReadyStatus;
}

void ImagePort::WriteSheets() {
  for (const escp::PrintedPage& page : paper_.TakePages()) Report(sheets_.Add(page));
}

// One line for the first failure: a printer that cannot draw goes on failing.
void ImagePort::Report(const std::optional<std::string>& error) {
  if (!error || reported_) return;
  std::cerr << "paramoro: the printed page is lost: " << *error << "\n";
  reported_ = true;
}

}  // namespace platform::printer
