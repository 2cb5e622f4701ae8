// The picture as seen (Seen.cpp): the web backend hands it every frame it presents.
#pragma once
#include <cstdint>

#include "platform/Backend.h"

namespace platform::web {

void FramePresented(const std::uint8_t* pixels, const Palette& palette);

}  // namespace platform::web
