// The trace's lines, kept in memory so that taking one costs the game next to nothing.
#include "platform/sdl/Trace.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>

namespace platform::sdl {

Trace::Trace() {
  if (const char* path = std::getenv("PARAMORO_TRACE"); path != nullptr && *path != 0) {
    path_ = path;
    lines_.reserve(1 << 14);
  }
}

void Trace::Add(const char* kind, long long a, long long b) {
  if (!On()) return;
  std::lock_guard lock(mutex_);
  if (lines_.size() >= MaxLines) return;
  char line[96];
  std::snprintf(line, sizeof line, "%s %lld %lld\n", kind, a, b);
  lines_.emplace_back(line);
}

void Trace::Add(const char* kind, const char* word) {
  if (!On()) return;
  std::lock_guard lock(mutex_);
  lines_.push_back(std::string(kind) + ' ' + word + '\n');
}

void Trace::Write() {
  if (!On()) return;
  std::lock_guard lock(mutex_);
  std::ofstream out(path_);
  for (const std::string& line : lines_) out << line;
  lines_.clear();
}

}  // namespace platform::sdl
