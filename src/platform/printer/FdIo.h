// Writing to a pipe or device whose reader may be gone, without the signal that would end the
// program: the port reports the failure instead.
#pragma once
#include <sys/types.h>

#include <cstddef>

namespace platform::printer {

// write(2), with SIGPIPE held back and discarded on this thread; errno as write leaves it.
ssize_t WriteWithoutSigpipe(int fd, const void* data, std::size_t size);

}  // namespace platform::printer
