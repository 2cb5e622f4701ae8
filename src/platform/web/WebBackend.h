// The browser backend: the page's canvas, keys and clock through the JavaScript host, the tick run
// from the main flow's waits (one thread), and the speaker's changes stamped for the AudioWorklet.
#pragma once
#include <memory>

#include "platform/Backend.h"
#include "platform/PrinterPort.h"

namespace platform::web {

std::unique_ptr<Backend> MakeWebBackend();

// The port the page's printer setting says, read each time the game asks: no printer, or the
// virtual 9-pin printer whose sheets the page shows as they are ejected.
std::unique_ptr<PrinterPort> MakePagePrinter();

}  // namespace platform::web
