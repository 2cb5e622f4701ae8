// Entry: the usage text or version when asked; else the installed data folders, the desktop
// backend and the printer port for this run, then the game; returns its exit code.
#include "game/Main.h"

#include <cstdio>
#include <string>
#include <vector>

#include "platform/Exit.h"
#include "platform/Machine.h"
#include "platform/printer/Printer.h"
#include "platform/sdl/Desktop.h"
#include "platform/sdl/DesktopFolders.h"

namespace {

constexpr char Usage[] =
    "Usage: paramoro [-m]\n"
    "The computer matcher for girls: a few questions, then the boys and girls named are paired\n"
    "in a turning ring of hearts while a tune plays.\n"
    "\n"
    "  -m         no music (the first argument, written exactly so)\n"
    "  --help     show this text\n"
    "  --version  show the version\n"
    "\n"
    "The game needs its document Paramoro.doc, unchanged, in the current folder or where the\n"
    "game is installed. Keys, printing and screenshots: man 6 paramoro.\n";

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  switch (game::ReadRequest(args)) {
    case game::Request::Help:
      std::fputs(Usage, stdout);
      return 0;
    case game::Request::Version:
      std::puts("paramoro " PARAMORO_VERSION);
      return 0;
    case game::Request::Play:
      break;
  }
  // Started from a menu, the current folder is the home folder: the document is also looked
  // for where the game is installed.
  platform::UseDataFolders(platform::sdl::InstalledDataFolders(
      platform::sdl::ProgramFolder(), PARAMORO_DATA_FROM_PROGRAM, PARAMORO_DATA_DIR,
      platform::ProcessEnvironment()));
  auto backend = platform::sdl::MakeDesktopBackend();
  // While a printer or a print server keeps the game waiting, the window stays alive from the
  // port's own checks, and the job is given up as soon as the run is told to end.
  auto printer =
      platform::printer::PrinterFromEnvironment([&desktop = *backend] { return desktop.KeepUp(); });
  platform::Machine pc(*backend, *printer);
  try {
    game::MainRoutine(args);
  } catch (const platform::ProgramExit& exit) {
    std::fflush(stdout);
    return exit.Code;
  }
}
