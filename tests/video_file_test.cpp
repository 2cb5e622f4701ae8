// Video files: a whole game on the simulated PC written through VideoFile (pictures from the main
// flow, tones from a second thread, as the desktop does), then read back with FFmpeg's own tools.
#include "platform/video/VideoFile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <limits>
#include <map>
#include <sstream>
#include <thread>

#include "GameHarness.h"
#include "platform/ToneTrack.h"

namespace {

using platform::Millis;
using platform::Nanos;
using platform::Palette;
using platform::ScreenHeight;
using platform::ScreenWidth;
using platform::video::VideoFile;
using platform::video::VideoHeight;
using platform::video::VideoWidth;

// What a command wrote on standard output; fails the test when it did not succeed.
std::string Output(const std::string& command) {
  std::string out;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) {
    ADD_FAILURE() << "cannot run " << command;
    return out;
  }
  char buffer[1 << 16];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
  EXPECT_EQ(pclose(pipe), 0) << command;
  return out;
}

std::string Quoted(const std::filesystem::path& p) { return "'" + p.string() + "'"; }

// ffprobe's key=value lines, keys prefixed by the section they are in ("video.width").
std::map<std::string, std::string> Probe(const std::filesystem::path& file) {
  std::map<std::string, std::string> facts;
  std::istringstream lines(Output(
      "ffprobe -v error -show_entries stream=codec_type,codec_name,width,height,pix_fmt,"
      "sample_rate,channels:format=duration -of default=nw=1 " +
      Quoted(file)));
  std::string section = "format", line;
  while (std::getline(lines, line)) {
    const auto eq = line.find('=');
    if (eq == std::string::npos) continue;
    const std::string key = line.substr(0, eq), value = line.substr(eq + 1);
    if (key == "codec_type") section = value;
    if (key == "duration") section = "format";
    facts[section + "." + key] = value;
  }
  return facts;
}

struct Shown {
  std::int64_t Ms;
  const platform::sim::Presented* Frame;  // nullptr: nothing yet (black)
};

// What the video should show: each change of the picture from its millisecond on (the last of
// those in one millisecond), black before the first.
std::vector<Shown> Changes(const std::vector<platform::sim::Presented>& frames) {
  std::vector<Shown> shown;
  for (const auto& f : frames) {
    const std::int64_t ms = f.At / 1'000'000;
    if (!shown.empty() && shown.back().Frame && shown.back().Frame->Pixels == f.Pixels &&
        shown.back().Frame->Colours == f.Colours) {
      continue;
    }
    if (shown.empty() && ms > 0) shown.push_back({0, nullptr});
    if (!shown.empty() && shown.back().Ms == ms) shown.pop_back();
    // Unchanged from the one before after all.
    if (!shown.empty() && shown.back().Frame && shown.back().Frame->Pixels == f.Pixels &&
        shown.back().Frame->Colours == f.Colours) {
      continue;
    }
    shown.push_back({ms, &f});
  }
  return shown;
}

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
    end_ = std::max(frames.back().At, tones.back().At) + Millis(700);

    std::string error;
    auto video = VideoFile::Create(file_, 0, error, platform::video::WhenBehind::Wait);
    ASSERT_TRUE(video) << error;
    // Tones from their own thread, each side at most 50 ms ahead of the other, as the tick
    // thread and the main flow are.
    constexpr Nanos Never = std::numeric_limits<Nanos>::max() / 2;
    std::atomic<Nanos> nextFrame{frames.front().At}, nextTone{tones.front().At};
    std::thread ticks([&] {
      for (std::size_t i = 0; i < tones.size(); ++i) {
        while (tones[i].At > nextFrame.load() + Millis(50)) std::this_thread::yield();
        video->Tone(tones[i].At, tones[i].Divisor);
        nextTone = i + 1 < tones.size() ? tones[i + 1].At : Never;
      }
    });
    for (std::size_t i = 0; i < frames.size(); ++i) {
      while (frames[i].At > nextTone.load() + Millis(50)) std::this_thread::yield();
      video->Frame(frames[i].At, frames[i].Pixels.data(), frames[i].Colours);
      nextFrame = i + 1 < frames.size() ? frames[i + 1].At : Never;
    }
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

