// The programs' one way of telling their user something on standard error: a line that starts
// with the program's name ("paramoro: "), written whole, from any thread.
#pragma once
#include <string>
#include <string_view>

namespace platform {

inline constexpr std::string_view ProgramName = "paramoro";
inline constexpr std::string_view DiagnosticPrefix = "paramoro: ";

// program + ": " + message, as it is written.
std::string DiagnosticLine(std::string_view message, std::string_view program = ProgramName);
// Writes DiagnosticLine(message, program) and a line end to standard error in one write, so that
// lines from two threads never interleave.
void Report(std::string_view message, std::string_view program = ProgramName);

}  // namespace platform
