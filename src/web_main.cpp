// Entry of the browser build: one run of the game per call, so that the page can play again
// without a reload. The page calls it through ccall, asynchronously (the run suspends in waits).
// Every run is recorded (nothing leaves the page unless the player saves or shares it); a
// recording's text can be played again in a run of its own.
#include <emscripten/emscripten.h>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "game/Main.h"
#include "platform/Exit.h"
#include "platform/Journal.h"
#include "platform/Keys.h"
#include "platform/Machine.h"
#include "platform/Recording.h"
#include "platform/web/Host.h"
#include "platform/web/WebBackend.h"

namespace {

// The current run's recording (or the last run's), written as the run goes; while replaying,
// the recording played.
platform::Recording kept;
bool haveRecording = false;
platform::Backend* running = nullptr;  // the current run's, for its clock
std::string keptText;

int Run(platform::Journal::Mode mode) {
  auto backend = platform::web::MakeWebBackend();
  auto printer = platform::web::MakePagePrinter();
  platform::Journal journal(mode, kept);
  haveRecording = true;
  int code = 0;
  try {
    platform::Machine pc(*backend, *printer);
    running = backend.get();
    pc.Attach(&journal);
    game::MainRoutine(kept.Args);
  } catch (const platform::ProgramExit& exit) {
    code = exit.Code;
  }
  running = nullptr;
  std::fflush(stdout);
  return code;
}

std::optional<platform::Recording> Parsed(const char* text) {
  std::string error;
  auto recording = platform::ParseRecording(text, error);
  if (!recording) std::fprintf(stderr, "paramoro: %s\n", error.c_str());
  return recording;
}

}  // namespace

extern "C" EMSCRIPTEN_KEEPALIVE int paramoro_run(int withoutMusic) {
  kept = {};
  if (withoutMusic != 0) kept.Args.emplace_back("-m");
  return Run(platform::Journal::Mode::Record);
}

// Plays the recording in `text` again from its start; 2 (its reason on stderr) when it is none.
extern "C" EMSCRIPTEN_KEEPALIVE int paramoro_replay(const char* text) {
  auto recording = Parsed(text);
  if (!recording) return 2;
  kept = std::move(*recording);
  return Run(platform::Journal::Mode::Replay);
}

// The recording's text ("" before the first run), valid until the next call. A run still going
// is written as if it ended now.
extern "C" EMSCRIPTEN_KEEPALIVE const char* paramoro_recording() {
  if (!haveRecording) return "";
  platform::Recording now = kept;
  if (running != nullptr && now.End == 0) {
    now.End = running->Now();
    for (const auto& input : now.Inputs) now.End = std::max(now.End, input.At);
  }
  keptText = platform::WriteRecording(now);
  return keptText.c_str();
}

// 1 when `text` is a recording this build plays (else its reason on stderr).
extern "C" EMSCRIPTEN_KEEPALIVE int paramoro_recording_check(const char* text) {
  return Parsed(text) ? 1 : 0;
}

// When the recording's match display begins, in ms from its start (after the shuffle's last
// draw); -1 when it never reaches it, or is no recording.
extern "C" EMSCRIPTEN_KEEPALIVE double paramoro_recording_match_ms(const char* text) {
  auto recording = Parsed(text);
  if (!recording) return -1;
  const auto at = recording->LastReadingAt();
  return at ? static_cast<double>(*at) / 1e6 : -1;
}

// Where the page writes a KeyboardEvent.code for paramoro_pc_key, which it calls directly (not
// through ccall, which would take a call made while the run is suspended for part of the run).
namespace {
char codeBuffer[platform::web::HostCodeSize];
}
extern "C" EMSCRIPTEN_KEEPALIVE char* paramoro_code_buffer() { return codeBuffer; }

// 1 when the code in the buffer names a key the PC had: the page keeps those from the browser.
extern "C" EMSCRIPTEN_KEEPALIVE int paramoro_pc_key() {
  codeBuffer[sizeof codeBuffer - 1] = 0;
  return platform::UsageFromCode(codeBuffer).has_value() ? 1 : 0;
}

int main() { return 0; }
