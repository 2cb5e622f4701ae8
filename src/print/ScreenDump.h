// The screen dump: the active page sent as ESC/P 8-dot bit image through the BIOS printer
// service, and that service's two calls.
#pragma once
#include <array>
#include <cstdint>

#include "platform/PrinterPort.h"

namespace print {

constexpr int StripColumns = 350;
using StripBuffer = std::array<std::uint8_t, StripColumns>;

// Bit 4 of the status: the printer is selected.
constexpr std::uint8_t PrinterSelected = platform::PrinterBits::Selected;

// Ports 0 to 2 answer; above 2 nothing happens and Status keeps its value.
void QueryPrinter(std::uint8_t Port, std::uint8_t& Status);
void PrintByte(std::uint8_t Port, std::uint8_t Value, std::uint8_t& Status);

// X to the power N; 1.0 when N < 1.
double IntPower(double X, std::int16_t N);

// Printer columns of the strip whose left screen column is X: byte j is row MaxY - j, and the
// strip's leftmost pixel is bit 7. Only white pixels (15) become dots.
void StripBytes(std::int16_t X, std::int16_t MaxY, StripBuffer& Buffer);

// Prints the active page on port 0: 28804 bytes, no status looked at.
void PrintScreen(std::int16_t MaxY);

}  // namespace print
