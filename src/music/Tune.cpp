// The tune table, and the tick routine that plays it note by note on the PC speaker.
#include "music/Tune.h"

#include "platform/Services.h"

namespace music {

// clang-format off
const std::array<std::uint16_t, TuneWords + 1> Tune = {
    0,  // positions count from 1
    587, 16, 698, 16, 1046, 16, 1046, 4, 932, 4, 1046, 4, 1174, 4, 880, 24, 880, 4, 1046, 4,
    1318, 24, 880, 4, 1046, 4, 1396, 32, 587, 8, 698, 8, 1046, 16, 587, 8, 698, 4, 1174, 4,
    1046, 16, 587, 8, 698, 8, 1046, 32, 587, 8, 698, 8, 1046, 16, 1046, 4, 932, 4, 1046, 4,
    1174, 4, 880, 24, 880, 4, 1046, 4, 1318, 24, 880, 4, 1046, 4, 1396, 32, 587, 8, 698, 8,
    1046, 16, 587, 8, 698, 4, 1174, 4, 1046, 16, 587, 8, 698, 8, 1046, 44, 698, 4, 698, 4,
    784, 4, 784, 4, 880, 4, 880, 4, 784, 4, 784, 4, 698, 4, 698, 4, 784, 4, 784, 4,
    880, 4, 880, 4, 784, 4, 698, 4, 1046, 4, 1046, 4, 1174, 4, 1174, 4, 1318, 4, 1318, 4,
    1174, 4, 1046, 4, 1318, 16, 1174, 8, 1318, 8, 1396, 4, 1396, 4, 1396, 4, 1396, 4, 1396, 4,
    1396, 4, 1396, 4, 1396, 4, 1396, 4, 1396, 4, 1396, 4, 1396, 4, 1396, 4, 1396, 4, 1318, 4,
    1396, 4, 1568, 16, 1318, 16, 1046, 16, 587, 8, 698, 8, 1046, 16, 1046, 4, 932, 4, 1046, 4,
    1174, 4, 880, 24, 880, 4, 1046, 4, 1318, 24, 880, 4, 1046, 4, 1396, 32, 587, 8, 698, 8,
    1046, 16, 587, 8, 698, 4, 1174, 4, 1046, 16, 587, 8, 698, 8, 1046, 44, 0, 8,
    1,  // end marker
};
// clang-format on

void PlayTick(TunePosition& position, const MusicFlags& flags) {
  // On the PC the routine opens by enabling interrupts; here nothing is masked to begin with.
  --position.TickCount;
  if (flags.MusicPlaying.load() == 0 || flags.MusicEnabled.load() == 0) {
    platform::NoSound();
    return;
  }
  if (position.TickCount > 0) return;
  platform::NoSound();
  platform::Delay(10);
  position.TickCount = static_cast<std::int16_t>(Tune[position.TuneIndex + 1]);
  platform::Sound(Tune[position.TuneIndex]);
  position.TuneIndex = static_cast<std::uint16_t>(position.TuneIndex + 2);
  if (Tune[position.TuneIndex] == 1) position.TuneIndex = 1;
}

}  // namespace music
