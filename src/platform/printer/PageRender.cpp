// Drawing printed sheets with cairo: the paper in inches, each dot a filled circle.
#include "platform/printer/PageRender.h"

#include <cairo-pdf.h>
#include <cairo.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace platform::printer {

namespace {

constexpr double Pi = 3.14159265358979323846;

// Paints one sheet on a surface whose user space is scaled to inches.
void DrawSheet(cairo_t* cr, const PrintedPage& page) {
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_paint(cr);
  cairo_set_source_rgb(cr, 0, 0, 0);
  const double radius = DotDiameter / 2;
  for (const Dot& dot : page.Dots) {
    double x = static_cast<double>(dot.X) / XUnitsPerInch;
    double y = static_cast<double>(dot.Y) / YUnitsPerInch;
    cairo_new_sub_path(cr);
    cairo_arc(cr, x, y, radius, 0, 2 * Pi);
  }
  cairo_fill(cr);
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

std::optional<std::string> WritePng(const PrintedPage& page, const std::string& path) {
  Output out(path);
  if (!out.IsOpen()) return out.Result(CAIRO_STATUS_WRITE_ERROR);
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, PngWidth, PngHeight);
  cairo_t* cr = cairo_create(surface);
  cairo_scale(cr, PngDotsPerInch, PngDotsPerInch);
  DrawSheet(cr, page);
  cairo_destroy(cr);
  cairo_status_t status = cairo_surface_status(surface);
  if (status == CAIRO_STATUS_SUCCESS) {
    status = cairo_surface_write_to_png_stream(surface, &Output::Write, &out);
  }
  cairo_surface_destroy(surface);
  return out.Result(status);
}

std::optional<std::string> WritePdf(const std::vector<PrintedPage>& pages,
                                    const std::string& path) {
  constexpr double PointsPerInch = 72;
  Output out(path);
  if (!out.IsOpen()) return out.Result(CAIRO_STATUS_WRITE_ERROR);
  cairo_surface_t* surface = cairo_pdf_surface_create_for_stream(
      &Output::Write, &out, 8.5 * PointsPerInch, 11 * PointsPerInch);
  cairo_t* cr = cairo_create(surface);
  cairo_scale(cr, PointsPerInch, PointsPerInch);
  for (const PrintedPage& page : pages) {
    DrawSheet(cr, page);
    cairo_show_page(cr);
  }
  cairo_destroy(cr);
  cairo_surface_finish(surface);
  cairo_status_t status = cairo_surface_status(surface);
  cairo_surface_destroy(surface);
  return out.Result(status);
}

}  // namespace

std::string PngPagePath(const std::string& path, std::size_t sheet) {
  if (sheet <= 1) return path;
  std::size_t dot = path.rfind('.');
  std::size_t slash = path.rfind('/');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) dot = path.size();
  return path.substr(0, dot) + "-" + std::to_string(sheet) + path.substr(dot);
}

std::optional<std::string> WritePages(const std::vector<PrintedPage>& pages, ImageFormat format,
                                      const std::string& path) {
  if (format == ImageFormat::Pdf) return WritePdf(pages, path);
  for (std::size_t i = 0; i < pages.size(); ++i) {
    if (auto error = WritePng(pages[i], PngPagePath(path, i + 1))) return error;
  }
  return std::nullopt;
}

}  // namespace platform::printer
