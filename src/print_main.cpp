// paramoro-print: a captured ESC/P stream (PARAMORO_PRINTER=file) printed on the virtual 9-pin
// printer into a PNG or PDF, as the paper would show it.
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>

#include "platform/Diagnostics.h"
#include "platform/escp/Escp.h"
#include "platform/printer/PageRender.h"

namespace {

// Feeds a printer stream byte by byte to a Paper, whose callback passes each ejected sheet to a
// SheetWriter for the output. The callback and the read loop share one error, and the first
// failure stops both. Finish has to come before Close, so that a last sheet still reaches the
// writer.
constexpr int Ok = 0;
constexpr int Failed = 1;
constexpr int Usage = 2;

void Say(const std::string& message) { platform::Report(message, "paramoro-print"); }

// Returns Usage so that main can pass it straight on; the help option ignores it and ends with Ok.
int PrintUsage(std::ostream& out) {
  out << "usage: paramoro-print INPUT OUTPUT.png|OUTPUT.pdf\n"
         "  INPUT: a raw printer stream (\"-\" for standard input)\n";
  return Usage;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace platform::printer;
  using namespace platform::escp;
  if (argc == 2 && (std::string_view(argv[1]) == "-h" || std::string_view(argv[1]) == "--help")) {
    PrintUsage(std::cout);
    return Ok;
  }
  if (argc != 3) return PrintUsage(std::cerr);
  std::string input = argv[1];
  std::string output = argv[2];
  // Settled before the input is opened, so a wrong ending is reported without reading anything.
  const std::optional<ImageFormat> format = ImageFormatFor(output);
  if (!format) {
    Say(output + ": the output must end in .png or .pdf");
    return Usage;
  }

  std::FILE* file = input == "-" ? stdin : std::fopen(input.c_str(), "rb");
  if (file == nullptr) {
    Say(input + ": " + std::strerror(errno));
    return Failed;
  }
  // Each sheet is drawn as it is ejected; the first failure stops the drawing.
  SheetWriter sheets(output, *format);
  std::optional<std::string> error;
  Paper paper([&](const PrintedPage& sheet) {
    if (!error) error = sheets.Add(sheet);
  });
  std::array<std::uint8_t, 64 * 1024> block;
  int readError = 0;
  while (!error) {
    const std::size_t got = std::fread(block.data(), 1, block.size(), file);
    // EIO stands in when errno is 0, since a zero readError means that the reading went well.
    // Bytes that arrived before the error are still fed.
    if (got < block.size() && std::ferror(file)) readError = errno != 0 ? errno : EIO;
    for (std::size_t i = 0; i < got && !error; ++i) paper.Feed(block[i]);
    if (got < block.size()) break;
  }
  if (file != stdin) std::fclose(file);
  if (readError != 0) {
    Say(input + ": " + std::strerror(readError));
    return Failed;
  }
  if (!error) paper.Finish();
  std::optional<std::string> closing = sheets.Close();
  // Close runs even after a failed sheet, but its error counts only when there was none before.
  if (!error) error = closing;
  if (error) {
    Say(*error);
    return Failed;
  }
  if (sheets.Sheets() == 0) {
    Say(input + ": nothing printed");
    return Failed;
  }
  if (sheets.Sheets() > 1 && format == ImageFormat::Png) {
    Say(std::to_string(sheets.Sheets()) + " sheets, the last in " +
        PngPagePath(output, sheets.Sheets()));
  }
  return Ok;
}
