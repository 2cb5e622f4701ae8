// The simulated PC's account of a scripted game, for the browser tests to hold the page against:
// every speaker change, the printer's bytes, the picture when the script ran out, the exit code.
//   sim_reference OUTDIR UNTIL_MS KEYS...
// KEYS are typed when the game waits for a key ("\r" is Enter); MS:KEYS arrive at that virtual
// time. The run ends at UNTIL_MS, or when the game waits for a key the script lacks. It starts at
// the simulated PC's usual time of day. `sim_reference --facts` prints the facts of the PC and the
// game that the tests and the measurement scripts need, as JSON: that time of day (in ms), the
// timer's frequency and counts a tick, the tune as [frequency, ticks] pairs and its first note's
// divisor.
//   sim_reference --record OUTDIR UNTIL_MS KEYS...
// The same run, recorded as a player's machine records it (OUTDIR/recording.txt), with the match
// display's first frame (match.rgb).
//   sim_reference --seen OUTDIR UNTIL_MS KEYS...
// The same run, with the desktop's two screenshots of its last frame: seen.png and exact.png.
//   sim_reference --tone TRACK OUT.wav
// The WAV file the speaker capture makes of TRACK's tone changes ("NANOS DIVISOR" lines from the
// file's start, then "end NANOS").
//   sim_reference --replay FILE OUTDIR
// A recording played again: the same account, with match.rgb and diverged.txt (1 when the game
// asked for more than the recording holds).
#include <cstdio>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

#include "music/Tune.h"
#include "platform/Journal.h"
#include "platform/Machine.h"
#include "platform/Recording.h"
#include "platform/Services.h"
#include "platform/Time.h"
#include "platform/ToneTrack.h"
#include "platform/sdl/Png.h"
#include "platform/sdl/Screenshot.h"
#include "platform/sim/SimBackend.h"
#include "sim_game.h"

namespace {

std::string Unescape(const std::string& s) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '\\' && i + 1 < s.size() && s[i + 1] == 'r') {
      out += '\r';
      ++i;
    } else {
      out += s[i];
    }
  }
  return out;
}

// The first frame of the match display: a red heart at (52, 26) inside the white frame (the
// shuffle before it flashes the whole screen red, among other colours).
const platform::sim::Presented* FirstMatchFrame(const platform::sim::SimBackend& sim) {
  auto colour = [](const platform::sim::Presented& f, int x, int y) {
    return f.Colours[f.Pixels[static_cast<std::size_t>(y) * platform::ScreenWidth + x] & 15];
  };
  for (const auto& frame : sim.Frames()) {
    const platform::Rgb heart = colour(frame, 52, 26), corner = colour(frame, 0, 0);
    if (heart.R == 170 && heart.G == 0 && heart.B == 0 && corner.R == 255 && corner.G == 255 &&
        corner.B == 255) {
      return &frame;
    }
  }
  return nullptr;
}

void WriteFrame(const std::string& path, const platform::sim::Presented* frame) {
  std::ofstream out(path, std::ios::binary);
  if (frame == nullptr) return;
  for (std::uint8_t p : frame->Pixels) {
    const platform::Rgb c = frame->Colours[p & 15];
    out.put(static_cast<char>(c.R)).put(static_cast<char>(c.G)).put(static_cast<char>(c.B));
  }
}

void WriteAccount(const std::string& out, const platform::sim::SimBackend& sim,
                  const platform::sim::MemoryPrinter& printer, int code) {
  std::ofstream speaker(out + "/speaker.txt");
  for (const auto& e : sim.SpeakerCalls()) speaker << e.At << ' ' << e.Divisor << '\n';
  std::ofstream bytes(out + "/printer.bin", std::ios::binary);
  bytes.write(reinterpret_cast<const char*>(printer.Bytes().data()),
              static_cast<std::streamsize>(printer.Bytes().size()));
  WriteFrame(out + "/frame.rgb", sim.LastFrame());
  std::ofstream(out + "/exit.txt") << code << '\n';
}

void WriteBytes(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
}

void WriteScreenshots(const std::string& out, const platform::sim::Presented& frame) {
  using namespace platform::sdl;
  std::string error;
  const auto seen = SeenPicture(frame.Pixels.data(), frame.Colours, SeenWidth, SeenHeight);
  WriteBytes(out + "/seen.png", EncodePng(seen, SeenDensity, error).value());
  WriteBytes(out + "/exact.png", EncodePng(frame.Pixels.data(), frame.Colours, error).value());
}

