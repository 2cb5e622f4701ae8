// Printed sheets as pictures: black round dots on white US Letter paper, as PNG or PDF (cairo).
#pragma once
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/escp/Escp.h"
#include "platform/printer/FdIo.h"

namespace platform::printer {

enum class ImageFormat { Png, Pdf };
// The picture a file name asks for: .png or .pdf, in any case; nullopt for any other name.
std::optional<ImageFormat> ImageFormatFor(std::string_view path);

// PNG pixels per inch: Letter comes out 2550 x 3300.
constexpr int PngDotsPerInch = 300;
constexpr int PngWidth = PngDotsPerInch * 17 / 2;
constexpr int PngHeight = PngDotsPerInch * 11;
// The most sheets one run draws: a stream that ejects more is cut short there, with a message.
constexpr std::size_t MaxSheets = 20;

// Draws sheets into path as they are ejected, holding none of them: a PDF gets one page each and
// is complete once Close has returned; a PNG holds one sheet, so sheet n > 1 goes to
// PngPagePath(path, n). Nothing is created before the first sheet, and a plain file that could
// not be completed is removed. A FIFO is never waited for in open (no reader: an error), and
// written within `limits`.
class SheetWriter {
 public:
  SheetWriter(std::string path, ImageFormat format, WaitLimits limits = {});
  ~SheetWriter();
  SheetWriter(const SheetWriter&) = delete;
  SheetWriter& operator=(const SheetWriter&) = delete;

  // An error message when the sheet could not be written; past MaxSheets the sheet is refused,
  // and the message says so.
  std::optional<std::string> Add(const escp::PrintedPage& page);
  // Ends the PDF; its error, if any.
  std::optional<std::string> Close();
  // Sheets taken so far: at most MaxSheets.
  std::size_t Sheets() const { return sheets_; }

 private:
  struct Pdf;
  std::string path_;
  ImageFormat format_;
  WaitLimits limits_;
  std::size_t sheets_ = 0;
  std::unique_ptr<Pdf> pdf_;  // the open PDF, from the first sheet to Close
};

// All the sheets at once, through a SheetWriter. Returns an error message on failure.
std::optional<std::string> WritePages(const std::vector<escp::PrintedPage>& pages,
                                      ImageFormat format, const std::string& path);
// "out.png" for sheet 1, "out-2.png" for sheet 2, and so on.
std::string PngPagePath(const std::string& path, std::size_t sheet);

}  // namespace platform::printer