TEST_F(VideoOfAGame, HasBothStreamsAndLastsTheGame) {
  const auto facts = Probe(file_);
  EXPECT_EQ(facts.at("video.codec_name"), "vp9");
  EXPECT_EQ(facts.at("video.width"), std::to_string(VideoWidth));
  EXPECT_EQ(facts.at("video.height"), std::to_string(VideoHeight));
  EXPECT_EQ(VideoWidth * 3, VideoHeight * 4);
  EXPECT_EQ(facts.at("video.pix_fmt"), "yuv444p");
  EXPECT_EQ(facts.at("audio.codec_name"), "opus");
  EXPECT_EQ(facts.at("audio.sample_rate"), "48000");
  EXPECT_EQ(facts.at("audio.channels"), "1");
  EXPECT_NEAR(std::stod(facts.at("format.duration")), static_cast<double>(end_) * 1e-9, 0.0011);
}

TEST_F(VideoOfAGame, ShowsEachChangeAtItsTime) {
  const auto shown = Changes(run_->sim.Frames());
  std::istringstream lines(Output("ffprobe -v error -select_streams v -show_entries frame=pts "
                                  "-of csv=p=0 " + Quoted(file_)));
  std::vector<std::int64_t> decoded, expected;
  for (std::string line; std::getline(lines, line);)
    if (!line.empty()) decoded.push_back(std::stoll(line));
  for (const Shown& s : shown) expected.push_back(s.Ms);
  // The shuffle's flashes change with the tick, the ring twice a second: hundreds of changes.
  EXPECT_GT(expected.size(), 200u);
  EXPECT_EQ(decoded, expected);
}

TEST_F(VideoOfAGame, PicturesKeepEveryPaletteColour) {
  const auto shown = Changes(run_->sim.Frames());
  // Pictures spread over the game: the dialogue, the shuffle's flashes, the ring, the last one.
  std::vector<std::size_t> picks;
  for (int k = 1; k <= 8; ++k) picks.push_back(shown.size() * k / 9);
  picks.push_back(shown.size() - 1);
  std::string select;
  for (std::size_t i : picks) select += (select.empty() ? "" : "+") + ("eq(n\\," + std::to_string(i) + ")");
  const std::string rgb =
      Output("ffmpeg -v error -i " + Quoted(file_) + " -map 0:v -vf \"select='" + select +
             "'\" -fps_mode passthrough -f rawvideo -pix_fmt rgb24 -");
  const std::size_t frameBytes = std::size_t{VideoWidth} * VideoHeight * 3;
  ASSERT_EQ(rgb.size(), frameBytes * picks.size());
  for (std::size_t k = 0; k < picks.size(); ++k) {
    const Shown& s = shown[picks[k]];
    ASSERT_TRUE(s.Frame);
    const Palette& palette = s.Frame->Colours;
    const auto* pixels = reinterpret_cast<const std::uint8_t*>(rgb.data() + k * frameBytes);
    int wrong = 0, worst = 0;
    for (int y = 0; y < VideoHeight; ++y) {
      // Nearest: the page row under the centre of video row y; page columns doubled.
      const int row = (2 * y + 1) * ScreenHeight / (2 * VideoHeight);
      for (int x = 0; x < VideoWidth; ++x) {
        const auto want = palette[s.Frame->Pixels[row * ScreenWidth + x / 2] & 15];
        const std::uint8_t* got = pixels + (std::size_t{VideoWidth} * y + x) * 3;
        int bestDistance = std::numeric_limits<int>::max();
        platform::Rgb nearest{};
        for (const auto& c : palette) {
          const int d = std::abs(got[0] - c.R) + std::abs(got[1] - c.G) + std::abs(got[2] - c.B);
          if (d < bestDistance) bestDistance = d, nearest = c;
        }
        if (!(nearest == want)) ++wrong;
        worst = std::max({worst, std::abs(got[0] - want.R), std::abs(got[1] - want.G),
                          std::abs(got[2] - want.B)});
      }
    }
    EXPECT_EQ(wrong, 0) << "picture " << picks[k] << " at " << s.Ms << " ms";
    // Only the rounding of the colour conversion: the encoder is lossless.
    EXPECT_LE(worst, 3) << "picture " << picks[k] << " at " << s.Ms << " ms";
  }
}

