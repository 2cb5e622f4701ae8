// Drawing printed sheets with cairo: the paper in inches, each dot a round mark.
#include "platform/printer/PageRender.h"

#include <cairo-pdf.h>
#include <cairo.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace platform::printer {

namespace {

bool EndsWithNoCase(std::string_view text, std::string_view suffix) {
  if (text.size() < suffix.size()) return false;
  return std::equal(suffix.begin(), suffix.end(), text.end() - suffix.size(), [](char a, char b) {
    return std::tolower(static_cast<unsigned char>(a)) ==
           std::tolower(static_cast<unsigned char>(b));
  });
}

}  // namespace

std::optional<ImageFormat> ImageFormatFor(std::string_view path) {
  if (EndsWithNoCase(path, ".png")) return ImageFormat::Png;
  if (EndsWithNoCase(path, ".pdf")) return ImageFormat::Pdf;
  return std::nullopt;
}

namespace {

// Dots per cairo path: a sheet's path stays small however full the sheet (cairo also draws many
// small paths faster than one large one).
constexpr std::size_t DotsPerPath = 256;

// Draws the dots of one sheet with the source and operator set up, in user space scaled to
// inches. A dot is a closed path of one point stroked with round caps: a filled circle the
// width of the line, and in a PDF a few bytes where an arc takes a hundred.
void DrawDots(cairo_t* cr, const escp::PrintedPage& page) {
  cairo_set_line_width(cr, DotDiameter);
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  std::size_t inPath = 0;
  for (const escp::Dot& dot : page.Dots) {
    cairo_move_to(cr, static_cast<double>(dot.X) / escp::XUnitsPerInch,
                  static_cast<double>(dot.Y) / escp::YUnitsPerInch);
    cairo_close_path(cr);
    if (++inPath == DotsPerPath) {
      cairo_stroke(cr);
      inPath = 0;
    }
  }
  cairo_stroke(cr);
}

// White paper, black dots: a page of a PDF.
void DrawPdfSheet(cairo_t* cr, const escp::PrintedPage& page) {
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_paint(cr);
  cairo_set_source_rgb(cr, 0, 0, 0);
  DrawDots(cr, page);
}

// The file a picture goes into. cairo's own file writer says only "error while writing to
// output stream"; writing through this keeps the system's reason.
class Output {
 public:
  explicit Output(const std::string& path) : path_(path), file_(std::fopen(path.c_str(), "wb")) {
    if (file_ == nullptr) error_ = errno;
  }
  ~Output() {
    if (file_ != nullptr) std::fclose(file_);
  }
  Output(const Output&) = delete;
  Output& operator=(const Output&) = delete;

  bool IsOpen() const { return file_ != nullptr; }
  static cairo_status_t Write(void* self, const unsigned char* data, unsigned int length) {
    auto* out = static_cast<Output*>(self);
    if (std::fwrite(data, 1, length, out->file_) == length) return CAIRO_STATUS_SUCCESS;
    if (out->error_ == 0) out->error_ = errno != 0 ? errno : EIO;
    return CAIRO_STATUS_WRITE_ERROR;
  }
  // After cairo is done: the first failure, closing the file included.
  std::optional<std::string> Result(cairo_status_t status) {
    if (file_ != nullptr && std::fclose(file_) != 0 && error_ == 0) error_ = errno;
    file_ = nullptr;
    if (error_ != 0) return "cannot write " + path_ + ": " + std::strerror(error_);
    if (status != CAIRO_STATUS_SUCCESS) {
      return "cannot write " + path_ + ": " + cairo_status_to_string(status);
    }
    return std::nullopt;
  }

