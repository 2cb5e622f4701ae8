// A whole game on the simulated PC to the printout, recorded as the desktop records one, into
// FILE: what bench/render_measure.sh renders. Run it where Paramoro.doc is.
// usage: render_recording FILE [BOYS]   (3 boys by default; 1 to 8)
#include <cstdio>
#include <cstdlib>
#include <string>

#include "game/State.h"
#include "platform/Journal.h"
#include "platform/Machine.h"
#include "platform/Recording.h"
#include "platform/sim/SimBackend.h"
#include "sim_game.h"

int main(int argc, char** argv) {
  const int boys = argc > 2 ? std::atoi(argv[2]) : 3;
  if (argc < 2 || argc > 3 || boys < 1 || boys > 8) {
    std::fputs("usage: render_recording FILE [BOYS]   (1 to 8)\n", stderr);
    return 2;
  }
  platform::sim::SimBackend sim;
  sim.Type("y\rAnn\ry\r" + std::to_string(boys) + "\r");
  for (int i = 1; i <= boys; ++i) sim.Type("B" + std::to_string(i) + "\r");
  for (int i = 1; i < boys; ++i) sim.Type("G" + std::to_string(i) + "\r");
  // The match display ended well after the shuffle, its last frame, then the printout.
  sim.Type("y\r").KeyAt(platform::Millis(40000), 'a').KeyAt(platform::Millis(43000), 'b');
  sim.Type("y\r");
  platform::sim::MemoryPrinter printer;
  platform::Recording recording;
  platform::Journal journal(platform::Journal::Mode::Record, recording);
  int code;
  {
    platform::Machine pc(sim, printer);
    pc.Attach(&journal);
    game::GameState state;
    code = sim_game::Play({}, state);
  }
  if (code != 1 || recording.Printer.empty()) {
    std::fprintf(stderr, "render_recording: the game ended with %d before the printout\n", code);
    return 1;
  }
  std::FILE* out = std::fopen(argv[1], "w");
  if (!out) {
    std::perror(argv[1]);
    return 1;
  }
  std::fputs(platform::WriteRecording(recording).c_str(), out);
  return std::fclose(out) == 0 ? 0 : 1;
}
