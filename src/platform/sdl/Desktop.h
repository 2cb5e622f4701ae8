// The desktop backend: an SDL2 window, keyboard, PC-speaker sound and the PC's timer tick.
#pragma once
#include <memory>

#include "platform/Backend.h"

namespace platform::sdl {

class Desktop : public Backend {
 public:
  // Main flow only, while it is kept outside Wait (a printer port waiting for a slow printer or
  // a print server): keeps the window alive, redrawn when uncovered and its keys and close
  // button seen, and says whether the run must end (a signal, the window closed, the display
  // gone). Meant to be asked every few tens of milliseconds for as long as such a wait lasts.
  virtual bool KeepUp() = 0;
};

std::unique_ptr<Desktop> MakeDesktopBackend();

}  // namespace platform::sdl
