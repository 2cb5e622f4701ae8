// paramoro-render: a recorded game to the printout rendered into a video, which shows the
// recorded run's frames at their times with its sound; and what it says when it cannot.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <fstream>
#include <sstream>

#include "GameHarness.h"
#include "platform/Journal.h"
#include "platform/Recording.h"
#include "render_check.h"

namespace {

using platform::Recording;
using test::video::Quoted;

using Recorded = test::RecordedGame;

// Plays a game through to its printout and keeps what the run left behind: the recording, the
// frames and the speaker events. Such a game ends with exit code 1, not 0. The check is an EXPECT
// because gtest's ASSERT macros cannot be used in a function that returns a value, so a run that
// ended otherwise fails the test but is still handed on.
Recorded RecordGame() {
  Recorded out = test::RecordWholeGame();
  EXPECT_EQ(out.code, 1);
  return out;
}

// Code stays -1 when the renderer did not exit by itself, for example when a signal ended it, so
// it matches none of the statuses the tests expect.
struct Ran {
  int Code = -1;
  std::string Err;
};

// paramoro-render with these arguments (quoted by the caller) from `dir`, standard error kept.
Ran Render(const std::string& args, const std::filesystem::path& dir = test::SourceDir()) {
  // The error text is kept in a folder of its own, so `dir` gains no file from being the starting
  // folder.
  test::TempDir scratch;
  const auto err = scratch.Path() / "err";
  // Only the folder it is started from holds a document.
  const std::string command = "cd " + Quoted(dir) +
                              " && XDG_DATA_HOME=/nonexistent XDG_DATA_DIRS=/nonexistent " +
                              Quoted(PARAMORO_RENDER) + " " + args + " >/dev/null 2>" + Quoted(err);
  // system() gives a wait status, not the exit code: the macros must take it apart. If the cd
  // fails, && skips the renderer, the error file is never made, and Err comes back empty beside
  // the shell's own code.
  const int status = std::system(command.c_str());
  Ran ran;
  ran.Code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  std::ifstream in(err);
  std::ostringstream text;
  text << in.rdbuf();
  ran.Err = text.str();
  return ran;
}

// The stream is a temporary, closed at the end of the statement, so the bytes are in the file
// before a renderer is started on it. Binary mode keeps a recording byte for byte.
void Write(const std::filesystem::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

// One recorded game and one render serve all the tests of this suite, which only read them. A
// failed render does not stop the suite here; it shows in the tests themselves.
class RenderedGame : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    game_ = new Recorded(RecordGame());
    // The folder must exist before File() is called below, as that reads dir_.
    dir_ = new test::TempDir;
    Write(dir_->Path() / "game.paramoro", platform::WriteRecording(game_->recording));
    ran_ = new Ran(Render(Quoted(dir_->Path() / "game.paramoro") + " " + Quoted(File())));
  }
  static void TearDownTestSuite() {
    delete ran_;
    delete dir_;
    delete game_;
  }
  static std::filesystem::path File() { return dir_->Path() / "game.webm"; }

  static Recorded* game_;
  static test::TempDir* dir_;
  static Ran* ran_;
};
Recorded* RenderedGame::game_ = nullptr;
test::TempDir* RenderedGame::dir_ = nullptr;
Ran* RenderedGame::ran_ = nullptr;

TEST_F(RenderedGame, SucceedsQuietly) {
  EXPECT_EQ(ran_->Code, 0);
  EXPECT_EQ(ran_->Err, "");
}

TEST_F(RenderedGame, HasBothStreamsAndLastsTheGame) {
  test::video::ExpectStreams(File(), game_->recording.End);
}

// The expected frames come from the run that was recorded, not from the renderer's replay, so a
// replay that drifts from it is caught.
TEST_F(RenderedGame, ShowsEachChangeOfTheRecordedRunAtItsTime) {
  test::video::ExpectChangesAtTheirTimes(File(), game_->frames);
}

TEST_F(RenderedGame, PicturesAreTheRecordedRuns) {
  test::video::ExpectPictures(File(), game_->frames);
}

TEST_F(RenderedGame, SoundIsTheRecordedRunsInStep) {
  test::video::ExpectSound(File(), game_->speaker, game_->recording.End);
}

