// The one way a run ends: an exception that carries the exit code, caught in main and tests.
#pragma once

namespace platform {

struct ProgramExit {
  int Code;
};

[[noreturn]] inline void Halt(int code) { throw ProgramExit{code}; }

}  // namespace platform
