// The XDG base directory and user folder lookups behind the data and picture folders.
#include "platform/sdl/DesktopFolders.h"

#include <algorithm>
#include <array>
#include <sstream>
#include <string>
#include <string_view>
#include <system_error>

#include "platform/DocumentFile.h"

namespace platform::sdl {

namespace {

// The XDG rules ignore a relative path in these variables.
std::filesystem::path AbsoluteOrEmpty(const char* value) {
  if (value == nullptr || value[0] != '/') return {};
  return value;
}

void AddOnce(std::vector<std::filesystem::path>& list, const std::filesystem::path& folder) {
  if (folder.empty()) return;
  std::filesystem::path clean = folder.lexically_normal();
  if (clean.filename().empty() && clean.has_parent_path() && clean != clean.root_path())
    clean = clean.parent_path();  // "/home/ann/" is "/home/ann"
  if (std::find(list.begin(), list.end(), clean) == list.end()) list.push_back(clean);
}

// The start of a small file, read before the window opens: only a regular file, opened without
// waiting (a FIFO of that name would hold the game before its window) and read no further than
// a bound (a link to /dev/zero or a huge file would fill the memory).
std::string SmallFileStart(const std::filesystem::path& path) {
  // xdg-user-dirs writes a few hundred bytes.
  constexpr std::size_t Bound = 64 * 1024;
  RegularFile file(path);
  std::string text;
  std::array<char, 4096> block;
  while (text.size() < Bound) {
    const std::size_t got =
        file.Read(std::span(block).first(std::min(block.size(), Bound - text.size())));
    if (got == 0) break;
    text.append(block.data(), got);
  }
  return text;
}

// The pictures folder that xdg-user-dirs wrote down: XDG_PICTURES_DIR="$HOME/..." or an absolute
// path, in $XDG_CONFIG_HOME/user-dirs.dirs (~/.config by default).
std::filesystem::path UserDirsPictures(const Environment& env, const std::filesystem::path& home) {
  std::filesystem::path config = AbsoluteOrEmpty(env("XDG_CONFIG_HOME"));
  if (config.empty() && !home.empty()) config = home / ".config";
  if (config.empty()) return {};
  std::istringstream in(SmallFileStart(config / "user-dirs.dirs"));
  constexpr std::string_view key = "XDG_PICTURES_DIR=";
  for (std::string line; std::getline(in, line);) {
    if (!line.starts_with(key)) continue;
    std::string value = line.substr(key.size());
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
      value = value.substr(1, value.size() - 2);
    if (value.starts_with("$HOME")) {
      if (home.empty()) return {};
      return home / std::filesystem::path(value.substr(5)).relative_path();
    }
    return AbsoluteOrEmpty(value.c_str());
  }
  return {};
}

}  // namespace

std::vector<std::filesystem::path> InstalledDataFolders(const std::filesystem::path& programFolder,
                                                        const std::filesystem::path& fromProgram,
                                                        const std::filesystem::path& installed,
                                                        const Environment& env) {
  std::vector<std::filesystem::path> folders;
  if (!programFolder.empty() && !fromProgram.empty()) AddOnce(folders, programFolder / fromProgram);
  AddOnce(folders, installed);
  const std::filesystem::path game = "games/paramoro";
  const std::filesystem::path home = AbsoluteOrEmpty(env("HOME"));
  std::filesystem::path dataHome = AbsoluteOrEmpty(env("XDG_DATA_HOME"));
  if (dataHome.empty() && !home.empty()) dataHome = home / ".local/share";
  if (!dataHome.empty()) AddOnce(folders, dataHome / game);
  const char* dirs = env("XDG_DATA_DIRS");
  std::string list = dirs != nullptr && *dirs != 0 ? dirs : "/usr/local/share:/usr/share";
  for (std::size_t start = 0; start <= list.size();) {
    const std::size_t colon = std::min(list.find(':', start), list.size());
    const std::filesystem::path dir = AbsoluteOrEmpty(list.substr(start, colon - start).c_str());
    if (!dir.empty()) AddOnce(folders, dir / game);
    start = colon + 1;
  }
  return folders;
}

std::filesystem::path ProgramFolder() {
  std::error_code ec;
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::filesystem::path() : self.parent_path();
}

std::vector<std::filesystem::path> PictureFolders(const Environment& env) {
  std::vector<std::filesystem::path> folders{"."};
  const std::filesystem::path home = AbsoluteOrEmpty(env("HOME"));
  std::filesystem::path pictures = AbsoluteOrEmpty(env("XDG_PICTURES_DIR"));
  if (pictures.empty()) pictures = UserDirsPictures(env, home);
  AddOnce(folders, pictures);
  if (!home.empty()) AddOnce(folders, home / "Pictures");
  AddOnce(folders, home);
  return folders;
}

}  // namespace platform::sdl
