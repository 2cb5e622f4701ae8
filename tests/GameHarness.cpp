/*
 * Scripts a whole game on the simulated PC, runs it, and turns what it left behind into values
 * that tests can compare. The keys are queued first, by Dialogue and the helpers built on it, and
 * GameRun::Run then plays the game against that queue. Afterwards the text log and the pages are
 * read back. Expected pictures are drawn on a separate scratch Device, so a check never disturbs
 * the screen of the run it examines.
 */
#include "GameHarness.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <random>

namespace test {

TempDir::TempDir() {
  std::random_device rd;
  // The random number keeps test processes running side by side out of each other's folders.
  path_ = std::filesystem::temp_directory_path() / ("paramoro-test-" + std::to_string(rd()));
  std::filesystem::create_directories(path_);
}

TempDir::~TempDir() {
  // With an error code remove_all reports a failure instead of throwing, which in a destructor
  // would end the test program.
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

std::filesystem::path SourceDir() { return PARAMORO_SOURCE_DIR; }

int GameRun::Run(std::vector<std::string> args, const std::filesystem::path& dir) {
  ScopedCwd cwd(dir);
  // Capture standard output: the text-mode line goes there.
  std::fflush(stdout);
  // A temporary file takes output of any length while the game runs; a pipe nobody reads until
  // afterwards could fill and block it.
  std::FILE* capture = std::tmpfile();
  const int savedFd = dup(fileno(stdout));
  dup2(fileno(capture), fileno(stdout));
  const int code = sim_game::Play(args, state);
  // Text still buffered must go out while the descriptor leads to the capture file; after the next
  // line it would land on the real output.
  std::fflush(stdout);
  dup2(savedFd, fileno(stdout));
  close(savedFd);
  std::rewind(capture);
  char buffer[512];
  std::size_t got;
  while ((got = std::fread(buffer, 1, sizeof buffer, capture)) > 0) console.append(buffer, got);
  std::fclose(capture);
  return code;
}

void Dialogue(GameRun& run, const std::string& name, int boys) {
  // Every answer ends with a carriage return. For "Ann" and 3 boys the script is y, Ann, y, 3, B1,
  // B2, B3, G1, G2, y: one girlfriend fewer than boys.
  run.sim.Type("y\r").Type(name).Type("\ry\r").Type(std::to_string(boys)).Type("\r");
  for (int i = 1; i <= boys; ++i) run.sim.Type("B").Type(std::to_string(i)).Type("\r");
  for (int i = 1; i < boys; ++i) run.sim.Type("G").Type(std::to_string(i)).Type("\r");
  run.sim.Type("y\r");
}

void PlayToTheQuestion(GameRun& run, const std::string& name, int boys) {
  // Has to be set before the run, as the frames are collected while the game plays.
  run.sim.KeepFrames(true);
  Dialogue(run, name, boys);
  run.sim.KeyAt(FirstKey, 'a').KeyAt(SecondKey, 'b');
}

RecordedGame RecordWholeGame() {
  RecordedGame out;
  GameRun run;
  platform::Journal journal(platform::Journal::Mode::Record, out.recording);
  // Attached before the first key is read, so that the recording covers the game from its start.
  run.pc.Attach(&journal);
  PlayToTheQuestion(run);
  run.sim.Type("y\r");
  out.code = run.Run();
  out.frames = run.sim.Frames();
  out.speaker = run.sim.SpeakerCalls();
  out.printed = run.printer.Bytes();
  return out;
}

::testing::AssertionResult TextAt(const platform::graphics::Page& page, int x, int y,
                                  std::string_view text, int colour) {
  platform::graphics::Device scratch;
  scratch.Reset();
  scratch.SetColor(15);
  scratch.OutTextXY(0, 0, text);
  const int width = static_cast<int>(text.size()) * 8;
  for (int dy = 0; dy < 8; ++dy) {
    for (int dx = 0; dx < width; ++dx) {
      const int px = x + dx, py = y + dy;
      // Pixels off the page are skipped, so a text that runs over an edge is judged by its visible
      // part.
      if (px < 0 || px >= platform::graphics::Width || py < 0 || py >= platform::graphics::Height) {
        continue;
      }
      const bool dot = scratch.GetPixel(dx, dy) == 15;
      const int shown = page[py * platform::graphics::Width + px];
      // Fails both ways: a dot of the text in another colour, or a background pixel in the text's
      // colour.
      if (dot != (shown == colour)) {
        return ::testing::AssertionFailure()
               << "\"" << text << "\" at (" << x << ", " << y << "): pixel (" << px << ", " << py
               << ") is " << shown << ", character " << dx / 8;
      }
    }
  }
  return ::testing::AssertionSuccess();
}

std::ostream& operator<<(std::ostream& out, const Text& t) {
  return out << "\"" << t.S << "\" at (" << t.X << ", " << t.Y << ") font " << t.Font << " size "
             << t.Size << " justify " << t.Horiz << "," << t.Vert << " colour " << t.Colour;
}

std::vector<Text> FarewellLines(const std::string& upper, const std::string& lower, int colour) {
  using namespace platform::graphics;
  return {{upper, 319, 142, GothicFont, 4, CenterText, CenterText, colour},
          {lower, 319, 174, GothicFont, 4, CenterText, CenterText, colour}};
}

std::vector<Text> WaitLines() {
  using namespace platform::graphics;
  return {{"MATCHMAKING NOW IN PROGRESS ", 319, 150, SansSerifFont, 3, CenterText, CenterText, 15},
          {"-- WAIT ONE MOMENT PLEASE !", 319, 174, SansSerifFont, 3, CenterText, CenterText, 15}};
}

std::vector<Text> TextsDrawn(const platform::sim::SimBackend& sim, long first, long count) {
  const auto& log = sim.Texts();
  const long size = static_cast<long>(log.size());
  // With 10 entries, -2 starts at entry 8; with a single entry, -2 would give -1 and is raised to
  // 0.
  if (first < 0) first = std::max(0L, size + first);
  const long end = count < 0 ? size : std::min(size, first + count);
  std::vector<Text> texts;
  for (long i = first; i < end; ++i) {
    const platform::sim::DrawnText& d = log[i];
    texts.push_back(
        {d.Text, d.X, d.Y, d.Style.Font, d.Style.CharSize, d.Style.Horiz, d.Style.Vert, d.Colour});
  }
  return texts;
}

long FindText(const platform::sim::SimBackend& sim, std::string_view s, long from) {
  const auto& log = sim.Texts();
  for (long i = std::max(0L, from); i < static_cast<long>(log.size()); ++i) {
    if (log[i].Text == s) return i;
  }
  return -1;
}

platform::graphics::Page Picture(const std::vector<Text>& texts, bool framed) {
  platform::graphics::Device scratch;
  // Starts from a known state, so the page holds nothing but the frame and texts drawn below.
  scratch.Reset();
  if (framed) {
    scratch.SetColor(4);
    scratch.SetLineStyle(0, 0, 3);
    scratch.Rectangle(0, 0, platform::graphics::Width - 1, platform::graphics::Height - 1);
  }
  for (const Text& t : texts) {
    scratch.SetColor(t.Colour);
    scratch.SetTextStyle(t.Font, 0, t.Size);
    scratch.SetTextJustify(t.Horiz, t.Vert);
    scratch.OutTextXY(t.X, t.Y, t.S);
  }
  return scratch.PageData(0);
}

int PixelsApart(const platform::graphics::Page& a, const platform::graphics::Page& b) {
  int apart = 0;
  for (std::size_t i = 0; i < a.size(); ++i) apart += a[i] != b[i];
  return apart;
}

int UniformColour(const platform::graphics::Page& page, int x1, int y1, int x2, int y2) {
  // The top-left pixel sets the colour the rest must match; both corners are inclusive and must
  // lie on the page, as nothing is clipped here.
  const int first = page[y1 * platform::graphics::Width + x1];
  for (int y = y1; y <= y2; ++y) {
    for (int x = x1; x <= x2; ++x) {
      if (page[y * platform::graphics::Width + x] != first) return -1;
    }
  }
  return first;
}

}  // namespace test
