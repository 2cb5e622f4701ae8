// The run's trace for the measurement scripts: what PARAMORO_TRACE names gets one line per key,
// present, tick and speaker change, written at the end of the run.
#pragma once
#include <cstddef>
#include <mutex>
#include <string>
#include <vector>

namespace platform::sdl {

class Trace {
 public:
  // Reads PARAMORO_TRACE; unset or empty, nothing is kept.
  Trace();
  bool On() const { return !path_.empty(); }
  // From any thread: "KIND A B".
  void Add(const char* kind, long long a, long long b);
  // From any thread: "KIND WORD".
  void Add(const char* kind, const char* word);
  // Writes what was kept, once the run's threads are done with it.
  void Write();

 private:
  static constexpr std::size_t MaxLines = 1'000'000;
  std::string path_;
  std::mutex mutex_;
  std::vector<std::string> lines_;
};

}  // namespace platform::sdl
