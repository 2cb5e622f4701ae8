// Where the installed game's data and the player's screenshots are looked for, from the XDG
// variables; and screenshots saved in the first folder that takes them.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <future>
#include <map>
#include <string>
#include <vector>

#include "GameHarness.h"
#include "platform/Diagnostics.h"
#include "platform/UserFolders.h"
#include "platform/graphics/Device.h"
#include "platform/sdl/DesktopFolders.h"
#include "platform/sdl/Png.h"
#include "platform/sdl/Screenshot.h"

namespace {

using Folders = std::vector<std::filesystem::path>;
using Variables = std::map<std::string, std::string>;

// An unset variable gives null and one set to nothing gives an empty string, as with getenv. The
// map is copied into the lambda because callers may pass a temporary, and the returned pointers
// point into the copy.
platform::Environment From(const Variables& vars) {
  return [vars](const char* name) -> const char* {
    auto it = vars.find(name);
    return it == vars.end() ? nullptr : it->second.c_str();
  };
}

TEST(InstalledDataFolders, ProgramFolderInstalledFolderThenXdgOnesWithoutRepeats) {
  // The order is the program's folder joined with the relative path (its .. resolved), the
  // installed folder, the data home, then the data dirs. By default the dirs include /usr/share,
  // which repeats the installed folder and is left out. Of "/a:rel/dir::/b/" the relative and the
  // empty entry drop out.
  const struct {
    const char* what;
    Variables vars;
    Folders want;
  } cases[] = {
      {"defaults",
       {{"HOME", "/home/ann"}},
       {"/opt/pm/share/games/paramoro", "/usr/share/games/paramoro",
        "/home/ann/.local/share/games/paramoro", "/usr/local/share/games/paramoro"}},
      {"own data home and dirs, relative ones ignored",
       {{"HOME", "/home/ann"}, {"XDG_DATA_HOME", "/data"}, {"XDG_DATA_DIRS", "/a:rel/dir::/b/"}},
       {"/opt/pm/share/games/paramoro", "/usr/share/games/paramoro", "/data/games/paramoro",
        "/a/games/paramoro", "/b/games/paramoro"}},
      {"no home, a relative data home",
       {{"XDG_DATA_HOME", "data"}, {"XDG_DATA_DIRS", "/usr/share"}},
       {"/opt/pm/share/games/paramoro", "/usr/share/games/paramoro"}},
      {"empty XDG_DATA_DIRS counts as unset",
       {{"XDG_DATA_DIRS", ""}},
       {"/opt/pm/share/games/paramoro", "/usr/share/games/paramoro",
        "/usr/local/share/games/paramoro"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(platform::sdl::InstalledDataFolders("/opt/pm/games", "../share/games/paramoro",
                                                  "/usr/share/games/paramoro", From(c.vars)),
              c.want);
  }
  // An empty program folder adds no entry, rather than a path relative to the current folder.
  EXPECT_EQ(platform::sdl::InstalledDataFolders("", "../share/games/paramoro", "/usr/x",
                                                From({{"XDG_DATA_DIRS", "/usr/share"}})),
            (Folders{"/usr/x", "/usr/share/games/paramoro"}))
      << "no program folder known";
}

TEST(PictureFolders, CurrentFolderThenXdgPicturesThenPicturesThenHome) {
  test::TempDir config;
  // The stream is a temporary, closed at the end of the statement, so the text is written out
  // before PictureFolders reads it. The desktop line has to be passed over and $HOME replaced by
  // the variable's value.
  std::ofstream(config.Path() / "user-dirs.dirs")
      << "# written by xdg-user-dirs-update\nXDG_DESKTOP_DIR=\"$HOME/Desktop\"\n"
      << "XDG_PICTURES_DIR=\"$HOME/Bilder\"\n";
  test::TempDir absolute;
  std::ofstream(absolute.Path() / "user-dirs.dirs") << "XDG_PICTURES_DIR=\"/srv/pics\"\n";
  const std::string conf = config.Path().string(), abs = absolute.Path().string();
  // The folder set for pictures comes ahead of Pictures in the home folder and the home folder
  // itself. "/home/ann/" counts as /home/ann, so home moves up to second place and is not listed
  // again at the end. A relative HOME adds nothing, which leaves the current folder alone.
  const struct {
    const char* what;
    Variables vars;
    Folders want;
  } cases[] = {
      {"home only", {{"HOME", "/home/ann"}}, {".", "/home/ann/Pictures", "/home/ann"}},
      {"the variable",
       {{"HOME", "/home/ann"}, {"XDG_PICTURES_DIR", "/pics"}},
       {".", "/pics", "/home/ann/Pictures", "/home/ann"}},
      {"user-dirs.dirs under $HOME",
       {{"HOME", "/home/ann"}, {"XDG_CONFIG_HOME", conf}},
       {".", "/home/ann/Bilder", "/home/ann/Pictures", "/home/ann"}},
      {"user-dirs.dirs with an absolute folder",
       {{"HOME", "/home/ann"}, {"XDG_CONFIG_HOME", abs}},
       {".", "/srv/pics", "/home/ann/Pictures", "/home/ann"}},
      {"pictures folder is the home folder",
       {{"HOME", "/home/ann"}, {"XDG_PICTURES_DIR", "/home/ann/"}},
       {".", "/home/ann", "/home/ann/Pictures"}},
      {"relative values ignored", {{"HOME", "home"}, {"XDG_PICTURES_DIR", "pics"}}, {"."}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(platform::sdl::PictureFolders(From(c.vars)), c.want);
  }
}

// user-dirs.dirs is read before the window opens: a FIFO must not hold the game there, and only
// the start of a file is read, so that no file can fill the memory.
TEST(PictureFolders, UserDirsIsReadOnlyWhenARegularFileAndOnlyItsStart) {
  // Opening a FIFO for reading normally waits until someone opens it for writing, and nobody does
  // here. In the other folder the setting comes after 100 KiB of comment, beyond the part that is
  // read. Both must give the list that HOME alone gives.
  test::TempDir fifo;
  ASSERT_EQ(mkfifo((fifo.Path() / "user-dirs.dirs").c_str(), 0600), 0);
  test::TempDir far;
  std::ofstream(far.Path() / "user-dirs.dirs")
      << "# " << std::string(100 * 1024, 'x') << "\nXDG_PICTURES_DIR=\"/srv/pics\"\n";
  for (const auto& config : {fifo.Path(), far.Path()}) {
    SCOPED_TRACE(config);
    const Variables vars{{"HOME", "/home/ann"}, {"XDG_CONFIG_HOME", config.string()}};
    // The call gets its own thread so that a blocked open shows as a timeout.
    auto folders =
        std::async(std::launch::async, [&] { return platform::sdl::PictureFolders(From(vars)); });
    if (folders.wait_for(std::chrono::seconds(5)) != std::future_status::ready) {
      // Without a writer, get() below would wait for ever. O_NONBLOCK keeps the test from blocking
      // in its turn: if there is no reader, the open fails at once.
      ADD_FAILURE() << "waited for a writer to the FIFO";
      // A writer that comes and goes lets the reader see the end.
      close(open((config / "user-dirs.dirs").c_str(), O_WRONLY | O_NONBLOCK));
    }
    EXPECT_EQ(folders.get(), (Folders{".", "/home/ann/Pictures", "/home/ann"}));
  }
}

// A page of two colours, to tell the written picture from any other.
std::vector<std::uint8_t> TwoColourPage() {
  std::vector<std::uint8_t> page(platform::graphics::Width * platform::graphics::Height, 1);
  // Only the top row differs, so a picture written upside down would not pass either.
  for (int x = 0; x < platform::graphics::Width; ++x) page[x] = 14;
  return page;
}

TEST(Screenshots, GoToTheFirstFolderThatTakesThemAndNeverOverwrite) {
  test::TempDir dir;
  // This folder is passed over, not created. In the next one 0001 is taken by a file with other
  // contents, so the pictures get 0002 and then 0003.
  const auto missing = dir.Path() / "missing";
  const auto pictures = dir.Path() / "pictures";
  std::filesystem::create_directory(pictures);
  std::ofstream(pictures / "paramoro-0001.png") << "not ours";
  platform::sdl::Screenshots shots({missing, pictures}, platform::sdl::ShotSize::Exact);
  const auto page = TwoColourPage();

  const platform::sdl::SavedShot first = shots.Save(page.data(), platform::graphics::EgaPalette);
  ASSERT_TRUE(first.Path.has_value());
  EXPECT_EQ(*first.Path, pictures / "paramoro-0002.png");
  EXPECT_EQ(platform::DiagnosticLine(first.Message),
            "paramoro: saved the picture as " + first.Path->string());
  EXPECT_EQ(*shots.Save(page.data(), platform::graphics::EgaPalette).Path,
            pictures / "paramoro-0003.png");
  std::ifstream kept(pictures / "paramoro-0001.png");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "not ours");

  const auto image = platform::sdl::ReadPng(first.Path->string());
  ASSERT_TRUE(image.has_value());
  // The PNG's colours are turned back into palette numbers and compared with the page pixel by
  // pixel, which needs the Exact size chosen above.
  const auto colours = platform::sdl::ToColourNumbers(*image, platform::graphics::EgaPalette);
  ASSERT_TRUE(colours.has_value());
  EXPECT_TRUE(std::equal(page.begin(), page.end(), colours->begin()));
}

TEST(Screenshots, NoFolderTakesThemTheLineSaysWhereAndWhy) {
  test::TempDir dir;
  const auto file = dir.Path() / "a-file";
  std::ofstream(file) << "x";
  // A folder that does not exist and a plain file in a folder's place fail for different reasons;
  // the message gives both, in the order tried.
  platform::sdl::Screenshots shots({dir.Path() / "missing", file}, platform::sdl::ShotSize::Exact);
  const auto page = TwoColourPage();
  const platform::sdl::SavedShot shot = shots.Save(page.data(), platform::graphics::EgaPalette);
  EXPECT_FALSE(shot.Path.has_value());
  EXPECT_EQ(platform::DiagnosticLine(shot.Message),
            "paramoro: cannot save the picture (" + (dir.Path() / "missing").string() +
                ": No such file or directory; " + file.string() + ": Not a directory)");
  // The reasons for all the folders have to stay on one diagnostic line.
  EXPECT_EQ(std::count(shot.Message.begin(), shot.Message.end(), '\n'), 0);
}

}  // namespace
