// The folders this run reads the game's data from, paths as the player sees them, and the
// environment as a lookup, so that the desktop's folder rules (sdl/DesktopFolders.h) can be tested.
#pragma once
#include <filesystem>
#include <functional>
#include <vector>

namespace platform {

// A variable's value, or nullptr when it is unset.
using Environment = std::function<const char*(const char*)>;
// The process's own environment.
Environment ProcessEnvironment();

// The folders this run looks in for the game's data after the current folder; none unless
// UseDataFolders named some, so that a test or a fuzz run sees its own folder only.
const std::vector<std::filesystem::path>& DataFolders();
void UseDataFolders(std::vector<std::filesystem::path> folders);

// A path as the player can find it: absolute and tidied, unless the current folder has no name.
std::filesystem::path ShownPath(const std::filesystem::path& path);

}  // namespace platform
