// Runs the whole game on the simulated PC, in a folder that holds the companion document, and
// reads what it left on the screen.
#pragma once
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "game/Main.h"
#include "game/State.h"
#include "platform/Exit.h"
#include "platform/Machine.h"
#include "platform/graphics/Device.h"
#include "platform/sim/SimBackend.h"

namespace test {

constexpr int ScriptRanOut = -1;

// Changes the working directory for the life of the object.
class ScopedCwd {
 public:
  explicit ScopedCwd(const std::filesystem::path& dir) : saved_(std::filesystem::current_path()) {
    std::filesystem::current_path(dir);
  }
  ~ScopedCwd() { std::filesystem::current_path(saved_); }

 private:
  std::filesystem::path saved_;
};

// A fresh folder under the system's temporary directory, removed afterwards.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  const std::filesystem::path& Path() const { return path_; }

 private:
  std::filesystem::path path_;
};

std::filesystem::path SourceDir();

struct GameRun {
  explicit GameRun(platform::Nanos startTimeOfDay = platform::Millis(10LL * 3600 * 1000))
      : sim(startTimeOfDay), pc(sim, printer) {}
  // A run whose printer port leads to `port` instead of the memory printer.
  explicit GameRun(platform::PrinterPort& port,
                   platform::Nanos startTimeOfDay = platform::Millis(10LL * 3600 * 1000))
      : sim(startTimeOfDay), pc(sim, port) {}

  // Runs the main routine in `dir` (the source folder, which holds the document, by default);
  // returns the exit code, or ScriptRanOut when the game waited for a key the script lacked.
  int Run(std::vector<std::string> args = {}, const std::filesystem::path& dir = SourceDir());

  const platform::graphics::Device& Gfx() { return pc.Gfx(); }
  const platform::graphics::Page& Visible() { return Gfx().PageData(Gfx().VisualPage()); }

  platform::sim::SimBackend sim;
  platform::sim::MemoryPrinter printer;
  platform::Machine pc;
  game::GameState state;  // after the machine: a hook still attached detaches first
  std::string console;    // what the run wrote on standard output
};

// Keys that end the match display and then its frozen last frame.
constexpr platform::Nanos FirstKey = platform::Millis(40000);   // well after the shuffle
constexpr platform::Nanos SecondKey = platform::Millis(43000);  // while the last frame waits

// The dialogue's answers: a girl called `name` with `boys` boys B1.. and girlfriends G1...
void Dialogue(GameRun& run, const std::string& name, int boys);
// The dialogue, then the two keys: the game next asks whether to print the last frame.
void PlayToTheQuestion(GameRun& run, const std::string& name = "Ann", int boys = 3);

// True when `text` drawn in the default font at size 1, left/top at (x, y), in `colour`, is what
// the page shows there: every dot of the text in that colour, every other pixel of its cells not.
::testing::AssertionResult TextAt(const platform::graphics::Page& page, int x, int y,
                                  std::string_view text, int colour = 15);
// The colour of every pixel of a rectangle, when it is one colour; -1 otherwise.
int UniformColour(const platform::graphics::Page& page, int x1, int y1, int x2, int y2);

}  // namespace test
