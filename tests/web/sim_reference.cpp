// The simulated PC's account of a scripted game, for the browser tests to hold the page against:
// every speaker change, the printer's bytes, the picture when the script ran out, the exit code.
//   sim_reference OUTDIR UNTIL_MS KEYS...
// KEYS are typed when the game waits for a key ("\r" is Enter); MS:KEYS arrive at that virtual
// time. The run ends at UNTIL_MS, or when the game waits for a key the script lacks. It starts at
// the simulated PC's usual time of day. `sim_reference --facts` prints the facts of the PC and the
// game that the tests and the measurement scripts need, as JSON: that time of day (in ms), the
// timer's frequency and counts a tick, the tune as [frequency, ticks] pairs and its first note's
// divisor.
#include <cstdio>
#include <fstream>
#include <string>

#include "music/Tune.h"
#include "platform/Machine.h"
#include "platform/Services.h"
#include "platform/Time.h"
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
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s OUTDIR UNTIL_MS KEYS... | --facts\n", argv[0]);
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
  int code = 0;
  {
    platform::Machine pc(sim, printer);
    game::GameState state;
    code = sim_game::Play({}, state);
  }
  std::ofstream speaker(out + "/speaker.txt");
  for (const auto& e : sim.SpeakerCalls()) speaker << e.At << ' ' << e.Divisor << '\n';
  std::ofstream bytes(out + "/printer.bin", std::ios::binary);
  bytes.write(reinterpret_cast<const char*>(printer.Bytes().data()),
              static_cast<std::streamsize>(printer.Bytes().size()));
  std::ofstream frame(out + "/frame.rgb", std::ios::binary);
  if (const auto* last = sim.LastFrame()) {
    for (std::uint8_t p : last->Pixels) {
      const platform::Rgb c = last->Colours[p];
      frame.put(static_cast<char>(c.R)).put(static_cast<char>(c.G)).put(static_cast<char>(c.B));
    }
  }
  std::ofstream(out + "/exit.txt") << code << '\n';
  return 0;
}
