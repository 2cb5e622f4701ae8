// Printed sheets as pictures: black round dots on white US Letter paper, as PNG or PDF (cairo).
#pragma once
#include <optional>
#include <string>
#include <vector>

#include "platform/printer/Escp.h"

namespace platform::printer {

enum class ImageFormat { Png, Pdf };

// PNG pixels per inch: Letter comes out 2550 x 3300.
constexpr int PngDotsPerInch = 300;
constexpr int PngWidth = PngDotsPerInch * 17 / 2;
constexpr int PngHeight = PngDotsPerInch * 11;
// A needle's mark, in inches: about 0.36 mm, so neighbouring dots nearly touch.
constexpr double DotDiameter = 0.0142;

// Writes the sheets to path: a PDF gets one page each; a PNG holds one sheet, so sheet n > 1 goes
// to PngPagePath(path, n). Returns an error message on failure.
std::optional<std::string> WritePages(const std::vector<PrintedPage>& pages, ImageFormat format,
                                      const std::string& path);
// "out.png" for sheet 1, "out-2.png" for sheet 2, and so on.
std::string PngPagePath(const std::string& path, std::size_t sheet);

}  // namespace platform::printer
