// The places the first parallel port can lead to: a printer device or FIFO, a print queue, a
// raw capture file, or the virtual printer that makes a picture of the page.
#pragma once
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/PrinterPort.h"
#include "platform/escp/Escp.h"
#include "platform/printer/FdIo.h"
#include "platform/printer/PageRender.h"

namespace platform::printer {

// The PC BIOS status byte from a Linux parallel-port status register (LPGETSTATUS): busy is
// already inverted by the hardware; acknowledge and error come active low and are flipped.
std::uint8_t BiosStatusFromLinux(int lineStatus);

struct DeviceOptions {
  // How long the printer may take nothing before the rest of the printout is given up.
  std::chrono::milliseconds StallTimeout = PrinterStall;
  AbandonCheck Abandon;
};

// A character device (/dev/usb/lp0, /dev/lp0) or a FIFO, written a byte at a time. Each byte
// waits for as long as the printer goes on taking bytes, however slowly; a printer that takes
// nothing for the stall time-out, or fails a write, is given up for the rest of the printout
// (until the next status query) with one line on standard error saying how much reached it.
class DevicePort final : public PrinterPort {
 public:
  explicit DevicePort(std::string path, DeviceOptions options = {});
  ~DevicePort() override;
  DevicePort(const DevicePort&) = delete;
  DevicePort& operator=(const DevicePort&) = delete;

  bool IsOpen() const { return fd_ >= 0; }
  // A device that is not open is tried again here; when it cannot be opened, one line on
  // standard error says why (unless the port was made quiet, as the search for a first device is).
  // A query starts a new printout.
  std::uint8_t Status() override;
  std::uint8_t Write(std::uint8_t byte) override;
  void Quiet() { quiet_ = true; }

 private:
  bool Open();
  void Close();
  std::uint8_t LineStatus();
  void GiveUp(const WriteOutcome& outcome);

  std::string path_;
  PatientWriter writer_;
  int fd_ = -1;
  int openError_ = 0;          // errno of the last failed open
  bool answersStatus_ = true;  // false once the device has refused LPGETSTATUS
  std::uint8_t lostBits_ = 0;  // set once the rest of this printout goes nowhere: why
  std::size_t reached_ = 0;    // bytes of this printout the device took
  bool quiet_ = false;
};

struct QueueOptions {
  // The longest the game waits for the print server: to check the queue before a dump, and to
  // send one job; each includes finding the server's address and making the connection.
  std::chrono::milliseconds CheckTimeout{5000};
  std::chrono::milliseconds JobTimeout{15000};
  // For taking back a job that was given up, so that a reprint does not print it twice; the run
  // ending does not cut this short.
  std::chrono::milliseconds CancelTimeout{2000};
  AbandonCheck Abandon;
};

// A CUPS print queue on the server that CUPS_SERVER or the client's configuration names. Each
// page, up to the form-feed command that ejects it, goes out as one raw job (IPP Create-Job and
// Send-Document, or Print-Job where the server has no Create-Job). libcups makes the connection,
// encrypted when the configuration asks, and speaks HTTP; each request runs on a thread of its
// own while the game's thread waits for it within the bound, asking Abandon as it waits.
class QueuePort final : public PrinterPort {
 public:
  // An empty queue name means the server's default queue.
  explicit QueuePort(std::string queue, QueueOptions options = {});
  ~QueuePort() override;
  QueuePort(const QueuePort&) = delete;
  QueuePort& operator=(const QueuePort&) = delete;

  // Selected when the server answers and the queue accepts jobs; otherwise one line on standard
  // error names the queue and the server's reason.
  std::uint8_t Status() override;
  std::uint8_t Write(std::uint8_t byte) override;
  // Sends what has been written since the last job; false (with a line on stderr) on failure.
  // A job given up after the server may have got it is cancelled, or the line says it may still
  // print.
  bool Submit();

 private:
  std::string QueueLabel() const;
  // The queue's name: as configured, or the server's default queue, asked for once.
  using Deadline = std::chrono::steady_clock::time_point;
  std::optional<std::string> Resolve(Deadline deadline, std::chrono::milliseconds budget,
                                     std::string& error);
  bool PrintJob(const std::string& queue, std::vector<std::uint8_t> job, Deadline deadline);
  bool Fail(const std::string& reason, const std::string& fate) const;

