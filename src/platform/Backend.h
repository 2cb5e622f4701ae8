// What a backend (desktop window, simulation, browser) provides to the platform services.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>

#include "platform/Screen.h"
#include "platform/Ticks.h"
#include "platform/Time.h"

namespace platform {

enum class InputKind : std::uint8_t {
  Key,    // Char and Scan as the PC BIOS stores them; Char 0 for keys without a character
  Break,  // Ctrl-Break
  Quit,   // the window was closed or the process was told to stop: end the run at once
};
struct InputEvent {
  InputKind Kind = InputKind::Key;
  std::uint8_t Char = 0;
  std::uint8_t Scan = 0;
  bool operator==(const InputEvent&) const = default;
};
// The PC's buffer holds 15 keys; a backend's queue of input events (and the page's queue of keys
// ahead of it) only has to outlast a burst between two reads.
constexpr std::size_t InputQueueLength = 64;

class Backend {
 public:
  virtual ~Backend() = default;

  // Display, from the main flow only, for the machine's graphics mode. OpenDisplay is false when
  // no real display can be had.
  virtual bool OpenDisplay() = 0;
  virtual void CloseDisplay() = 0;
  // Main flow, while the display is open: shows a 640 x 350 page of colour numbers 0..15 with the
  // palette as it should look. A backend may hold the picture back until the display's next
  // refresh.
  virtual void Present(const std::uint8_t* pixels, const Palette& palette) = 0;
  // Main flow, before it is kept away from Wait (the printer port may take minutes): a picture
  // Present held back reaches the screen now. Backends that never hold one back need nothing.
  virtual void PresentHeld() {}

  // From any thread: the monotonic clock, nanoseconds since the backend started.
  virtual Nanos Now() = 0;
  // From any thread: local time of day at Now() == 0, in nanoseconds since midnight.
  virtual Nanos StartTimeOfDay() = 0;

  // Main flow only: returns at the deadline, or earlier once TakeInput has something.
  // No deadline: waits for input alone. A backend with a single thread runs due ticks here.
  virtual void Wait(std::optional<Nanos> deadline) = 0;
  // Main flow only, any time: the next input event, if one came.
  virtual std::optional<InputEvent> TakeInput() = 0;
  // From any thread: true once the run has been told to end (a signal, the window closed), for
  // waits outside the backend's own, such as a print job on its way to a print server.
  virtual bool EndRequested() const = 0;

  // Tick routine only (the machine's Delay there): a plain wait that handles no input and draws
  // nothing, to `until`, the routine's own time (the machine keeps it: its tick's scheduled start
  // moved on by each such wait), which may have passed already. A backend with a tick thread
  // sleeps to it; one with a single thread must not block and returns at once.
  virtual void SleepInTick(Nanos until) = 0;

  // Speaker, from the machine only: from `at` on, a tone of the given timer divisor; 0 silences
  // it. From the main flow, `at` is Now() and `tick` none. From the tick routine, `at` is the
  // routine's own time, so that a change after a wait sounds exactly that long after the tick's
  // start, however late the routine ran and whether or not the wait slept; `tick` is the tick
  // it serves, so that a backend can keep that tick's changes spaced together.
  virtual void SetSpeaker(Nanos at, std::uint16_t divisor, std::optional<std::int64_t> tick) = 0;

  // From the main flow, for the machine: calls `tick` with each PC timer tick k it serves (at
  // TickTime(k) for k = 1, 2, ...) until StopTicks, never overlapping itself, by the shared
  // TickSchedule: a tick that comes while the routine still runs is dropped. A backend with a
  // thread to spare runs RunTicks on it; one with a single thread keeps a TickPump and runs due
  // ticks from its own Wait, which wakes for them.
  virtual void StartTicks(TickCall tick) = 0;
  // From the main flow: no routine runs once this returns. From the routine itself: none runs
  // after it.
  virtual void StopTicks() = 0;
};

}  // namespace platform
