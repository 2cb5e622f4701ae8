// Where an installed game keeps its data and where the player's pictures go, by the XDG base
// directory and user folder rules, read from an environment given as a lookup: the desktop's.
#pragma once
#include <filesystem>
#include <vector>

#include "platform/UserFolders.h"

namespace platform::sdl {

// The data folders of an installed game, in order and without repeats: `fromProgram` taken from
// the program's own folder (so a game installed under any prefix finds its data), `installed`,
// then `games/paramoro` in $XDG_DATA_HOME (or ~/.local/share) and in each of $XDG_DATA_DIRS
// (or /usr/local/share and /usr/share). Empty paths are left out.
std::vector<std::filesystem::path> InstalledDataFolders(const std::filesystem::path& programFolder,
                                                        const std::filesystem::path& fromProgram,
                                                        const std::filesystem::path& installed,
                                                        const Environment& env);

// The folder the running program was started from; empty when the system does not say.
std::filesystem::path ProgramFolder();

// Where a screenshot may go, best first and without repeats: the current folder, the XDG
// pictures folder ($XDG_PICTURES_DIR, else the one user-dirs.dirs names), ~/Pictures, the home
// folder.
std::vector<std::filesystem::path> PictureFolders(const Environment& env);

}  // namespace platform::sdl
