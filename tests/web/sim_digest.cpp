// A whole game on the simulated PC, from the first question through the tune to a printout and
// the thank-you screen, summed: the last frame, the number shown, every speaker change and every
// printer byte. The native and the em++ builds must print the same line: the core and the game
// behave alike in wasm.
// Usage: sim_digest FOLDER   (the folder that holds Paramoro.doc)
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

#include "platform/Machine.h"
#include "platform/sim/SimBackend.h"
#include "sim_game.h"

namespace {

// FNV-1a over the little-endian bytes of each value.
class Digest {
 public:
  void Add(std::uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) {
      value_ ^= (value >> (8 * i)) & 0xFF;
      value_ *= 0x100000001B3ULL;
    }
  }
  unsigned long long Value() const { return value_; }

 private:
  std::uint64_t value_ = 0xCBF29CE484222325ULL;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: sim_digest FOLDER\n");
    return 2;
  }
  std::filesystem::current_path(argv[1]);
  platform::sim::SimBackend sim;
  platform::sim::MemoryPrinter printer;
  sim.Type("y\rAnn\ry\r3\rB1\rB2\rB3\rG1\rG2\ry\r");
  sim.KeyAt(platform::Millis(40000), 'a').KeyAt(platform::Millis(43000), 'b').Type("y\r");
  int code = 0;
  {
    platform::Machine pc(sim, printer);
    game::GameState state;
    code = sim_game::Play({}, state);
  }
  Digest frame, speaker, paper;
  if (const platform::sim::Presented* last = sim.LastFrame()) {
    for (std::uint8_t pixel : last->Pixels) frame.Add(pixel, 1);
    for (const platform::Rgb& c : last->Colours) frame.Add(c.R | c.G << 8 | c.B << 16, 3);
  }
  for (const platform::sim::SpeakerEvent& e : sim.SpeakerCalls()) {
    speaker.Add(static_cast<std::uint64_t>(e.At), 8);
    speaker.Add(e.Divisor, 2);
  }
  for (std::uint8_t byte : printer.Bytes()) paper.Add(byte, 1);
  std::printf(
      "exit %d, %d frames, last %016llx; %zu speaker changes %016llx; %zu printer bytes %016llx\n",
      code, sim.PresentCount(), frame.Value(), sim.SpeakerCalls().size(), speaker.Value(),
      printer.Bytes().size(), paper.Value());
  return code == 1 ? 0 : 1;
}
