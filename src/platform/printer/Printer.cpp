// Reading PARAMORO_PRINTER and making the port it names.
#include "platform/printer/Printer.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/Diagnostics.h"

namespace platform::printer {

namespace {

constexpr std::string_view Variable = "PARAMORO_PRINTER";
constexpr std::string_view QueuePrefix = "lp:";

// CUPS's own rule for queue names, so that a name can never reach into another part of the
// server's address. Empty is the default queue.
bool IsQueueName(std::string_view name) {
  if (name.size() > 127) return false;
  return std::none_of(name.begin(), name.end(), [](char c) {
    auto b = static_cast<unsigned char>(c);
    return b <= ' ' || b == 0x7F || std::string_view("/\\?'\"#").find(c) != std::string_view::npos;
  });
}

// Where the game looks for a printer when it is not told.
const std::vector<std::string> UsualDevices = {"/dev/usb/lp0", "/dev/lp0"};

// No printer where the game looked. Once per run: the status is asked again only if the player
// prints again, and the answer is the same.
class NoPrinterFound final : public PrinterPort {
 public:
  explicit NoPrinterFound(std::string looked) : looked_(std::move(looked)) {}
  std::uint8_t Status() override {
    if (!told_) {
      Report("no printer at " + looked_ + ", so nothing was printed; " + std::string(Variable) +
             " chooses one: a device, lp:QUEUE (a print queue), or picture.png or picture.pdf "
             "(see paramoro(6))");
      told_ = true;
    }
    return NoPrinterStatus;
  }
  std::uint8_t Write(std::uint8_t) override { return NoPrinterStatus; }

 private:
  std::string looked_;
  bool told_ = false;
};

bool IsDeviceOrFifo(const std::string& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0 && (S_ISCHR(info.st_mode) || S_ISFIFO(info.st_mode));
}

}  // namespace

Destination ParseDestination(const char* value) {
  Destination d;
  if (value == nullptr || *value == '\0') return d;
  std::string_view text = value;
  if (text.starts_with(QueuePrefix)) {
    d.Kind = DestinationKind::Queue;
    d.Target = std::string(text.substr(QueuePrefix.size()));
    if (!IsQueueName(d.Target)) {
      d.Kind = DestinationKind::Invalid;
      d.Error = std::string(Variable) + ": not a print queue name: \"" + d.Target + "\"";
    }
    return d;
  }
  d.Target = std::string(text);
  if (auto format = ImageFormatFor(text)) {
    d.Kind = DestinationKind::Image;
    d.Format = *format;
  } else if (text.starts_with("/dev/") || IsDeviceOrFifo(d.Target)) {
    d.Kind = DestinationKind::Device;
  } else {
    d.Kind = DestinationKind::RawFile;
  }
  return d;
}

std::unique_ptr<PrinterPort> PrinterFor(const Destination& destination, AbandonCheck abandon) {
  DeviceOptions device;
  device.Abandon = abandon;
  const WaitLimits files{PrinterStall, abandon};
  switch (destination.Kind) {
    case DestinationKind::FirstDevice:
      return FirstDeviceOf(UsualDevices, std::move(device));
    case DestinationKind::Device:
      return std::make_unique<DevicePort>(destination.Target, device);
    case DestinationKind::Queue: {
      QueueOptions queue;
      queue.Abandon = std::move(abandon);
      return std::make_unique<QueuePort>(destination.Target, std::move(queue));
    }
    case DestinationKind::Image:
      return std::make_unique<ImagePort>(destination.Target, destination.Format, files);
    case DestinationKind::RawFile:
      return std::make_unique<RawFilePort>(destination.Target, files);
    case DestinationKind::Invalid:
      break;
  }
  Report(destination.Error);
  return std::make_unique<NoPrinter>();
}

std::unique_ptr<PrinterPort> PrinterFromEnvironment(AbandonCheck abandon) {
  return PrinterFor(ParseDestination(std::getenv(std::string(Variable).c_str())),
                    std::move(abandon));
}

std::unique_ptr<PrinterPort> FirstDeviceOf(const std::vector<std::string>& paths,
                                           DeviceOptions options) {
  std::string looked;
  for (const std::string& path : paths) {
    auto port = std::make_unique<DevicePort>(path, options);
    port->Quiet();  // looking is not asking: a missing device is said only when printing
    if (port->IsOpen()) return port;
    if (!looked.empty()) looked += path == paths.back() ? " or " : ", ";
    looked += path;
  }
  return std::make_unique<NoPrinterFound>(looked);
}

}  // namespace platform::printer