int Tone(const std::string& file, const std::string& out) {
  std::ifstream in(file);
  platform::ToneTrack track(0);
  std::vector<float> samples;
  std::string word;
  while (in >> word) {
    if (word == "end") {
      platform::Nanos end = 0;
      in >> end;
      track.RenderUntil(end, samples);
      WriteBytes(out, platform::EncodeWav(samples, platform::CaptureSampleRate));
      return 0;
    }
    unsigned divisor = 0;
    in >> divisor;
    track.Add(std::stoll(word), static_cast<std::uint16_t>(divisor));
  }
  std::fprintf(stderr, "sim_reference: %s has no end\n", file.c_str());
  return 2;
}

int Replay(const std::string& file, const std::string& out) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  std::string error;
  const auto recording = platform::ParseRecording(text.str(), error);
  if (!recording) {
    std::fprintf(stderr, "sim_reference: %s: %s\n", file.c_str(), error.c_str());
    return 2;
  }
  platform::sim::SimBackend sim;
  platform::sim::MemoryPrinter printer;
  sim.KeepFrames(true);
  const auto replayed = sim_game::Replay(*recording, sim, printer);
  WriteAccount(out, sim, printer, replayed.Code);
  WriteFrame(out + "/match.rgb", FirstMatchFrame(sim));
  std::ofstream(out + "/diverged.txt") << (replayed.Diverged ? 1 : 0) << '\n';
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::string(argv[1]) == "--facts") {
    std::string tune;
    for (std::size_t i = 1; music::Tune[i] != 1; i += 2) {
      tune += (i > 1 ? ", [" : "[") + std::to_string(music::Tune[i]) + ", " +
              std::to_string(music::Tune[i + 1]) + "]";
    }
    std::printf(
        "{\"startOfDayMs\": %lld, \"timerHz\": %lld, \"timerCountsPerTick\": %lld, "
        "\"tune\": [%s], \"tuneOpening\": %u}\n",
        static_cast<long long>(platform::sim::DefaultStartTimeOfDay / 1'000'000),
        static_cast<long long>(platform::TimerHz),
        static_cast<long long>(platform::TimerCountsPerTick), tune.c_str(),
        static_cast<unsigned>(platform::SoundDivisor(music::Tune[1])));
    return 0;
  }
  if (argc == 4 && std::string(argv[1]) == "--replay") return Replay(argv[2], argv[3]);
  if (argc == 4 && std::string(argv[1]) == "--tone") return Tone(argv[2], argv[3]);
  const bool record = argc > 1 && std::string(argv[1]) == "--record";
  const bool screenshots = argc > 1 && std::string(argv[1]) == "--seen";
  if (record || screenshots) {
    --argc;
    ++argv;
  }
  if (argc < 3) {
    std::fprintf(stderr,
                 "usage: %s [--record | --seen] OUTDIR UNTIL_MS KEYS... | --replay FILE OUTDIR | "
                 "--tone TRACK WAV | --facts\n",
                 argv[0]);
    return 2;
  }
  const std::string out = argv[1];
  platform::sim::SimBackend sim;
  platform::sim::MemoryPrinter printer;
  sim.SetTimeLimit(platform::Millis(std::stoll(argv[2])));
  for (int i = 3; i < argc; ++i) {
    const std::string arg = argv[i];
    const std::size_t colon = arg.find(':');
    if (colon != std::string::npos && colon > 0 && arg.find_first_not_of("0123456789") == colon) {
      const platform::Nanos at = platform::Millis(std::stoll(arg.substr(0, colon)));
      for (char c : Unescape(arg.substr(colon + 1))) sim.KeyAt(at, static_cast<std::uint8_t>(c));
    } else {
      sim.Type(Unescape(arg));
    }
  }
  platform::Recording recording;
  platform::Journal journal(platform::Journal::Mode::Record, recording);
  sim.KeepFrames(record);
  int code = 0;
  {
    platform::Machine pc(sim, printer);
    if (record) pc.Attach(&journal);
    game::GameState state;
    code = sim_game::Play({}, state);
  }
  WriteAccount(out, sim, printer, code);
  if (screenshots && sim.LastFrame() != nullptr) WriteScreenshots(out, *sim.LastFrame());
  if (record) {
    std::ofstream(out + "/recording.txt", std::ios::binary) << platform::WriteRecording(recording);
    WriteFrame(out + "/match.rgb", FirstMatchFrame(sim));
  }
  return 0;
}
