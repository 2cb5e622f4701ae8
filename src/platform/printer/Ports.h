// The places the first parallel port can lead to: a printer device or FIFO, a print queue, a
// raw capture file, or the virtual printer that makes a picture of the page.
#pragma once
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/PrinterPort.h"
#include "platform/printer/Escp.h"
#include "platform/printer/PageRender.h"

namespace platform::printer {

// What a port answers when nothing is there to answer: time-out and I/O error, not selected.
constexpr std::uint8_t AbsentStatus = PrinterBits::TimeOut | PrinterBits::IoError;
constexpr std::uint8_t ReadyStatus = PrinterBits::Selected | PrinterBits::NotBusy;

// The PC BIOS status byte from a Linux parallel-port status register (LPGETSTATUS): busy is
// already inverted by the hardware; acknowledge and error come active low and are flipped.
std::uint8_t BiosStatusFromLinux(int lineStatus);

struct DeviceOptions {
  // How long one byte may wait for the device before the port gives up on it.
  std::chrono::milliseconds ByteTimeout{2000};
};

// A character device (/dev/usb/lp0, /dev/lp0) or a FIFO, written a byte at a time without ever
// blocking for longer than the time-out. Once a byte has timed out the rest of the job is offered
// without waiting, until the next status query, so a dead printer costs one time-out per dump.
class DevicePort final : public PrinterPort {
 public:
  explicit DevicePort(std::string path, DeviceOptions options = {});
  ~DevicePort() override;
  DevicePort(const DevicePort&) = delete;
  DevicePort& operator=(const DevicePort&) = delete;

  bool IsOpen() const { return fd_ >= 0; }
  // A device that is not open is tried again here.
  std::uint8_t Status() override;
  std::uint8_t Write(std::uint8_t byte) override;

 private:
  bool Open();
  void Close();
  std::uint8_t LineStatus();

  std::string path_;
  DeviceOptions options_;
  int fd_ = -1;
  bool answersStatus_ = true;  // false once the device has refused LPGETSTATUS
  bool stalled_ = false;
};

struct QueueOptions {
  std::string Command = "lp";
  // Bound on feeding one job to the command and waiting for it to exit.
  std::chrono::milliseconds Timeout{10000};
};

// A CUPS print queue: each page (up to its form feed) goes out as one raw job, `lp -o raw`,
// with `-d QUEUE` when a queue is named. Started without a shell.
class QueuePort final : public PrinterPort {
 public:
  explicit QueuePort(std::string queue, QueueOptions options = {});
  ~QueuePort() override;
  QueuePort(const QueuePort&) = delete;
  QueuePort& operator=(const QueuePort&) = delete;

  // Selected when the command is found on PATH.
  std::uint8_t Status() override;
  std::uint8_t Write(std::uint8_t byte) override;
  // Sends what has been written since the last job; false (with a line on stderr) on failure.
  bool Submit();
  std::vector<std::string> Arguments() const;

 private:
  std::string queue_;
  QueueOptions options_;
  std::uint8_t status_;
  std::vector<std::uint8_t> job_;
};

// The raw stream into a file, created (or emptied) by the first byte.
class RawFilePort final : public PrinterPort {
 public:
  explicit RawFilePort(std::string path) : path_(std::move(path)) {}
  ~RawFilePort() override;
  RawFilePort(const RawFilePort&) = delete;
  RawFilePort& operator=(const RawFilePort&) = delete;

  std::uint8_t Status() override { return failed_ ? AbsentStatus : ReadyStatus; }
  std::uint8_t Write(std::uint8_t byte) override;

 private:
  std::string path_;
  std::FILE* file_ = nullptr;
  bool failed_ = false;
};

// The virtual 9-pin printer: each sheet it ejects is drawn into the picture file.
class ImagePort final : public PrinterPort {
 public:
  ImagePort(std::string path, ImageFormat format) : path_(std::move(path)), format_(format) {}
  ~ImagePort() override;
  ImagePort(const ImagePort&) = delete;
  ImagePort& operator=(const ImagePort&) = delete;

  std::uint8_t Status() override { return ReadyStatus; }
  std::uint8_t Write(std::uint8_t byte) override;

 private:
  void WriteSheets();

  std::string path_;
  ImageFormat format_;
  EscpInterpreter paper_;
  std::vector<PrintedPage> sheets_;  // every sheet so far: a PDF is rewritten whole
  bool reported_ = false;
};

}  // namespace platform::printer
