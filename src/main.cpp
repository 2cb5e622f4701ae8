// Entry: the usage text or version when asked; else the installed data folders, the desktop
// backend and the printer port for this run, then the game, recorded when PARAMORO_RECORD names a
// file or replayed from one; returns the game's exit code.
#include "game/Main.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/Exit.h"
#include "platform/Journal.h"
#include "platform/Machine.h"
#include "platform/Recording.h"
#include "platform/printer/Printer.h"
#include "platform/sdl/Desktop.h"
#include "platform/sdl/DesktopFolders.h"

namespace {

constexpr char Usage[] =
    "Usage: paramoro [-m]\n"
    "       paramoro --replay FILE\n"
    "The computer matcher for girls: a few questions, then the boys and girls named are paired\n"
    "in a turning ring of hearts while a tune plays.\n"
    "\n"
    "  -m             no music (the first argument, written exactly so)\n"
    "  --replay FILE  play a recorded game again in the window, with its keys\n"
    "  --help         show this text\n"
    "  --version      show the version\n"
    "\n"
    "PARAMORO_RECORD=FILE keeps a recording of the game in FILE when it ends; paramoro-render\n"
    "turns one into a video.\n"
    "The game needs its document Paramoro.doc, unchanged, in the current folder or where the\n"
    "game is installed.\n";

// Exit status of a replay that cannot start, as for a usage error.
constexpr int CannotReplay = 2;
// A recording is a few hundred bytes; anything far larger is not one.
constexpr std::uintmax_t LargestRecording = 16 << 20;

// The manual page: the clone's own beside a program built there (build/<preset>/paramoro),
// else the installed one.
std::string ManualPage() {
  const std::filesystem::path clone = platform::sdl::ProgramFolder() / "../../docs/paramoro.6";
  std::error_code error;
  if (std::filesystem::is_regular_file(clone, error)) {
    return "man " + std::filesystem::weakly_canonical(clone, error).string();
  }
  return "man 6 paramoro";
}

std::optional<platform::Recording> ReadRecordingFile(const std::string& path) {
  std::error_code sizeError;
  const auto size = std::filesystem::file_size(path, sizeError);
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "paramoro: cannot read %s: %s\n", path.c_str(), std::strerror(errno));
    return std::nullopt;
  }
  if (!sizeError && size > LargestRecording) {
    std::fprintf(stderr, "paramoro: %s: this is not a Paramoro recording (too large)\n",
                 path.c_str());
    return std::nullopt;
  }
  std::ostringstream text;
  text << in.rdbuf();
  std::string error;
  auto recording = platform::ParseRecording(text.str(), error);
  if (!recording) std::fprintf(stderr, "paramoro: %s: %s\n", path.c_str(), error.c_str());
  return recording;
}

// Written whole or not at all: a new file beside the old one, renamed over it.
void WriteRecordingFile(const std::string& path, const platform::Recording& recording) {
  const std::string text = platform::WriteRecording(recording);
  const std::string temporary = path + ".part";
  std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
  const bool written = out && (out << text).flush();
  const int reason = errno;
  out.close();
  if (written && std::rename(temporary.c_str(), path.c_str()) == 0) return;
  std::fprintf(stderr, "paramoro: cannot keep the recording in %s: %s\n", path.c_str(),
               std::strerror(written ? errno : reason));
  std::remove(temporary.c_str());
}

int Run(const std::vector<std::string>& args, platform::Journal* journal) {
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
  pc.Attach(journal);
  try {
    game::MainRoutine(args);
  } catch (const platform::ProgramExit& exit) {
    std::fflush(stdout);
    return exit.Code;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.size() == 2 && args[0] == "--replay") {
    auto recording = ReadRecordingFile(args[1]);
    if (!recording) return CannotReplay;
    platform::Journal journal(platform::Journal::Mode::Replay, *recording);
    const int code = Run(recording->Args, &journal);
    if (journal.Diverged()) {
      std::fprintf(stderr, "paramoro: %s: the game went another way than the recorded one\n",
                   args[1].c_str());
    }
    return code;
  }
  switch (game::ReadRequest(args)) {
    case game::Request::Help:
      std::fputs(Usage, stdout);
      std::printf("Keys, printing, screenshots, captures and replays: %s\n", ManualPage().c_str());
      return 0;
    case game::Request::Version:
      std::puts("paramoro " PARAMORO_VERSION);
      return 0;
    case game::Request::Play:
      break;
  }
  const char* keep = std::getenv("PARAMORO_RECORD");
  if (keep == nullptr || *keep == 0) return Run(args, nullptr);
  platform::Recording recording;
  recording.Args = args;
  platform::Journal journal(platform::Journal::Mode::Record, recording);
  const int code = Run(args, &journal);
  WriteRecordingFile(keep, recording);
  return code;
}
