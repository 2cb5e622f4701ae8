// A saved picture's name, the same on the desktop and in the page: paramoro-0001.png up to
// paramoro-9999.png.
#pragma once
#include <cstddef>
#include <string>
#include <string_view>

namespace platform {

constexpr std::string_view ScreenshotPrefix = "paramoro-";
constexpr std::string_view ScreenshotSuffix = ".png";
constexpr std::size_t ScreenshotDigits = 4;
// The most that the name's digits hold: past it, no name is left.
constexpr int LastScreenshotNumber = 9999;

// The name of picture n, 1 <= n <= LastScreenshotNumber.
inline std::string ScreenshotName(int n) {
  const std::string digits = std::to_string(n);
  const std::size_t pad = digits.size() < ScreenshotDigits ? ScreenshotDigits - digits.size() : 0;
  return std::string(ScreenshotPrefix) + std::string(pad, '0') + digits +
         std::string(ScreenshotSuffix);
}

}  // namespace platform
