// The data folders chosen for this run, the process's environment and paths as shown.
#include "platform/UserFolders.h"

#include <cstdlib>
#include <system_error>
#include <utility>

namespace platform {

namespace {

std::vector<std::filesystem::path>& ChosenDataFolders() {
  static std::vector<std::filesystem::path> folders;
  return folders;
}

}  // namespace

Environment ProcessEnvironment() {
  return [](const char* name) -> const char* { return std::getenv(name); };
}

const std::vector<std::filesystem::path>& DataFolders() { return ChosenDataFolders(); }

void UseDataFolders(std::vector<std::filesystem::path> folders) {
  ChosenDataFolders() = std::move(folders);
}

std::filesystem::path ShownPath(const std::filesystem::path& path) {
  std::error_code ec;
  const std::filesystem::path absolute = std::filesystem::absolute(path, ec);
  return ec ? path : absolute.lexically_normal();
}

}  // namespace platform
