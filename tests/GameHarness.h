// Runs the whole game on the simulated PC, in a folder that holds the companion document, and
// reads what it left on the screen.
#pragma once
#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "game/Main.h"
#include "game/State.h"
#include "platform/Exit.h"
#include "platform/Journal.h"
#include "platform/Machine.h"
#include "platform/Recording.h"
#include "platform/UserFolders.h"
#include "platform/graphics/Device.h"
#include "platform/sim/SimBackend.h"
#include "sim_game.h"

namespace test {

using sim_game::ScriptRanOut;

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

// The folders the document is looked for in after the current one, for the life of the object.
class ScopedDataFolders {
 public:
  explicit ScopedDataFolders(std::vector<std::filesystem::path> folders)
      : saved_(platform::DataFolders()) {
    platform::UseDataFolders(std::move(folders));
  }
  ~ScopedDataFolders() { platform::UseDataFolders(saved_); }

 private:
  std::vector<std::filesystem::path> saved_;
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
  explicit GameRun(platform::Nanos startTimeOfDay = platform::sim::DefaultStartTimeOfDay)
      : sim(startTimeOfDay), pc(sim, printer) {
    sim.KeepTexts(true);
  }
  // A run whose printer port leads to `port` instead of the memory printer.
  explicit GameRun(platform::PrinterPort& port,
                   platform::Nanos startTimeOfDay = platform::sim::DefaultStartTimeOfDay)
      : sim(startTimeOfDay), pc(sim, port) {
    sim.KeepTexts(true);
  }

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

// A whole game to the printout (PlayToTheQuestion, then "y"), recorded as a player's run is
// recorded, with what the simulated PC showed, sounded and printed.
struct RecordedGame {
  platform::Recording recording;
  int code = 0;
  std::vector<platform::sim::Presented> frames;
  std::vector<platform::sim::SpeakerEvent> speaker;
  std::vector<std::uint8_t> printed;
};
RecordedGame RecordWholeGame();

// A text as the game should ask for it: string, point, font, size, justification, colour.
struct Text {
  std::string S;
  int X = 0, Y = 0;
  int Font = platform::graphics::DefaultFont, Size = 1;
  int Horiz = platform::graphics::LeftText, Vert = platform::graphics::TopText;
  int Colour = 15;
  bool operator==(const Text&) const = default;
};
std::ostream& operator<<(std::ostream& out, const Text& t);

// The lines of a farewell: Gothic 4 centred on x 319, the upper on y 142, the lower on 174.
std::vector<Text> FarewellLines(const std::string& upper, const std::string& lower, int colour);
// The two centred SansSerif 3 lines of the wait screen, on y 150 and 174.
std::vector<Text> WaitLines();

// What the simulated PC logged, `count` entries (all: -1) from entry `first` on (negative: counted
// from the end).
std::vector<Text> TextsDrawn(const platform::sim::SimBackend& sim, long first = 0, long count = -1);
// The log's index of the first text `s` drawn at or after entry `from`; -1 when there is none.
long FindText(const platform::sim::SimBackend& sim, std::string_view s, long from = 0);
// A page that shows only these texts, drawn in order, on the red frame when `framed`.
platform::graphics::Page Picture(const std::vector<Text>& texts, bool framed);
// How many pixels two pages differ in.
int PixelsApart(const platform::graphics::Page& a, const platform::graphics::Page& b);

// True when `text` drawn in the default font at size 1, left/top at (x, y), in `colour`, is what
// the page shows there: every dot of the text in that colour, every other pixel of its cells not.
::testing::AssertionResult TextAt(const platform::graphics::Page& page, int x, int y,
                                  std::string_view text, int colour = 15);
// The colour of every pixel of a rectangle, when it is one colour; -1 otherwise.
int UniformColour(const platform::graphics::Page& page, int x1, int y1, int x2, int y2);

}  // namespace test
