#include "GameHarness.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <random>

namespace test {

TempDir::TempDir() {
  std::random_device rd;
  path_ = std::filesystem::temp_directory_path() / ("paramoro-test-" + std::to_string(rd()));
  std::filesystem::create_directories(path_);
}

TempDir::~TempDir() {
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

std::filesystem::path SourceDir() { return PARAMORO_SOURCE_DIR; }

int GameRun::Run(std::vector<std::string> args, const std::filesystem::path& dir) {
  ScopedCwd cwd(dir);
  // Capture standard output: the text-mode line goes there.
  std::fflush(stdout);
  std::FILE* capture = std::tmpfile();
  const int savedFd = dup(fileno(stdout));
  dup2(fileno(capture), fileno(stdout));
  int code = 0;
  try {
    game::MainRoutine(args, state);
  } catch (const platform::ProgramExit& exit) {
    code = exit.Code;
  } catch (const platform::sim::ScriptExhausted&) {
    code = ScriptRanOut;
  }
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
  run.sim.Type("y\r").Type(name).Type("\ry\r").Type(std::to_string(boys)).Type("\r");
  for (int i = 1; i <= boys; ++i) run.sim.Type("B").Type(std::to_string(i)).Type("\r");
  for (int i = 1; i < boys; ++i) run.sim.Type("G").Type(std::to_string(i)).Type("\r");
  run.sim.Type("y\r");
}

void PlayToTheQuestion(GameRun& run, const std::string& name, int boys) {
  run.sim.KeepFrames(true);
  Dialogue(run, name, boys);
  run.sim.KeyAt(FirstKey, 'a').KeyAt(SecondKey, 'b');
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
      if (px < 0 || px >= platform::graphics::Width || py < 0 || py >= platform::graphics::Height) {
        continue;
      }
      const bool dot = scratch.GetPixel(dx, dy) == 15;
      const int shown = page[py * platform::graphics::Width + px];
      if (dot != (shown == colour)) {
        return ::testing::AssertionFailure()
               << "\"" << text << "\" at (" << x << ", " << y << "): pixel (" << px << ", " << py
               << ") is " << shown << ", character " << dx / 8;
      }
    }
  }
  return ::testing::AssertionSuccess();
}

int UniformColour(const platform::graphics::Page& page, int x1, int y1, int x2, int y2) {
  const int first = page[y1 * platform::graphics::Width + x1];
  for (int y = y1; y <= y2; ++y) {
    for (int x = x1; x <= x2; ++x) {
      if (page[y * platform::graphics::Width + x] != first) return -1;
    }
  }
  return first;
}

}  // namespace test
