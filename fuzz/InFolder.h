// The working directory changed for one input's run and back afterwards, so that the fuzzer's own
// relative paths (corpus, crash files) keep meaning what they meant.
#pragma once
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>

namespace fuzz {

class InFolder {
 public:
  explicit InFolder(const char* dir) : saved_(open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
    if (saved_ < 0 || chdir(dir) != 0) std::abort();
  }
  ~InFolder() {
    if (fchdir(saved_) != 0) std::abort();
    close(saved_);
  }
  InFolder(const InFolder&) = delete;
  InFolder& operator=(const InFolder&) = delete;

 private:
  int saved_;
};

}  // namespace fuzz