 private:
  std::string path_;
  std::FILE* file_;
  int error_ = 0;
};

std::optional<std::string> WritePng(const escp::PrintedPage& page, const std::string& path) {
  Output out(path);
  if (!out.IsOpen()) return out.Result(CAIRO_STATUS_WRITE_ERROR);
  // One byte a pixel, the paper's lightness: cairo writes an alpha-only image as a grey PNG.
  // The paper is opaque, and each dot clears what it covers, edges in proportion.
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_A8, PngWidth, PngHeight);
  cairo_t* cr = cairo_create(surface);
  cairo_set_source_rgba(cr, 0, 0, 0, 1);
  cairo_paint(cr);
  cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
  cairo_scale(cr, PngDotsPerInch, PngDotsPerInch);
  DrawDots(cr, page);
  cairo_destroy(cr);
  cairo_status_t status = cairo_surface_status(surface);
  if (status == CAIRO_STATUS_SUCCESS) {
    status = cairo_surface_write_to_png_stream(surface, &Output::Write, &out);
  }
  cairo_surface_destroy(surface);
  return out.Result(status);
}

std::string LimitMessage() {
  return "the printer stops after " + std::to_string(MaxSheets) +
         " sheets, the most one run prints; the rest is not printed";
}

}  // namespace

// One PDF file open from its first sheet to Close; cairo writes each page out as it is shown.
struct SheetWriter::Pdf {
  static constexpr double PointsPerInch = 72;
  explicit Pdf(const std::string& path) : Out(path) {
    if (!Out.IsOpen()) return;
    Surface = cairo_pdf_surface_create_for_stream(&Output::Write, &Out, 8.5 * PointsPerInch,
                                                  11 * PointsPerInch);
    Cr = cairo_create(Surface);
    cairo_scale(Cr, PointsPerInch, PointsPerInch);
  }
  ~Pdf() { Finish(); }
  Pdf(const Pdf&) = delete;
  Pdf& operator=(const Pdf&) = delete;

  std::optional<std::string> Page(const escp::PrintedPage& page) {
    if (Cr == nullptr) return Out.Result(CAIRO_STATUS_WRITE_ERROR);
    DrawPdfSheet(Cr, page);
    cairo_show_page(Cr);
    const cairo_status_t status = cairo_surface_status(Surface);
    if (status != CAIRO_STATUS_SUCCESS) return Finish();
    return std::nullopt;
  }
  // The first failure, closing the file included.
  std::optional<std::string> Finish() {
    if (finished_) return error_;
    finished_ = true;
    cairo_status_t status = CAIRO_STATUS_WRITE_ERROR;
    if (Cr != nullptr) {
      cairo_destroy(Cr);
      cairo_surface_finish(Surface);
      status = cairo_surface_status(Surface);
      cairo_surface_destroy(Surface);
      Cr = nullptr;
      Surface = nullptr;
    }
    error_ = Out.Result(status);
    return error_;
  }

  Output Out;
  cairo_surface_t* Surface = nullptr;
  cairo_t* Cr = nullptr;

 private:
  bool finished_ = false;
  std::optional<std::string> error_;
};

SheetWriter::SheetWriter(std::string path, ImageFormat format)
    : path_(std::move(path)), format_(format) {}

SheetWriter::~SheetWriter() = default;

std::optional<std::string> SheetWriter::Add(const escp::PrintedPage& page) {
  if (sheets_ == MaxSheets) return LimitMessage();
  ++sheets_;
  if (format_ == ImageFormat::Png) return WritePng(page, PngPagePath(path_, sheets_));
  if (pdf_ == nullptr) pdf_ = std::make_unique<Pdf>(path_);
  return pdf_->Page(page);
}

std::optional<std::string> SheetWriter::Close() {
  if (pdf_ == nullptr) return std::nullopt;
  return pdf_->Finish();
}

std::string PngPagePath(const std::string& path, std::size_t sheet) {
  if (sheet <= 1) return path;
  std::size_t dot = path.rfind('.');
  std::size_t slash = path.rfind('/');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) dot = path.size();
  return path.substr(0, dot) + "-" + std::to_string(sheet) + path.substr(dot);
}

std::optional<std::string> WritePages(const std::vector<escp::PrintedPage>& pages,
                                      ImageFormat format, const std::string& path) {
  SheetWriter writer(path, format);
  for (const escp::PrintedPage& page : pages) {
    if (auto error = writer.Add(page)) return error;
  }
  return writer.Close();
}

}  // namespace platform::printer
