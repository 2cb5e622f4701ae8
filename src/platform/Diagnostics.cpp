// Standard error's lines, all from here.
#include "platform/Diagnostics.h"

#include <cstdio>

namespace platform {

std::string DiagnosticLine(std::string_view message, std::string_view program) {
  std::string line(program);
  line += ": ";
  line += message;
  return line;
}

void Report(std::string_view message, std::string_view program) {
  std::string line = DiagnosticLine(message, program);
  line += '\n';
  // stderr is unbuffered: one fwrite is one write.
  std::fwrite(line.data(), 1, line.size(), stderr);
}

}  // namespace platform
