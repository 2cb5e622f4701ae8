// The ESC/P interpreter on any byte stream: every sheet's dots sorted and each once, none left of
// the margin or above the paper's top edge.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>

#include "platform/escp/Escp.h"

namespace {

void Check(bool ok, const char* what) {
  if (ok) return;
  std::fprintf(stderr, "escp_fuzz: %s\n", what);
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace platform::escp;
  EscpInterpreter paper;
  paper.Feed(std::span<const std::uint8_t>(data, size));
  paper.Finish();
  Check(!paper.SheetInUse(), "a sheet is still in use after Finish");
  const std::size_t count = paper.Pages().size();
  const std::vector<PrintedPage> pages = paper.TakePages();
  Check(pages.size() == count && paper.Pages().empty(), "TakePages did not hand over every sheet");
  for (const PrintedPage& page : pages) {
    const auto& dots = page.Dots;
    Check(std::adjacent_find(dots.begin(), dots.end(),
                             [](const Dot& a, const Dot& b) { return !(a < b); }) == dots.end(),
          "a sheet's dots are not sorted and each once");
    for (const Dot& dot : dots) {
      Check(dot.X >= LeftMarginX, "a dot left of the margin");
      Check(dot.Y >= 0, "a dot above the sheet");
    }
  }
  return 0;
}
