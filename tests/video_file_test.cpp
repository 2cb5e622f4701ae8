// Video files: a whole game on the simulated PC written through VideoFile (pictures from the main
// flow, tones from a second thread, as the desktop does), then read back with FFmpeg's own tools.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <limits>
#include <thread>

#include "GameHarness.h"
#include "platform/video/VideoFile.h"
#include "render_check.h"

namespace {

using platform::Millis;
using platform::Nanos;
using platform::Palette;
using platform::ScreenHeight;
using platform::ScreenWidth;
using platform::video::VideoFile;
using platform::video::VideoHeight;
using platform::video::VideoWidth;
using test::video::Output;
using test::video::Quoted;

// The game is played and recorded once for the whole suite. The tests read that one file and
// compare it with the frames and speaker calls run_ still holds, so run_ has to live until the
// teardown and no test may change it.
class VideoOfAGame : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    run_ = new test::GameRun;
    test::PlayToTheQuestion(*run_);
    ASSERT_EQ(run_->Run(), test::ScriptRanOut);
    dir_ = new test::TempDir;
    file_ = dir_->Path() / "game.webm";
    const auto& frames = run_->sim.Frames();
    const auto& tones = run_->sim.SpeakerCalls();
    ASSERT_FALSE(frames.empty());
    ASSERT_FALSE(tones.empty());
    // The 700 ms after the last event give the last picture and tone a length in the file.
    end_ = std::max(frames.back().At, tones.back().At) + Millis(700);

    std::string error;
    // Pictures are handed over as fast as the loop runs, not at the game's pace. With Wait none
    // may be dropped, which is checked after Finish.
    auto video = VideoFile::Create(file_, 0, error, platform::video::WhenBehind::Wait);
    ASSERT_TRUE(video) << error;
    // Tones from their own thread, each side at most 50 ms ahead of the other, as the tick
    // thread and the main flow are.
    constexpr Nanos Never = std::numeric_limits<Nanos>::max() / 2;
    // Each side publishes the time of its next event. The side with the earlier one always passes
    // its check, so both cannot wait at once: with a frame at 1000 ms and a tone at 1060 ms, the
    // tone waits and the frame goes in. Never is half the maximum so that adding 50 ms cannot
    // overflow.
    std::atomic<Nanos> nextFrame{frames.front().At}, nextTone{tones.front().At};
    std::thread ticks([&] {
      for (std::size_t i = 0; i < tones.size(); ++i) {
        while (tones[i].At > nextFrame.load() + Millis(50)) std::this_thread::yield();
        video->Tone(tones[i].At, tones[i].Divisor);
        // Stored after the call, so that the pictures move on only once this tone is in.
        nextTone = i + 1 < tones.size() ? tones[i + 1].At : Never;
      }
    });
    for (std::size_t i = 0; i < frames.size(); ++i) {
      while (frames[i].At > nextTone.load() + Millis(50)) std::this_thread::yield();
      video->Frame(frames[i].At, frames[i].Pixels.data(), frames[i].Colours);
      nextFrame = i + 1 < frames.size() ? frames[i + 1].At : Never;
    }
    // The last tone must be in before Finish, and the thread uses locals by reference.
    ticks.join();
    ASSERT_TRUE(video->Finish(end_, error)) << error;
    EXPECT_EQ(video->DroppedFrames(), 0);
  }
  static void TearDownTestSuite() {
    delete dir_;
    delete run_;
  }

  static test::GameRun* run_;
  static test::TempDir* dir_;
  static std::filesystem::path file_;
  static Nanos end_;
};
test::GameRun* VideoOfAGame::run_ = nullptr;
test::TempDir* VideoOfAGame::dir_ = nullptr;
std::filesystem::path VideoOfAGame::file_;
Nanos VideoOfAGame::end_ = 0;

TEST_F(VideoOfAGame, HasBothStreamsAndLastsTheGame) { test::video::ExpectStreams(file_, end_); }

TEST_F(VideoOfAGame, ShowsEachChangeAtItsTime) {
  test::video::ExpectChangesAtTheirTimes(file_, run_->sim.Frames());
}

TEST_F(VideoOfAGame, PicturesKeepEveryPaletteColour) {
  test::video::ExpectPictures(file_, run_->sim.Frames());
}

TEST_F(VideoOfAGame, SoundIsTheSynthesizersInStep) {
  test::video::ExpectSound(file_, run_->sim.SpeakerCalls(), end_);
}

TEST(VideoFile, SaysWhyItCannotBeCreated) {
  test::TempDir dir;
  struct Case {
    std::filesystem::path Path;
    std::string Reason;
  } cases[] = {
      {dir.Path() / "missing" / "v.webm", "No such file or directory"},
      {dir.Path(), "Is a directory"},
  };
  for (const Case& c : cases) {
    std::string error;
    EXPECT_FALSE(VideoFile::Create(c.Path, 0, error));
    EXPECT_NE(error.find(c.Path.string()), std::string::npos) << error;
    EXPECT_NE(error.find(c.Reason), std::string::npos) << error;
  }
}

// However far behind the encoder is, a picture is either written or counted as dropped, and the
// newest one always gets in.
TEST(VideoFile, KeepsTheNewestPictureWhenBehind) {
  test::TempDir dir;
  std::string error;
  // Created without Wait, so pictures may be dropped here.
  auto video = VideoFile::Create(dir.Path() / "burst.webm", 0, error);
  ASSERT_TRUE(video) << error;
  constexpr int Pictures = 400;
  std::vector<std::uint8_t> page(std::size_t{ScreenWidth} * ScreenHeight, 0);
  Palette palette{};
  palette[1] = {255, 255, 255};
  for (int i = 0; i < Pictures; ++i) {
    // Each picture keeps the earlier pixels and lights one more, so the number lit tells how new a
    // picture is.
    page[static_cast<std::size_t>(i) * 331 % page.size()] = 1;
    video->Frame(Millis(i), page.data(), palette);
  }
  ASSERT_TRUE(video->Finish(Millis(Pictures), error)) << error;
  const std::string frames = Output(
      "ffprobe -v error -select_streams v -count_frames "
      "-show_entries stream=nb_read_frames -of csv=p=0 " +
      Quoted(dir.Path() / "burst.webm"));
  EXPECT_EQ(std::stoi(frames) + video->DroppedFrames(), Pictures);
  // Only the last 0.2 s is decoded, each picture written once. Gray takes one byte a pixel, so the
  // last VideoWidth * VideoHeight bytes are the newest picture.
  const std::string last =
      Output("ffmpeg -v error -sseof -0.2 -i " + Quoted(dir.Path() / "burst.webm") +
             " -map 0:v -fps_mode passthrough -f rawvideo -pix_fmt gray -");
  // With a shorter output the subtraction below would point before the data.
  ASSERT_GE(last.size(), std::size_t{VideoWidth} * VideoHeight);
  const std::string_view lastPicture(
      last.data() + last.size() - std::size_t{VideoWidth} * VideoHeight,
      std::size_t{VideoWidth} * VideoHeight);
  // Where char is signed, white would be negative without the cast.
  const auto lit = std::count_if(lastPicture.begin(), lastPicture.end(),
                                 [](char c) { return static_cast<std::uint8_t>(c) > 128; });
  // Each lit page pixel is two columns by two or three rows.
  EXPECT_GE(lit, Pictures * 4);
  // The bounds are 1600 and 2400. A picture with 266 page pixels lit reaches 1596 at most, so one
  // that old fails the lower bound.
  EXPECT_LE(lit, Pictures * 6);
}

}  // namespace
