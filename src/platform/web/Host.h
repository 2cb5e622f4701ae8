// What the page's JavaScript host provides to the backend (Host.js). Times are the page clock,
// performance.now(), in milliseconds.
#pragma once
#include <cstdint>

namespace platform::web {

enum class HostInput : int { None = 0, Key = 1, Break = 2, Stop = 3 };

// Modifier bits of a key from the host, as the keydown event saw them (Alt without AltGr).
namespace HostModifier {
constexpr int Shift = 1, Ctrl = 2, Alt = 4, NumLock = 8, Repeat = 16;
}

// Room for a KeyboardEvent.code that the page hands over, its NUL included: longer than any of
// the PC's keys' codes.
constexpr int HostCodeSize = 32;

extern "C" {
double paramoro_host_now();
// The run's clock starts at page time originMs; returns the local time of day then, in
// milliseconds since midnight.
double paramoro_host_start(double originMs);
// Suspends the main flow until the page clock reaches `untilMs` (negative: no deadline) or input
// arrives. Asyncify: never called from inside the tick routine.
void paramoro_host_wait(double untilMs);
// The next input: a key (its KeyboardEvent.code, modifier bits, the text it types, both UTF-8 and
// NUL-terminated), a Ctrl-Break from the page's button, or the page stopping the run.
int paramoro_host_next_input(char* code, int codeSize, int* modifiers, char* text, int textSize);
void paramoro_host_present(const std::uint8_t* pixels, const std::uint8_t* rgb);
void paramoro_host_speaker(double atMs, int divisor);
// The words of the screen just presented, UTF-8, a line each, each ended by a newline.
void paramoro_host_text(const char* utf8, int length);
void paramoro_host_tick(double tick, double latenessMs);
int paramoro_host_printer_selected();
// An ejected sheet: `count` dots as x, y pairs, and the printer bytes since the last sheet.
void paramoro_host_printed(const int* xy, int count, const std::uint8_t* bytes, int length);
}

}  // namespace platform::web
