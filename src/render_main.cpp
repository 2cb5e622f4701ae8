// paramoro-render: a recorded game played again on the simulated PC, as fast as the encoder
// goes, into a video of the picture as the window shows it with the speaker's sound (WebM, VP9 +
// Opus). No window, no sound device: every frame and tone change goes straight to the video.
#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>

#include "game/DocChecksum.h"
#include "platform/Diagnostics.h"
#include "platform/Recording.h"
#include "platform/UserFolders.h"
#include "platform/sdl/DesktopFolders.h"
#include "platform/sim/SimBackend.h"
#include "platform/video/VideoFile.h"
#include "sim_game.h"

namespace {

constexpr int Rendered = 0;
constexpr int Failed = 1;  // the recording unread, the document missing, no video written
constexpr int Usage = 2;
constexpr int WentAnotherWay = 3;  // the video shows the game as it went this time

// A recording is a few hundred bytes; anything far larger is not one.
constexpr std::uintmax_t LargestRecording = 16 << 20;

constexpr char UsageText[] =
    "usage: paramoro-render RECORDING OUT.webm\n"
    "  plays a recorded game (PARAMORO_RECORD, or the page's) again on the simulated PC and\n"
    "  writes it as a video: the picture as the window shows it (1280 x 960) and the speaker's\n"
    "  sound, WebM (VP9 + Opus)\n"
    "exit status: 0 written; 1 the recording cannot be read, the game's document is missing or\n"
    "  the video cannot be written; 2 usage; 3 the game went another way than the recorded one\n"
    "  (the video shows it as it went)\n";

void Say(const std::string& message) { platform::Report(message, "paramoro-render"); }

std::optional<platform::Recording> ReadRecording(const std::string& path) {
  std::error_code sizeError;
  if (std::filesystem::is_directory(path, sizeError)) {
    Say("cannot read " + path + ": " + std::strerror(EISDIR));
    return std::nullopt;
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    Say("cannot read " + path + ": " + std::strerror(errno));
    return std::nullopt;
  }
  const auto size = std::filesystem::file_size(path, sizeError);
  if (!sizeError && size > LargestRecording) {
    Say(path + ": this is not a Paramoro recording (too large)");
    return std::nullopt;
  }
  std::ostringstream text;
  text << in.rdbuf();
  std::string error;
  auto recording = platform::ParseRecording(text.str(), error);
  if (!recording) Say(path + ": " + error);
  return recording;
}

// The processors this process may run on (taskset's choice among them).
int Processors() {
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof set, &set) == 0) return CPU_COUNT(&set);
  return static_cast<int>(std::thread::hardware_concurrency());
}

// Standard output kept from the game's own text-mode line for the life of the object: the
// video is all this program makes.
class QuietOutput {
 public:
  QuietOutput() : saved_(dup(STDOUT_FILENO)) {
    std::fflush(stdout);
    if (std::FILE* null = std::fopen("/dev/null", "w")) {
      dup2(fileno(null), STDOUT_FILENO);
      std::fclose(null);
    }
  }
  ~QuietOutput() {
    std::fflush(stdout);
    if (saved_ >= 0) {
      dup2(saved_, STDOUT_FILENO);
      close(saved_);
    }
  }
  QuietOutput(const QuietOutput&) = delete;
  QuietOutput& operator=(const QuietOutput&) = delete;

 private:
  int saved_;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && (std::string_view(argv[1]) == "-h" || std::string_view(argv[1]) == "--help")) {
    std::cout << UsageText;
    return Rendered;
  }
  if (argc != 3) {
    std::cerr << UsageText;
    return Usage;
  }
  const std::string input = argv[1], output = argv[2];
  const std::optional<platform::Recording> recording = ReadRecording(input);
  if (!recording) return Failed;

  // The document is found as the game finds it; without it the game would only say farewell.
  platform::UseDataFolders(platform::sdl::InstalledDataFolders(
      platform::sdl::ProgramFolder(), PARAMORO_DATA_FROM_PROGRAM, PARAMORO_DATA_DIR,
      platform::ProcessEnvironment()));
  std::uint16_t sum = 0;
  game::DocChecksum(sum);
  if (sum != game::ExpectedDocSum) {
    Say(game::DocumentProblem());
    return Failed;
  }

  std::string error;
  // Every picture kept: the game waits for the encoder, which costs it nothing on its own clock.
  // The encoder gets the processors a live game leaves it; past eight they gain it nothing.
  const int threads = std::clamp(Processors(), platform::video::LiveEncoderThreads, 8);
  auto video = platform::video::VideoFile::Create(output, 0, error,
                                                  platform::video::WhenBehind::Wait, threads);
  if (!video) {
    Say(error);
    return Failed;
  }
  platform::sim::SimBackend sim(recording->StartTimeOfDay);
  sim.WatchPresents([&](platform::Nanos at, const std::uint8_t* pixels,
                        const platform::Palette& palette) { video->Frame(at, pixels, palette); });
  sim.WatchSpeaker([&](platform::Nanos at, std::uint16_t divisor) { video->Tone(at, divisor); });
  platform::sim::MemoryPrinter printer;  // answered from the recording; the paper is not wanted
  sim_game::Replayed replayed;
  {
    QuietOutput quiet;
    // A recording that ends while the game still waits (its page closed mid-game) ends the
    // video there too.
    replayed = sim_game::Replay(*recording, sim, printer, 0);
  }
  const platform::Nanos end = replayed.Code == sim_game::ScriptRanOut ? recording->End : sim.Now();
  if (!video->Finish(end, error)) {
    Say(error);
    return Failed;
  }
  if (replayed.Diverged) {
    Say(input + ": the game went another way than the recorded one; " + output +
        " shows it as it went");
    return WentAnotherWay;
  }
  return Rendered;
}
