#include "game/Closing.h"

#include "platform/Exit.h"
#include "platform/Services.h"

namespace game {

// Filled in with the printing work; until then the run ends once the display ends.
void RunClosingSequence(GameState&) {
  platform::ReadKey();
  platform::Halt(0);
}

}  // namespace game
