// The screen dump and the BIOS printer service calls it makes.
#include "print/ScreenDump.h"

#include <cmath>
#include <stdexcept>

#include "platform/Graph.h"
#include "platform/Machine.h"
#include "platform/PrinterPort.h"

namespace print {

namespace {

constexpr std::uint8_t Esc = 27;

// Only the first parallel port has a printer; the other two are there with nothing on them.
platform::NoPrinter& AbsentPort() {
  static platform::NoPrinter absent;
  return absent;
}

}  // namespace

void QueryPrinter(std::uint8_t Port, std::uint8_t& Status) {
  if (Port == 0) {
    Status = platform::Pc().PrinterStatus();
  } else if (Port <= 2) {
    Status = AbsentPort().Status();
  }
}

void PrintByte(std::uint8_t Port, std::uint8_t Value, std::uint8_t& Status) {
  if (Port == 0) {
    Status = platform::Pc().PrinterWrite(Value);
  } else if (Port <= 2) {
    Status = AbsentPort().Write(Value);
  }
}

double IntPower(double X, std::int16_t N) {
  if (N < 1) return 1.0;
  double result = X;
  for (std::int16_t i = 1; i < N; ++i) result *= X;
  return result;
}

void StripBytes(std::int16_t X, std::int16_t MaxY, StripBuffer& Buffer) {
  for (int j = 0; j < StripColumns; ++j) {
    Buffer[j] = 0;
    for (int k = 7; k >= 0; --k) {
      if (platform::GetPixel(X + k, MaxY - j) == 15) {
        Buffer[j] |=
            static_cast<std::uint8_t>(std::trunc(IntPower(2.0, static_cast<std::int16_t>(7 - k))));
      }
    }
  }
}

void PrintScreen(std::int16_t MaxY) {
  if (MaxY < 0 || MaxY >= StripColumns)
    throw std::out_of_range("PrintScreen: MaxY beyond the strip");
  std::uint8_t status = 0;  // set by every byte, looked at by none
  auto send = [&status](std::uint8_t value) { PrintByte(0, value, status); };

  // Line spacing 24/216 inch: one strip high, so the strips join.
  send(Esc), send('3'), send(24);
  StripBuffer buffer{};
  for (std::int16_t strip = 0; strip < 80; ++strip) {
    StripBytes(static_cast<std::int16_t>(strip * 8), MaxY, buffer);
    // Indent 187/120 inch, then 350 columns of single-density bit image.
    send(Esc), send('\\'), send(187), send(0);
    send(Esc), send('K'), send(94), send(1);
    for (int j = 0; j <= MaxY; ++j) send(buffer[j]);
    send('\r'), send('\n');
  }
  send('\f');
}

}  // namespace print
