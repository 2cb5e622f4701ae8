// The page's sound capture: the speaker's changes kept while it captures, rendered to a WAV file
// by the project's own synthesizer when it stops, so the file holds what the game sounded
// whatever the browser's audio device did.
#include "platform/web/SoundCapture.h"

#include <emscripten/emscripten.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "platform/ToneTrack.h"
#include "platform/web/Host.h"

namespace platform::web {

namespace {

constexpr double NanosPerMilli = 1e6;

struct Capture {
  double StartMs = 0;  // page clock at the file's sample 0
  std::vector<std::pair<double, std::uint16_t>> Changes;
};

std::uint16_t sounding = 0;  // what the speaker sounds now, captured or not
std::optional<Capture> capture;
std::vector<std::uint8_t> wav;
std::string trackText;  // the last file's changes and end as text, for the tests to render again

Nanos Since(double startMs, double pageMs) {
  return static_cast<Nanos>(std::llround((pageMs - startMs) * NanosPerMilli));
}

}  // namespace

void SpeakerChanged(double pageMs, std::uint16_t divisor) {
  sounding = divisor;
  if (capture) capture->Changes.emplace_back(pageMs, divisor);
}

}  // namespace platform::web

using namespace platform::web;

// Starts keeping the speaker's changes, from what it sounds now; a capture already running goes on.
extern "C" EMSCRIPTEN_KEEPALIVE void paramoro_sound_capture_start() {
  if (capture) return;
  capture.emplace();
  capture->StartMs = paramoro_host_now();
  capture->Changes.emplace_back(capture->StartMs, sounding);
}

// Ends the capture now and renders it; returns the WAV file's length (0: none was running), its
// bytes at paramoro_sound_capture_bytes() until the next capture ends.
extern "C" EMSCRIPTEN_KEEPALIVE int paramoro_sound_capture_stop() {
  if (!capture) return 0;
  const Capture done = std::move(*capture);
  capture.reset();
  platform::ToneTrack track(0, platform::CaptureSampleRate);
  std::vector<float> samples;
  trackText.clear();
  for (const auto& [atMs, divisor] : done.Changes) {
    track.Add(Since(done.StartMs, atMs), divisor);
    trackText += std::to_string(Since(done.StartMs, atMs)) + ' ' + std::to_string(divisor) + '\n';
  }
  const platform::Nanos end = Since(done.StartMs, paramoro_host_now());
  trackText += "end " + std::to_string(end) + '\n';
  track.RenderUntil(end, samples);
  wav = platform::EncodeWav(samples, platform::CaptureSampleRate);
  return static_cast<int>(wav.size());
}

extern "C" EMSCRIPTEN_KEEPALIVE const std::uint8_t* paramoro_sound_capture_bytes() {
  return wav.data();
}

// The last file's tone changes ("NANOS DIVISOR" lines from its start) and "end NANOS".
extern "C" EMSCRIPTEN_KEEPALIVE const char* paramoro_sound_capture_track() {
  return trackText.c_str();
}

// 1 while a capture runs.
extern "C" EMSCRIPTEN_KEEPALIVE int paramoro_sound_capture_running() { return capture ? 1 : 0; }