// Opus is lossy, so the sound is compared with the synthesizer's where that is exact enough: in
// step to a millisecond, the same waveform (pitch and notes: correlation), and sounding and
// silent in the same 5 ms windows (the tune's 10 ms gaps among them).
TEST_F(VideoOfAGame, SoundIsTheSynthesizersInStep) {
  platform::ToneTrack track(0);
  for (const auto& t : run_->sim.SpeakerCalls()) track.Add(t.At, t.Divisor);
  std::vector<float> want;
  track.RenderUntil(end_, want);
  const std::string raw = Output("ffmpeg -v error -i " + Quoted(file_) +
                                 " -map 0:a -f f32le -ac 1 -ar 48000 -");
  std::vector<float> got(raw.size() / sizeof(float));
  std::memcpy(got.data(), raw.data(), got.size() * sizeof(float));
  EXPECT_NEAR(static_cast<double>(got.size()), static_cast<double>(want.size()), 48);
  const std::size_t n = std::min(got.size(), want.size());
  ASSERT_GT(n, 48000u * 30);

  auto correlation = [&](int lag) {
    double gw = 0, gg = 0, ww = 0;
    for (std::size_t i = 480; i + 480 < n; ++i) {
      const double g = got[i + lag], w = want[i];
      gw += g * w, gg += g * g, ww += w * w;
    }
    return gw / std::sqrt(gg * ww);
  };
  int bestLag = 0;
  double best = -1;
  for (int lag = -480; lag <= 480; lag += 1) {
    const double c = correlation(lag);
    if (c > best) best = c, bestLag = lag;
  }
  EXPECT_LE(std::abs(bestLag), 48) << "samples";
  EXPECT_GT(correlation(0), 0.9);

  constexpr std::size_t Window = 240;
  int loud = 0, quiet = 0, wrong = 0;
  for (std::size_t at = 0; at + Window <= n; at += Window) {
    double g = 0, w = 0;
    for (std::size_t i = at; i < at + Window; ++i) g += got[i] * got[i], w += want[i] * want[i];
    g = std::sqrt(g / Window), w = std::sqrt(w / Window);
    if (w > 0.05) {
      ++loud;
      if (g < 0.5 * w) ++wrong;
    } else if (w < 0.001) {
      ++quiet;
      if (g > 0.01) ++wrong;
    }
  }
  EXPECT_GT(loud, 1000);
  EXPECT_GT(quiet, 100);
  EXPECT_EQ(wrong, 0);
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
  auto video = VideoFile::Create(dir.Path() / "burst.webm", 0, error);
  ASSERT_TRUE(video) << error;
  constexpr int Pictures = 400;
  std::vector<std::uint8_t> page(std::size_t{ScreenWidth} * ScreenHeight, 0);
  Palette palette{};
  palette[1] = {255, 255, 255};
  for (int i = 0; i < Pictures; ++i) {
    page[static_cast<std::size_t>(i) * 331 % page.size()] = 1;
    video->Frame(Millis(i), page.data(), palette);
  }
  ASSERT_TRUE(video->Finish(Millis(Pictures), error)) << error;
  const std::string frames = Output("ffprobe -v error -select_streams v -count_frames "
                                    "-show_entries stream=nb_read_frames -of csv=p=0 " +
                                    Quoted(dir.Path() / "burst.webm"));
  EXPECT_EQ(std::stoi(frames) + video->DroppedFrames(), Pictures);
  const std::string last = Output("ffmpeg -v error -sseof -0.2 -i " + Quoted(dir.Path() / "burst.webm") +
                                  " -map 0:v -fps_mode passthrough -f rawvideo -pix_fmt gray -");
  ASSERT_GE(last.size(), std::size_t{VideoWidth} * VideoHeight);
  const std::string_view lastPicture(last.data() + last.size() - std::size_t{VideoWidth} * VideoHeight,
                                     std::size_t{VideoWidth} * VideoHeight);
  const auto lit = std::count_if(lastPicture.begin(), lastPicture.end(),
                                 [](char c) { return static_cast<std::uint8_t>(c) > 128; });
  // Each lit page pixel is two columns by two or three rows.
  EXPECT_GE(lit, Pictures * 4);
  EXPECT_LE(lit, Pictures * 6);
}

}  // namespace
