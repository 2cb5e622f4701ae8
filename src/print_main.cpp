// paramoro-print: a captured ESC/P stream (PARAMORO_PRINTER=file) printed on the virtual 9-pin
// printer into a PNG or PDF, as the paper would show it.
#include <cctype>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "platform/printer/Escp.h"
#include "platform/printer/PageRender.h"

namespace {

constexpr int Ok = 0;
constexpr int Failed = 1;
constexpr int Usage = 2;

bool EndsWithNoCase(std::string_view text, std::string_view suffix) {
  if (text.size() < suffix.size()) return false;
  for (std::size_t i = 0; i < suffix.size(); ++i) {
    char c = text[text.size() - suffix.size() + i];
    if (std::tolower(static_cast<unsigned char>(c)) != suffix[i]) return false;
  }
  return true;
}

int PrintUsage(std::ostream& out) {
  out << "usage: paramoro-print INPUT OUTPUT.png|OUTPUT.pdf\n"
         "  INPUT: a raw printer stream (\"-\" for standard input)\n";
  return Usage;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace platform::printer;
  if (argc == 2 && (std::string_view(argv[1]) == "-h" || std::string_view(argv[1]) == "--help")) {
    PrintUsage(std::cout);
    return Ok;
  }
  if (argc != 3) return PrintUsage(std::cerr);
  std::string input = argv[1];
  std::string output = argv[2];
  ImageFormat format;
  if (EndsWithNoCase(output, ".png")) {
    format = ImageFormat::Png;
  } else if (EndsWithNoCase(output, ".pdf")) {
    format = ImageFormat::Pdf;
  } else {
    std::cerr << "paramoro-print: " << output << ": the output must end in .png or .pdf\n";
    return Usage;
  }

  std::vector<std::uint8_t> stream;
  if (input == "-") {
    stream.assign(std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>());
  } else {
    std::ifstream file(input, std::ios::binary);
    if (!file) {
      std::cerr << "paramoro-print: " << input << ": " << std::strerror(errno) << "\n";
      return Failed;
    }
    stream.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    if (file.bad()) {
      std::cerr << "paramoro-print: " << input << ": read error\n";
      return Failed;
    }
  }

  EscpInterpreter paper;
  paper.Feed(stream);
  paper.Finish();
  std::vector<PrintedPage> pages = paper.TakePages();
  if (pages.empty()) {
    std::cerr << "paramoro-print: " << input << ": nothing printed\n";
    return Failed;
  }
  if (auto error = WritePages(pages, format, output)) {
    std::cerr << "paramoro-print: " << *error << "\n";
    return Failed;
  }
  if (pages.size() > 1 && format == ImageFormat::Png) {
    std::cerr << "paramoro-print: " << pages.size() << " sheets, the last in "
              << PngPagePath(output, pages.size()) << "\n";
  }
  return Ok;
}
