// The desktop's PC speaker: the tone the machine last set, and the sound device that plays it,
// opened ahead of the first tone, let go after a quiet while and taken back for the next.
#pragma once
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>

#include "platform/Time.h"
#include "platform/sdl/AudioOut.h"
#include "platform/sdl/Clock.h"
#include "platform/sdl/Trace.h"

namespace platform::sdl {

class Sound {
 public:
  Sound(const Clock& clock, Trace& trace) : clock_(clock), trace_(trace) {}
  ~Sound() { Close(); }
  Sound(const Sound&) = delete;
  Sound& operator=(const Sound&) = delete;

  // Main flow, once the game has started: the device starts opening now, on a thread of its own,
  // well ahead of the first tone; a tone set before sounds once it runs. Later calls do nothing.
  void Open();
  // From the main flow or the tick thread: the speaker follows `divisor` from `at` on; the
  // changes of one tick keep their spacing together however late they reach the device.
  void Set(Nanos at, std::uint16_t divisor, std::optional<std::int64_t> tick);
  // Main flow: the tick routine is in place and may sound at its first tick, so the device is
  // taken back now rather than at that tone.
  void Expect(Nanos now);
  // Main flow, while no tick routine is in place: lets the device go after a while of silence;
  // while that is still to come, the time to look again.
  std::optional<Nanos> ReleaseIfQuiet(Nanos now);
  // The run's end: closes the device, or leaves it behind when its sound server does not
  // answer: then false, and SDL_Quit must not run under it. Later calls only answer again.
  bool Close();

 private:
  const Clock& clock_;
  Trace& trace_;
  std::mutex mutex_;  // orders the changes from both threads; guards audio_
  std::uint16_t divisor_ = 0;
  std::unique_ptr<AudioOut> audio_;
  bool closed_ = false;
  bool closedWhole_ = true;
};

}  // namespace platform::sdl
