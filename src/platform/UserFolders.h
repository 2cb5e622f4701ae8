// Where an installed game keeps its data and where the player's pictures go, by the XDG base
// directory and user folder rules, read from an environment given as a lookup.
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

// The data folders of an installed game, in order and without repeats: `fromProgram` taken from
// the program's own folder (so a game installed under any prefix finds its data), `installed`,
// then `games/paramoro` in $XDG_DATA_HOME (or ~/.local/share) and in each of $XDG_DATA_DIRS
// (or /usr/local/share and /usr/share). Empty paths are left out.
std::vector<std::filesystem::path> InstalledDataFolders(const std::filesystem::path& programFolder,
                                                        const std::filesystem::path& fromProgram,
                                                        const std::filesystem::path& installed,
                                                        const Environment& env);

// A path as the player can find it: absolute and tidied, unless the current folder has no name.
std::filesystem::path ShownPath(const std::filesystem::path& path);

// The folder the running program was started from; empty when the system does not say.
std::filesystem::path ProgramFolder();

// Where a screenshot may go, best first and without repeats: the current folder, the XDG
// pictures folder ($XDG_PICTURES_DIR, else the one user-dirs.dirs names), ~/Pictures, the home
// folder.
std::vector<std::filesystem::path> PictureFolders(const Environment& env);

}  // namespace platform
