// The facts of the game that the page's JavaScript works with, handed over by the module itself
// as JSON (paramoro.js reads them once it has loaded), so that the page retypes none of them.
#include <emscripten/emscripten.h>

#include <cstdio>
#include <string>

#include "platform/Backend.h"
#include "platform/ScreenshotName.h"
#include "platform/escp/Escp.h"
#include "platform/sdl/Screenshot.h"
#include "platform/web/Host.h"

namespace {

// Builds one JSON text from the backend's, printer's and screenshot code's own constants and hands
// it to the page as a C string. FactsJson formats it, and paramoro_facts keeps the single copy
// that the page reads.
std::string FactsJson() {
  using namespace platform;
  // snprintf cuts off whatever does not fit in these 1024 bytes, so a fact added below must leave
  // room for the closing braces.
  char json[1024];
  // Conversions and arguments pair up purely by order, so both lists must change together. Each
  // %.*s takes an int length and then a pointer, hence the casts of size().
  std::snprintf(
      json, sizeof json,
      R"({"screen": {"width": %d, "height": %d, "colours": %zu}, )"
      R"("input": {"none": %d, "key": %d, "break": %d, "stop": %d}, )"
      R"("modifier": {"shift": %d, "ctrl": %d, "alt": %d, "numLock": %d, "repeat": %d}, )"
      R"("inputQueue": %zu, "codeSize": %d, )"
      R"("paper": {"width": %d, "height": %d, "xUnitsPerInch": %d, "yUnitsPerInch": %d, )"
      R"("dotInches": %g}, )"
      R"("screenshot": {"prefix": "%.*s", "suffix": "%.*s", "digits": %zu, "last": %d, )"
      R"("exactDensity": [%u, %u], "seen": {"width": %d, "height": %d, "density": [%u, %u]}}})",
      ScreenWidth, ScreenHeight, Palette{}.size(), static_cast<int>(web::HostInput::None),
      static_cast<int>(web::HostInput::Key), static_cast<int>(web::HostInput::Break),
      static_cast<int>(web::HostInput::Stop), web::HostModifier::Shift, web::HostModifier::Ctrl,
      web::HostModifier::Alt, web::HostModifier::NumLock, web::HostModifier::Repeat,
      InputQueueLength, web::HostCodeSize, escp::PaperWidth, escp::PaperHeight, escp::XUnitsPerInch,
      escp::YUnitsPerInch, escp::DotDiameter, static_cast<int>(ScreenshotPrefix.size()),
      ScreenshotPrefix.data(), static_cast<int>(ScreenshotSuffix.size()), ScreenshotSuffix.data(),
      ScreenshotDigits, LastScreenshotNumber, sdl::PageDensity.X, sdl::PageDensity.Y,
      sdl::SeenWidth, sdl::SeenHeight, sdl::SeenDensity.X, sdl::SeenDensity.Y);
  return json;
}

}  // namespace

extern "C" EMSCRIPTEN_KEEPALIVE const char* paramoro_facts() {
  // Built on the first call and kept from then on, so the returned pointer stays valid and later
  // calls cost nothing.
  static const std::string facts = FactsJson();
  return facts.c_str();
}
