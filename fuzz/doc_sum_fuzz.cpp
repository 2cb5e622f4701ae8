// The companion document's sum: the routine that reads the file must agree with SumOfText on the
// same bytes, whatever they are.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string_view>

#include "InFolder.h"
#include "game/DocChecksum.h"

namespace {

// A private folder for the document, this process's own.
char Folder[] = "/tmp/doc-sum-fuzz-XXXXXX";

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  if (mkdtemp(Folder) == nullptr) std::abort();
  std::atexit([] {
    std::error_code ec;
    std::filesystem::remove_all(Folder, ec);
  });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const fuzz::InFolder there(Folder);
  std::FILE* file = std::fopen(game::DocumentName, "wb");
  if (file == nullptr || std::fwrite(data, 1, size, file) != size || std::fclose(file) != 0) {
    std::abort();
  }
  std::uint16_t sum = 0;
  game::DocChecksum(sum);
  const std::uint16_t expected = game::SumOfText(bytes);
  if (sum != expected) {
    std::fprintf(stderr, "doc_sum_fuzz: the file's sum is %u, SumOfText says %u\n", sum, expected);
    std::abort();
  }
  return 0;
}
