// The program's one way of telling its player something on standard error: a line that starts
// "paramoro: ", written whole, from any thread.
#pragma once
#include <string>
#include <string_view>

namespace platform {

inline constexpr std::string_view DiagnosticPrefix = "paramoro: ";

// "paramoro: " + message, as it is written.
std::string DiagnosticLine(std::string_view message);
// Writes DiagnosticLine(message) and a line end to standard error in one write, so that lines
// from two threads never interleave.
void Report(std::string_view message);

}  // namespace platform
