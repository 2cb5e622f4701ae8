// Reading PARAMORO_PRINTER and making the port it names.
#include "platform/printer/Printer.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <string_view>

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
      for (const char* path : {"/dev/usb/lp0", "/dev/lp0"}) {
        auto port = std::make_unique<DevicePort>(path, device);
        port->Quiet();  // looking is not asking: no printer here is no news
        if (port->IsOpen()) return port;
      }
      return std::make_unique<NoPrinter>();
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

}  // namespace platform::printer
