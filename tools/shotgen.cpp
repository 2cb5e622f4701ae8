// Build-time generator of the AppStream screenshots: one scripted game on the simulated PC, and
// three of its pictures (a question being answered, the shuffle's flash, the match display) as a
// player sees them, 4:3 through the window's own sharp scale.
// Usage: shotgen SOURCE_FOLDER OUTPUT_FOLDER    writes question.png, shuffle.png and match.png
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "game/Main.h"
#include "game/State.h"
#include "platform/Machine.h"
#include "platform/UserFolders.h"
#include "platform/sdl/Png.h"
#include "platform/sdl/Screenshot.h"
#include "platform/sim/SimBackend.h"
#include "sim_game.h"

namespace {

using platform::Millis;
using platform::Nanos;
using platform::sim::Presented;
using platform::sim::SimBackend;

// A full ring: the player and seven girlfriends, eight boys.
constexpr const char* Boys[] = {"Bob", "Tom", "Max", "Sam", "Leo", "Ben", "Jim", "Dan"};
constexpr const char* Girls[] = {"Eve", "Zoe", "Mia", "Amy", "Liz", "Kim", "Sue"};
// The key that ends the match display, after the last answer.
constexpr Nanos MatchKey = Millis(20000);

// When the first text `s` was drawn; -1 when it never was.
Nanos DrawnAt(const SimBackend& sim, std::string_view s) {
  for (const auto& t : sim.Texts()) {
    if (t.Text == s) return t.At;
  }
  return -1;
}

// The last frame presented before `at`.
const Presented* Before(const SimBackend& sim, Nanos at) {
  const Presented* found = nullptr;
  for (const auto& f : sim.Frames()) {
    if (f.At < at) found = &f;
  }
  return found;
}

bool Write(const std::filesystem::path& path, const Presented* frame) {
  if (frame == nullptr) {
    std::fprintf(stderr, "shotgen: the game showed no picture for %s\n", path.c_str());
    return false;
  }
  const platform::sdl::RgbImage seen = platform::sdl::SeenPicture(
      frame->Pixels.data(), frame->Colours, platform::sdl::SeenWidth, platform::sdl::SeenHeight);
  std::string error;
  const auto png = platform::sdl::EncodePng(seen, platform::sdl::SeenDensity, error);
  std::FILE* out = png ? std::fopen(path.c_str(), "wb") : nullptr;
  const bool ok = out != nullptr && std::fwrite(png->data(), 1, png->size(), out) == png->size();
  if (out != nullptr && std::fclose(out) != 0) return false;
  if (!ok) std::fprintf(stderr, "shotgen: cannot write %s %s\n", path.c_str(), error.c_str());
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: shotgen SOURCE_FOLDER OUTPUT_FOLDER\n");
    return 2;
  }
  const std::filesystem::path source = argv[1], output = argv[2];
  std::error_code ec;
  std::filesystem::create_directories(output, ec);
  // The document is the source folder's, and only that one counts.
  platform::UseDataFolders({source});

  SimBackend sim;
  sim.KeepFrames(true);
  sim.KeepTexts(true);
  // Typed at a player's pace, so that each picture has its own time.
  Nanos at = Millis(1000);
  const auto type = [&](std::string_view answer) {
    for (char c : answer) sim.KeyAt(at += Millis(150), static_cast<std::uint8_t>(c));
    sim.KeyAt(at += Millis(400), '\r');
    at += Millis(600);
  };
  for (const char* answer : {"y", "Ann", "y", "8"}) type(answer);
  for (const char* boy : Boys) type(boy);
  for (const char* girl : Girls) type(girl);
  type("y");
  sim.KeyAt(at + MatchKey, ' ').KeyAt(at + MatchKey + Millis(1000), ' ');
  type("n");
  platform::sim::MemoryPrinter printer;
  {
    platform::Machine pc(sim, printer);
    game::GameState state;
    sim_game::RunUntilStopped([&] { game::MainRoutine({}, state); });
  }

  // The last question answered, below the girlfriends' names.
  const Presented* question = Before(sim, DrawnAt(sim, "MATCHMAKING NOW IN PROGRESS "));
  // The shuffle: a flash halfway through its colours.
  const Nanos waitAt = DrawnAt(sim, "-- WAIT ONE MOMENT PLEASE !");
  const Nanos matchAt = DrawnAt(sim, "THE");
  const Presented* shuffle =
      waitAt < 0 || matchAt < 0 ? nullptr : Before(sim, (waitAt + matchAt) / 2);
  // The match display, its ring turned a few degrees.
  const Presented* match = matchAt < 0 ? nullptr : Before(sim, matchAt + Millis(5000));

  const bool ok = Write(output / "question.png", question) &&
                  Write(output / "shuffle.png", shuffle) && Write(output / "match.png", match);
  return ok ? 0 : 1;
}
