// The WAV a desktop run's sound capture must have been, from its trace (PARAMORO_TRACE): the
// speaker's changes between the capture's "sound-start" and "sound-end" lines, and the tone in
// force at its start, rendered in one go by ToneTrack.
// Usage: capture_reference TRACE N OUT.wav   (N: which capture of the run, from 1)
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/ToneTrack.h"

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fputs("usage: capture_reference TRACE N OUT.wav\n", stderr);
    return 2;
  }
  std::ifstream trace(argv[1]);
  const int wanted = std::atoi(argv[2]);
  struct Change {
    platform::Nanos At;
    std::uint16_t Divisor;
  };
  std::vector<Change> changes;
  std::uint16_t divisor = 0;
  platform::Nanos start = 0;
  int seen = 0;
  bool inside = false;
  std::string line;
  while (std::getline(trace, line)) {
    std::istringstream fields(line);
    std::string kind;
    long long a = 0, b = 0;
    if (!(fields >> kind >> a >> b)) continue;
    if (kind == "speaker") {
      if (inside) changes.push_back({a, static_cast<std::uint16_t>(b)});
      divisor = static_cast<std::uint16_t>(b);
    } else if (kind == "sound-start" && ++seen == wanted) {
      inside = true;
      start = a;
      changes.push_back({a, divisor});
    } else if (kind == "sound-end" && inside) {
      platform::ToneTrack track(start);
      for (const Change& c : changes) {
        if (c.At < a) track.Add(c.At, c.Divisor);
      }
      std::vector<float> samples;
      track.RenderUntil(a, samples);
      const std::vector<std::uint8_t> wav =
          platform::EncodeWav(samples, platform::CaptureSampleRate);
      std::ofstream out(argv[3], std::ios::binary);
      out.write(reinterpret_cast<const char*>(wav.data()),
                static_cast<std::streamsize>(wav.size()));
      return out ? 0 : 1;
    }
  }
  std::fprintf(stderr, "capture_reference: no sound capture %d ended in %s\n", wanted, argv[1]);
  return 1;
}
