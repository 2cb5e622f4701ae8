// Drawing printed sheets with cairo: the paper in inches, each dot a filled circle.
#include "platform/printer/PageRender.h"

#include <cairo-pdf.h>
#include <cairo.h>

#include <cmath>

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

std::optional<std::string> Failure(cairo_status_t status, const std::string& path) {
  if (status == CAIRO_STATUS_SUCCESS) return std::nullopt;
  return path + ": " + cairo_status_to_string(status);
}

std::optional<std::string> WritePng(const PrintedPage& page, const std::string& path) {
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, PngWidth, PngHeight);
  cairo_t* cr = cairo_create(surface);
  cairo_scale(cr, PngDotsPerInch, PngDotsPerInch);
  DrawSheet(cr, page);
  cairo_destroy(cr);
  cairo_status_t status = cairo_surface_status(surface);
  if (status == CAIRO_STATUS_SUCCESS) status = cairo_surface_write_to_png(surface, path.c_str());
  cairo_surface_destroy(surface);
  return Failure(status, path);
}

std::optional<std::string> WritePdf(const std::vector<PrintedPage>& pages,
                                    const std::string& path) {
  constexpr double PointsPerInch = 72;
  cairo_surface_t* surface =
      cairo_pdf_surface_create(path.c_str(), 8.5 * PointsPerInch, 11 * PointsPerInch);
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
  return Failure(status, path);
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
