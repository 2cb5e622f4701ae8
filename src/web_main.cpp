// Entry of the browser build: one run of the game per call, so that the page can play again
// without a reload. The page calls it through ccall, asynchronously (the run suspends in waits).
#include <emscripten/emscripten.h>

#include <cstdio>
#include <string>
#include <vector>

#include "game/Main.h"
#include "platform/Exit.h"
#include "platform/Keys.h"
#include "platform/Machine.h"
#include "platform/web/Host.h"
#include "platform/web/WebBackend.h"

extern "C" EMSCRIPTEN_KEEPALIVE int paramoro_run(int withoutMusic) {
  std::vector<std::string> args;
  if (withoutMusic != 0) args.emplace_back("-m");
  auto backend = platform::web::MakeWebBackend();
  auto printer = platform::web::MakePagePrinter();
  int code = 0;
  try {
    platform::Machine pc(*backend, *printer);
    game::MainRoutine(args);
  } catch (const platform::ProgramExit& exit) {
    code = exit.Code;
  }
  std::fflush(stdout);
  return code;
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
