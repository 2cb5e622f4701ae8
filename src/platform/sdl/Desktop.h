// The desktop backend: an SDL2 window, keyboard, PC-speaker sound and the PC's timer tick.
#pragma once
#include <memory>

#include "platform/Backend.h"

namespace platform::sdl {

std::unique_ptr<Backend> MakeDesktopBackend();

}  // namespace platform::sdl
