// The stroked fonts a program registers before it enters graphics mode, by the names the game's
// start-up gives them when one fails: the game and the simulated PC's start-up share the list.
#pragma once
#include "platform/graphics/Device.h"

namespace platform::graphics {

struct NamedFont {
  FontId Font;
  const char* Name;
};

// In the game's order: its message names the first that cannot be registered.
inline constexpr NamedFont StartUpFonts[] = {
    {GothicFont, "Gothic"},
    {SansSerifFont, "SansSerif"},
    {SmallFont, "Small"},
    {TriplexFont, "Triplex"},
};

}  // namespace platform::graphics