TEST(Render, SaysWhyItCannotWithItsExitStatus) {
  test::TempDir dir;
  const auto good = dir.Path() / "good.paramoro";
  Write(good, platform::WriteRecording(RecordGame().recording));
  Write(dir.Path() / "gif.paramoro", "GIF89a");
  const auto out = Quoted(dir.Path() / "out.webm");
  // Args are already quoted for the shell, and From is the folder the renderer starts in. Code is
  // 2 for a wrong number of arguments and 1 for a job that could not be done.
  struct Case {
    std::string Args;
    std::filesystem::path From;
    int Code;
    std::string Says;
  } cases[] = {
      {"", test::SourceDir(), 2, "usage: paramoro-render RECORDING OUT.webm"},
      {Quoted(good), test::SourceDir(), 2, "usage: paramoro-render RECORDING OUT.webm"},
      {Quoted(dir.Path() / "missing") + " " + out, test::SourceDir(), 1,
       "paramoro-render: cannot read " + (dir.Path() / "missing").string() +
           ": No such file or directory"},
      {Quoted(dir.Path()) + " " + out, test::SourceDir(), 1,
       "paramoro-render: cannot read " + dir.Path().string() + ": Is a directory"},
      {Quoted(dir.Path() / "gif.paramoro") + " " + out, test::SourceDir(), 1,
       "paramoro-render: " + (dir.Path() / "gif.paramoro").string() +
           ": this is not a Paramoro recording"},
      {Quoted(good) + " " + Quoted(dir.Path() / "no" / "out.webm"), test::SourceDir(), 1,
       "paramoro-render: cannot write " + (dir.Path() / "no" / "out.webm").string() +
           ": No such file or directory"},
      {Quoted(good) + " " + out, dir.Path(), 1, "paramoro-render: Paramoro.doc is missing"},
  };
  for (const Case& c : cases) {
    // Only the last case starts in the temporary folder, which has no Paramoro.doc.
    const Ran ran = Render(c.Args, c.From);
    EXPECT_EQ(ran.Code, c.Code) << c.Args << ": " << ran.Err;
    EXPECT_NE(ran.Err.find(c.Says), std::string::npos) << c.Args << " said: " << ran.Err;
  }
  // Four of the cases name this file as their output; none may leave it behind, not even the one
  // with a good recording.
  EXPECT_FALSE(std::filesystem::exists(dir.Path() / "out.webm"));
}

// A recording that ends while the game still waits (a page closed during the match display):
// the video ends where it does.
TEST(Render, EndsWithARecordingThatEndsWhileTheGameWaits) {
  test::TempDir dir;
  Recording cut = RecordGame().recording;
  // Inputs before FirstKey stay, so the game still gets through its opening questions; the later
  // keys, the printer's part and the time after 20 seconds go.
  std::erase_if(cut.Inputs,
                [](const Recording::Input& input) { return input.At >= test::FirstKey; });
  cut.Printer.clear();
  cut.End = platform::Millis(20'000);
  Write(dir.Path() / "cut.paramoro", platform::WriteRecording(cut));
  const auto out = dir.Path() / "cut.webm";
  const Ran ran = Render(Quoted(dir.Path() / "cut.paramoro") + " " + Quoted(out));
  EXPECT_EQ(ran.Code, 0) << ran.Err;
  EXPECT_EQ(ran.Err, "");
  test::video::ExpectStreams(out, cut.End);
}

// A recording whose shuffle reads fewer clock readings than the game asks for: the game goes its
// own way, the video shows it, and the render says so.
TEST(Render, SaysWhenTheGameWentAnotherWay) {
  test::TempDir dir;
  Recording cut = RecordGame().recording;
  cut.Clock.resize(1);
  Write(dir.Path() / "cut.paramoro", platform::WriteRecording(cut));
  const auto out = dir.Path() / "cut.webm";
  const Ran ran = Render(Quoted(dir.Path() / "cut.paramoro") + " " + Quoted(out));
  // Status 3 sets this apart from a failure (1): the video is still written, and the probe below
  // finds both its streams.
  EXPECT_EQ(ran.Code, 3) << ran.Err;
  EXPECT_NE(ran.Err.find("the game went another way than the recorded one"), std::string::npos)
      << ran.Err;
  const auto facts = test::video::Probe(out);
  EXPECT_EQ(facts.count("video.codec_name"), 1u);
  EXPECT_EQ(facts.count("audio.codec_name"), 1u);
}

}  // namespace
