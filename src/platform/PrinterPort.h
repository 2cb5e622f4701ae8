// The first parallel port as the BIOS printer service sees it: a status byte and byte output.
#pragma once
#include <cstdint>

namespace platform {

// Status bits of the PC printer port, as the BIOS reports them.
namespace PrinterBits {
constexpr std::uint8_t TimeOut = 0x01;
constexpr std::uint8_t IoError = 0x08;
constexpr std::uint8_t Selected = 0x10;
constexpr std::uint8_t OutOfPaper = 0x20;
constexpr std::uint8_t Acknowledge = 0x40;
constexpr std::uint8_t NotBusy = 0x80;
}  // namespace PrinterBits

// What a port answers with nothing there: time-out and I/O error, not selected.
constexpr std::uint8_t NoPrinterStatus = PrinterBits::TimeOut | PrinterBits::IoError;
// A printer on line and waiting for data.
constexpr std::uint8_t ReadyStatus = PrinterBits::Selected | PrinterBits::NotBusy;

class PrinterPort {
 public:
  virtual ~PrinterPort() = default;
  virtual std::uint8_t Status() = 0;
  // Prints one byte; returns the status after it. Never blocks for long.
  virtual std::uint8_t Write(std::uint8_t byte) = 0;
};

// No printer attached: not selected, every byte lost.
class NoPrinter final : public PrinterPort {
 public:
  std::uint8_t Status() override { return NoPrinterStatus; }
  std::uint8_t Write(std::uint8_t) override { return Status(); }
};

}  // namespace platform
