// The print queue's reading of a server's IPP answer (the library's ippReadIO, then what the queue
// takes from it) on any bytes, in reads of any size up to 256 as a connection gives them: it must
// end without a crash or a leak, and what it would show of the server's text must be one short
// line that a terminal cannot act on.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/Utf8.h"
#include "platform/printer/Ports.h"

namespace {

using namespace platform::printer;

void CheckShown(const std::string& text) {
  if (text.size() > MaxShownServerText + 3) std::abort();  // "..." after a cut
  std::size_t i = 0;
  while (i < text.size()) {
    const std::optional<char32_t> c = platform::NextUtf8(text, i);
    if (!c || *c < 0x20 || *c == 0x7F || (*c >= 0x80 && *c < 0xA0) ||
        (*c >= 0x2028 && *c <= 0x202E) || (*c >= 0x2066 && *c <= 0x2069)) {
      std::abort();
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  // The first byte: the most one read gives, less one.
  const std::size_t piece = data[0] + 1u;
  const std::uint8_t* bytes = data + 1;
  const std::size_t length = size - 1;
  std::size_t at = 0;
  std::string problem;
  const std::optional<QueueAnswer> answer = ReadQueueAnswer(
      [&](std::uint8_t* into, std::size_t most) -> std::ptrdiff_t {
        const std::size_t n = std::min({most, piece, length - at});
        if (n > 0) std::memcpy(into, bytes + at, n);
        at += n;
        return static_cast<std::ptrdiff_t>(n);
      },
      problem);
  if (!answer) {
    if (problem.empty()) std::abort();  // these reads never fail, so the reason is the answer's
    return 0;
  }
  if (answer->Status < 0 || answer->Status > 0xFFFF) std::abort();
  if (answer->JobId && *answer->JobId <= 0) std::abort();
  CheckShown(answer->Refusal());
  CheckShown(ShownServerText(answer->StateMessage));
  CheckShown(ShownServerText(answer->PrinterName));
  return 0;
}
