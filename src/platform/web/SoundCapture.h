// The page's sound capture (SoundCapture.cpp): the web backend hands it every speaker change.
#pragma once
#include <cstdint>

namespace platform::web {

// The speaker sounds `divisor` (0 silent) from page time `pageMs` on.
void SpeakerChanged(double pageMs, std::uint16_t divisor);

}  // namespace platform::web
