// Drawing printed sheets with cairo: the paper in inches, each dot a round mark.
#include "platform/printer/PageRender.h"

#include <cairo-pdf.h>
#include <cairo.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <utility>

namespace platform::printer {

namespace {

// cairo is opened when the first sheet is drawn to a file, so that a game printing elsewhere
// maps neither it nor its chain (pixman, FreeType, fontconfig). These pointers hide the header's
// functions of the same names, so the calls below read as cairo's own.
// clang-format off
#define PARAMORO_CAIRO_FUNCTIONS(X) \
  X(cairo_close_path) \
  X(cairo_create) \
  X(cairo_destroy) \
  X(cairo_image_surface_create) \
  X(cairo_move_to) \
  X(cairo_paint) \
  X(cairo_pdf_surface_create_for_stream) \
  X(cairo_scale) \
  X(cairo_set_line_cap) \
  X(cairo_set_line_width) \
  X(cairo_set_operator) \
  X(cairo_set_source_rgb) \
  X(cairo_set_source_rgba) \
  X(cairo_show_page) \
  X(cairo_status_to_string) \
  X(cairo_stroke) \
  X(cairo_surface_destroy) \
  X(cairo_surface_finish) \
  X(cairo_surface_status) \
  X(cairo_surface_write_to_png_stream)
// clang-format on
#define PARAMORO_CAIRO_POINTER(name) decltype(&::name) name = nullptr;
PARAMORO_CAIRO_FUNCTIONS(PARAMORO_CAIRO_POINTER)
#undef PARAMORO_CAIRO_POINTER

constexpr const char* CairoLibrary = "libcairo.so.2";

// Opens cairo once; empty when every function was found, else why no sheet can be drawn.
const std::string& CairoProblem() {
  static const std::string problem = []() -> std::string {
    void* library = dlopen(CairoLibrary, RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) return std::string("cannot load ") + dlerror();
#define PARAMORO_CAIRO_LOOKUP(name)                               \
  name = reinterpret_cast<decltype(name)>(dlsym(library, #name)); \
  if (name == nullptr) return std::string(CairoLibrary) + " has no " #name;
    PARAMORO_CAIRO_FUNCTIONS(PARAMORO_CAIRO_LOOKUP)
#undef PARAMORO_CAIRO_LOOKUP
    return {};
  }();
  return problem;
}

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
  cairo_set_line_width(cr, escp::DotDiameter);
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
// output stream"; writing through this keeps the system's reason. Opened without blocking and
// written patiently, so that a FIFO of that name neither hangs the game nor outlasts the run.
// A plain file that could not be completed is removed: half a picture is no printout.
class Output {
 public:
  Output(const std::string& path, const WaitLimits& limits) : path_(path), writer_(limits) {
    fd_ =
        open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666);
    if (fd_ < 0) {
      error_ = errno == ENXIO ? "nothing reads from it" : std::strerror(errno);
      return;
    }
    struct stat info {};
    if (fstat(fd_, &info) == 0 && S_ISREG(info.st_mode)) file_ = {info.st_dev, info.st_ino};
    pending_.reserve(Block);
  }
  ~Output() { Close(); }
  Output(const Output&) = delete;
  Output& operator=(const Output&) = delete;

  bool IsOpen() const { return fd_ >= 0; }
  static cairo_status_t Write(void* self, const unsigned char* data, unsigned int length) {
    auto* out = static_cast<Output*>(self);
    if (!out->error_.empty()) return CAIRO_STATUS_WRITE_ERROR;
    out->pending_.insert(out->pending_.end(), data, data + length);
    if (out->pending_.size() >= Block && !out->Flush()) return CAIRO_STATUS_WRITE_ERROR;
    return CAIRO_STATUS_SUCCESS;
  }
  // Hands on what cairo has written so far; false once anything has failed.
  bool Flush() {
    if (!error_.empty() || fd_ < 0) return false;
    const WriteOutcome outcome = writer_.Write(fd_, pending_.data(), pending_.size());
    pending_.clear();
    if (outcome.End == WriteEnd::Done) return true;
    error_ = WriteEndReason(outcome, writer_.Limits());
    return false;
  }
  // After cairo is done: the first failure, closing the file included.
  std::optional<std::string> Result(cairo_status_t status) {
    if (error_.empty() && status != CAIRO_STATUS_SUCCESS) error_ = cairo_status_to_string(status);
    Flush();
    Close();
    if (!error_.empty()) return "cannot write " + path_ + ": " + error_;
    return std::nullopt;
  }

 private:
  static constexpr std::size_t Block = 64 * 1024;

  void Close() {
    if (fd_ < 0) return;
    if (close(fd_) != 0 && error_.empty() && errno != EINTR) error_ = std::strerror(errno);
    fd_ = -1;
    if (!error_.empty() && file_) RemoveIfStillNamed();
  }
  // Only the file this wrote: the name may have been given to another since.
  void RemoveIfStillNamed() {
    struct stat named {};
    if (lstat(path_.c_str(), &named) == 0 && named.st_dev == file_->first &&
        named.st_ino == file_->second) {
      unlink(path_.c_str());
    }
  }

  std::string path_;
  PatientWriter writer_;
  int fd_ = -1;
  std::optional<std::pair<dev_t, ino_t>> file_;  // a plain file's identity
  std::vector<unsigned char> pending_;
  std::string error_;  // the first failure's reason
};

std::optional<std::string> WritePng(const escp::PrintedPage& page, const std::string& path,
                                    const WaitLimits& limits) {
  Output out(path, limits);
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
  Pdf(const std::string& path, const WaitLimits& limits) : Out(path, limits) {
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
    // The sheet is in the file (or with the printer's reader) as soon as it is ejected.
    if (cairo_surface_status(Surface) != CAIRO_STATUS_SUCCESS || !Out.Flush()) return Finish();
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

SheetWriter::SheetWriter(std::string path, ImageFormat format, WaitLimits limits)
    : path_(std::move(path)), format_(format), limits_(std::move(limits)) {
  CairoProblem();  // opened now, not in the middle of the game's first page
}

SheetWriter::~SheetWriter() = default;

std::optional<std::string> SheetWriter::Add(const escp::PrintedPage& page) {
  if (sheets_ == MaxSheets) return LimitMessage();
  if (!CairoProblem().empty()) return "cannot draw " + path_ + ": " + CairoProblem();
  ++sheets_;
  if (format_ == ImageFormat::Png) return WritePng(page, PngPagePath(path_, sheets_), limits_);
  if (pdf_ == nullptr) pdf_ = std::make_unique<Pdf>(path_, limits_);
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
