// paramoro-print on any printer stream: the program reads it from a file and writes the sheets as
// pictures, PNG or PDF as the first byte says; it must end with its own codes (0 printed,
// 1 nothing printed or not written).
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>

int PaperMain(int argc, char** argv);

namespace {

std::filesystem::path Folder;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  char dir[] = "/tmp/print-fuzz-XXXXXX";
  if (mkdtemp(dir) == nullptr) std::abort();
  Folder = dir;
  std::atexit([] {
    std::error_code ec;
    std::filesystem::remove_all(Folder, ec);
  });
  // The program's messages for empty streams would flood the fuzzer's log; the sanitizers and
  // the fuzzer write to the descriptor, not through the stream.
  std::cerr.rdbuf(nullptr);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::string input = (Folder / "stream.raw").string();
  const std::string output = (Folder / ((data[0] & 1) ? "paper.pdf" : "paper.png")).string();
  std::FILE* file = std::fopen(input.c_str(), "wb");
  if (file == nullptr || std::fwrite(data + 1, 1, size - 1, file) != size - 1 ||
      std::fclose(file) != 0) {
    std::abort();
  }
  std::string program = "paramoro-print";
  char* argv[] = {program.data(), const_cast<char*>(input.c_str()),
                  const_cast<char*>(output.c_str()), nullptr};
  const int code = PaperMain(3, argv);
  if (code != 0 && code != 1) std::abort();
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(Folder, ec)) {
    if (entry.path().filename() != "stream.raw") std::filesystem::remove(entry.path(), ec);
  }
  return 0;
}
