// Where the first parallel port leads, as PARAMORO_PRINTER says.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "platform/PrinterPort.h"
#include "platform/printer/PageRender.h"
#include "platform/printer/Ports.h"

namespace platform::printer {

enum class DestinationKind {
  FirstDevice,  // unset: /dev/usb/lp0, else /dev/lp0, else no printer
  Device,       // a character device or FIFO
  Queue,        // lp:QUEUE, or lp: for the default queue
  Image,        // *.png or *.pdf: the virtual printer
  RawFile,      // any other path: the raw stream
  Invalid,
};

struct Destination {
  DestinationKind Kind = DestinationKind::FirstDevice;
  std::string Target;  // the path, or the queue name (empty: the default queue)
  ImageFormat Format = ImageFormat::Png;
  std::string Error;  // for Invalid
};

// value is the variable's text, nullptr when unset; an empty value counts as unset. Paths under
// /dev/ are devices even when absent, so that an unplugged printer is not replaced by a file of
// that name.
Destination ParseDestination(const char* value);

// The port for a destination; an Invalid one says why on stderr and gets no printer. `abandon`
// tells the port's waits when the run is ending.
std::unique_ptr<PrinterPort> PrinterFor(const Destination& destination, AbandonCheck abandon = {});

std::unique_ptr<PrinterPort> PrinterFromEnvironment(AbandonCheck abandon = {});

// The first of these devices that opens for writing. With none, a port that is not selected and
// that, when the game first asks for its status (the player wants a printout), says on standard
// error where it looked and how to choose a printer: nothing else tells a player why nothing
// printed.
std::unique_ptr<PrinterPort> FirstDeviceOf(const std::vector<std::string>& paths,
                                           DeviceOptions options = {});

}  // namespace platform::printer
