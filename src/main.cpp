// Entry: the desktop backend and the printer port for this run, then the game; returns its exit
// code.
#include "game/Main.h"

#include <cstdio>
#include <string>
#include <vector>

#include "platform/Exit.h"
#include "platform/Machine.h"
#include "platform/printer/Printer.h"
#include "platform/sdl/Desktop.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  auto backend = platform::sdl::MakeDesktopBackend();
  // A print job on its way gives up as soon as the run is told to end.
  auto printer =
      platform::printer::PrinterFromEnvironment([&io = *backend] { return io.EndRequested(); });
  platform::Machine pc(*backend, *printer);
  try {
    game::MainRoutine(args);
  } catch (const platform::ProgramExit& exit) {
    std::fflush(stdout);
    return exit.Code;
  }
}
