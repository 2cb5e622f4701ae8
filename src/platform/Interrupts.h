// The timer-tick service: handlers hooked onto the user tick vector (1Ch), installed and removed
// by name, called at every PC timer tick, never overlapping.
#pragma once
#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace platform {

constexpr std::uint8_t TimerTickVector = 0x1C;

// The interrupted work. Nothing in it is the handler's to use.
struct InterruptContext {};

class Machine;
struct HandlerHook;
using TickRoutine = std::function<void(InterruptContext&, HandlerHook&)>;

// The service's record of one installed handler. The program owns it for the whole run and never
// looks inside. Whatever way the run ends, a hook that goes away takes itself off the vector, so
// no tick can reach a handler that no longer exists.
struct HandlerHook {
  HandlerHook() = default;
  HandlerHook(const HandlerHook&) = delete;
  HandlerHook& operator=(const HandlerHook&) = delete;
  ~HandlerHook();

  Machine* Owner = nullptr;  // set while the hook is on a vector
  std::string Name;
  TickRoutine Routine;
  HandlerHook* Previous = nullptr;  // what the vector led to before installation
  int ActivationLimit = 1;
  std::atomic<int> Active{0};
  std::atomic<std::uint64_t> Calls{0};
};

constexpr std::size_t MaxHandlerName = 9;

// The routine runs on the tick thread's stack or in the backend's own flow, so the stack size
// asked for needs no reserve.
void InstallHandler(HandlerHook& hook, std::uint8_t vector, std::uint16_t stackSize,
                    std::uint8_t activationLimit, TickRoutine routine, std::string_view name);
// Nonzero when the vector led to a hook of that name, which is then detached; otherwise 0 and
// nothing changes.
std::uint16_t RemoveHandler(std::uint8_t vector, std::string_view name);

}  // namespace platform
