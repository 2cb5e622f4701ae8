// Where the first parallel port leads, as PARAMORO_PRINTER says.
#pragma once
#include <memory>

#include "platform/PrinterPort.h"

namespace platform::printer {

std::unique_ptr<PrinterPort> PrinterFromEnvironment();

}  // namespace platform::printer