  std::string queue_;     // as configured; empty for the default queue
  std::string resolved_;  // the queue's own name once the server has said it
  QueueOptions options_;
  std::uint8_t status_;
  std::vector<std::uint8_t> job_;
  escp::EscpInterpreter paper_;  // tells the form-feed command from a data byte of value 0Ch
};

// What the queue takes from a print server's IPP answer. The bytes are read on our side, through
// ReadQueueAnswer, so that a hostile answer is bounded and its text checked before it is shown.
struct QueueAnswer {
  int Status = 0;                 // as sent: any 16-bit code, not only those ipp_status_t names
  std::string Message;            // status-message, as sent
  std::optional<bool> Accepting;  // printer-is-accepting-jobs
  std::string StateMessage;       // printer-state-message, as sent
  std::optional<int> JobId;       // a job's number on the server (positive)
  std::string PrinterName;        // the default queue, as sent

  bool Succeeded() const { return Status >= 0 && Status <= 0xFF; }
  // Why the server said no, for a stderr line: its message made safe, else the status's name.
  std::string Refusal() const;
};

// The most bytes of one answer that are read; the answers to the queue's requests are a few
// hundred.
constexpr std::size_t MaxQueueAnswer = 1 << 20;
// Gives up to `most` bytes into `into`: how many, 0 at the end, negative when it failed.
using ByteSource = std::function<std::ptrdiff_t(std::uint8_t* into, std::size_t most)>;
// Reads one IPP answer through the library's ippReadIO. Nothing when it is not a whole IPP
// message of at most MaxQueueAnswer bytes; `problem` then says why, unless the source failed.
std::optional<QueueAnswer> ReadQueueAnswer(const ByteSource& read, std::string& problem);

// At most this many bytes of a server's text reach a stderr line.
constexpr std::size_t MaxShownServerText = 120;
// A server's text as one short line: control characters, line breaks, bidirectional overrides
// and broken UTF-8 escaped as \xHH or \u{HHHH}, cut at MaxShownServerText bytes with "...".
std::string ShownServerText(std::string_view text);

// The raw stream into a file, created (or emptied) by the first byte. Each finished page is on
// disk at its form feed. A file that cannot take the rest keeps only the finished pages (none:
// it is removed), with one line on standard error; a path that has become a FIFO is written as
// a device is, never blocking in open or write.
class RawFilePort final : public PrinterPort {
 public:
  explicit RawFilePort(std::string path, WaitLimits limits = {PrinterStall, {}})
      : path_(std::move(path)), writer_(std::move(limits)) {}
  ~RawFilePort() override;
  RawFilePort(const RawFilePort&) = delete;
  RawFilePort& operator=(const RawFilePort&) = delete;

  std::uint8_t Status() override { return failed_ ? NoPrinterStatus : ReadyStatus; }
  std::uint8_t Write(std::uint8_t byte) override;

 private:
  bool Flush();
  void Fail(const std::string& reason);

  std::string path_;
  PatientWriter writer_;
  int fd_ = -1;
  bool regular_ = false;  // a plain file, which a failure may cut back or remove
  std::vector<std::uint8_t> pending_;
  std::size_t written_ = 0;   // bytes in the file
  std::size_t finished_ = 0;  // of those, up to the last form feed
  bool failed_ = false;
};

// The virtual 9-pin printer: each sheet it ejects is drawn into the picture file at once; a PDF
// is complete when the port is destroyed. At most MaxSheets sheets.
class ImagePort final : public PrinterPort {
 public:
  ImagePort(std::string path, ImageFormat format, WaitLimits limits = {PrinterStall, {}})
      : sheets_(std::move(path), format, std::move(limits)),
        paper_([this](const escp::PrintedPage& sheet) { SayLost(sheets_.Add(sheet)); }) {}
  ~ImagePort() override;
  ImagePort(const ImagePort&) = delete;
  ImagePort& operator=(const ImagePort&) = delete;

  std::uint8_t Status() override { return ReadyStatus; }
  std::uint8_t Write(std::uint8_t byte) override;

 private:
  void SayLost(const std::optional<std::string>& error);

  SheetWriter sheets_;
  escp::Paper paper_;  // after the sheets it draws on
  bool reported_ = false;
};

}  // namespace platform::printer
