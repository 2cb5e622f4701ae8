#include "render_check.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <sstream>

#include "platform/ToneTrack.h"
#include "platform/video/VideoFile.h"

namespace test::video {

using platform::Nanos;
using platform::ScreenWidth;
using platform::video::VideoHeight;
using platform::video::VideoWidth;

namespace {

constexpr std::size_t FrameBytes = std::size_t{VideoWidth} * VideoHeight * 3;
constexpr int Rate = platform::CaptureSampleRate;

bool SamePicture(const platform::sim::Presented& a, const platform::sim::Presented& b) {
  return a.Pixels == b.Pixels && a.Colours == b.Colours;
}

// "00:00:43.700000000" in seconds.
double Seconds(const std::string& clock) {
  int h = 0, m = 0;
  double s = 0;
  if (std::sscanf(clock.c_str(), "%d:%d:%lf", &h, &m, &s) != 3) ADD_FAILURE() << clock;
  return h * 3600.0 + m * 60.0 + s;
}

double Rms(const std::vector<float>& v, std::size_t from, std::size_t to) {
  double sum = 0;
  for (std::size_t i = from; i < to; ++i) sum += double{v[i]} * v[i];
  return to > from ? std::sqrt(sum / static_cast<double>(to - from)) : 0;
}

}  // namespace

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

std::map<std::string, std::string> Probe(const std::filesystem::path& file) {
  std::istringstream lines(
      Output("ffprobe -v error -show_entries stream=codec_type,codec_name,width,height,pix_fmt,"
             "sample_rate,channels:stream_tags=DURATION:format=duration " +
             Quoted(file)));
  std::map<std::string, std::string> facts, section;
  std::string line;
  while (std::getline(lines, line)) {
    if (line == "[STREAM]" || line == "[FORMAT]") {
      section.clear();
    } else if (line == "[/STREAM]" || line == "[/FORMAT]") {
      const std::string kind = line == "[/FORMAT]" ? "format" : section["codec_type"];
      for (const auto& [key, value] : section) facts[kind + "." + key] = value;
    } else if (const auto eq = line.find('='); eq != std::string::npos) {
      section[line.substr(0, eq)] = line.substr(eq + 1);
    }
  }
  return facts;
}

std::vector<Shown> Changes(const std::vector<platform::sim::Presented>& frames) {
  std::vector<Shown> shown;
  for (const auto& f : frames) {
    const std::int64_t ms = f.At / 1'000'000;
    if (!shown.empty() && shown.back().Frame && SamePicture(*shown.back().Frame, f)) continue;
    if (shown.empty() && ms > 0) shown.push_back({0, nullptr});
    if (!shown.empty() && shown.back().Ms == ms) shown.pop_back();
    // Unchanged from the one before after all.
    if (!shown.empty() && shown.back().Frame && SamePicture(*shown.back().Frame, f)) continue;
    shown.push_back({ms, &f});
  }
  return shown;
}

void ExpectStreams(const std::filesystem::path& file, Nanos end) {
  const auto facts = Probe(file);
  auto fact = [&](const std::string& key) {
    const auto found = facts.find(key);
    EXPECT_NE(found, facts.end()) << key;
    return found == facts.end() ? std::string() : found->second;
  };
  EXPECT_EQ(fact("video.codec_name"), "vp9");
  EXPECT_EQ(fact("video.width"), std::to_string(VideoWidth));
  EXPECT_EQ(fact("video.height"), std::to_string(VideoHeight));
  EXPECT_EQ(VideoWidth * 3, VideoHeight * 4);
  EXPECT_EQ(fact("video.pix_fmt"), "yuv444p");
  EXPECT_EQ(fact("audio.codec_name"), "opus");
  EXPECT_EQ(fact("audio.sample_rate"), "48000");
  EXPECT_EQ(fact("audio.channels"), "1");
  const double seconds = static_cast<double>(end) * 1e-9;
  // WebM's times are whole milliseconds.
  EXPECT_NEAR(Seconds(fact("video.TAG:DURATION")), seconds, 0.001);
  // The file's duration also counts the 6.5 ms that Opus's decoder drops at the start.
  const double duration = std::stod(fact("format.duration"));
  EXPECT_GE(duration, seconds - 0.001);
  EXPECT_LE(duration, seconds + 0.008);
}

void ExpectChangesAtTheirTimes(const std::filesystem::path& file,
                               const std::vector<platform::sim::Presented>& frames) {
  const auto shown = Changes(frames);
  std::istringstream lines(
      Output("ffprobe -v error -select_streams v -show_entries frame=pts "
             "-of csv=p=0 " +
             Quoted(file)));
  std::vector<std::int64_t> decoded, expected;
  for (std::string line; std::getline(lines, line);)
    if (!line.empty()) decoded.push_back(std::stoll(line));
  for (const Shown& s : shown) expected.push_back(s.Ms);
  EXPECT_EQ(decoded, expected);
  // Among them the shuffle's flashes, a tick (54.9 ms) apart, and the ring's turns, half a
  // second apart.
  int tick = 0, half = 0;
  for (std::size_t i = 1; i < expected.size(); ++i) {
    const std::int64_t apart = expected[i] - expected[i - 1];
    tick += apart == 54 || apart == 55;
    half += apart >= 500 && apart <= 505;
  }
  EXPECT_GT(tick, 100);
  EXPECT_GT(half, 60);
}

void ExpectPictures(const std::filesystem::path& file,
                    const std::vector<platform::sim::Presented>& frames) {
  const auto shown = Changes(frames);
  const std::string command = "ffmpeg -v error -i " + Quoted(file) +
                              " -map 0:v -fps_mode passthrough -f rawvideo -pix_fmt rgb24 -";
  FILE* pipe = popen(command.c_str(), "r");
  ASSERT_TRUE(pipe) << command;
  std::vector<std::uint8_t> got(FrameBytes);
  std::size_t count = 0;
  int wrongPictures = 0;
  while (std::fread(got.data(), 1, FrameBytes, pipe) == FrameBytes) {
    const std::size_t k = count++;
    if (k >= shown.size()) continue;
    const platform::sim::Presented* want = shown[k].Frame;
    // The encoder is lossless (VP9, 4:4:4): a colour is off only by the 8-bit rounding of the
    // BT.601 conversion, to YUV in the writer and back to RGB in FFmpeg's scaler (1 here; 2
    // allows another scaler's rounding). Any loss of the codec's own shows at the edges.
    int worst = 0, x0 = 0, y0 = 0;
    std::vector<std::uint8_t> line(std::size_t{VideoWidth} * 3);
    int lineRow = -1;
    for (int y = 0; y < VideoHeight; ++y) {
      // Nearest: the page row under the centre of video row y; page columns doubled.
      const int row = (2 * y + 1) * platform::ScreenHeight / (2 * VideoHeight);
      if (row != lineRow) {
        for (int x = 0; x < VideoWidth; ++x) {
          const platform::Rgb c =
              want ? want->Colours[want->Pixels[row * ScreenWidth + x / 2] & 15] : platform::Rgb{};
          line[3 * x] = c.R, line[3 * x + 1] = c.G, line[3 * x + 2] = c.B;
        }
        lineRow = row;
      }
      const std::uint8_t* p = got.data() + std::size_t{VideoWidth} * 3 * y;
      if (std::memcmp(p, line.data(), line.size()) == 0) continue;
      int off = 0;
      for (std::size_t i = 0; i < line.size(); ++i) off = std::max(off, std::abs(p[i] - line[i]));
      if (off > worst) {
        worst = off, y0 = y;
        for (std::size_t i = 0; i < line.size(); ++i)
          if (std::abs(p[i] - line[i]) == off) x0 = static_cast<int>(i / 3);
      }
    }
    if (worst > 2 && wrongPictures++ < 5) {
      ADD_FAILURE() << "picture " << k << " at " << shown[k].Ms << " ms is " << worst << " off at ("
                    << x0 << ", " << y0 << ")";
    }
  }
  EXPECT_EQ(pclose(pipe), 0) << command;
  EXPECT_EQ(count, shown.size());
  EXPECT_EQ(wrongPictures, 0);
}

void ExpectSound(const std::filesystem::path& file,
                 const std::vector<platform::sim::SpeakerEvent>& tones, Nanos end) {
  platform::ToneTrack track(0);
  for (const auto& t : tones) track.Add(t.At, t.Divisor);
  std::vector<float> want;
  track.RenderUntil(end, want);
  const std::string raw =
      Output("ffmpeg -v error -i " + Quoted(file) + " -map 0:a -f f32le -ac 1 -ar 48000 -");
  std::vector<float> got(raw.size() / sizeof(float));
  std::memcpy(got.data(), raw.data(), got.size() * sizeof(float));
  EXPECT_NEAR(static_cast<double>(got.size()), static_cast<double>(want.size()), Rate / 1000);
  const std::size_t n = std::min(got.size(), want.size());
  ASSERT_GT(n, std::size_t{Rate} * 30);

  // In step: WebM places the sound to the millisecond. The best match of the first ten seconds
  // (the shuffle's beeps, the tune's start) within 10 ms either way.
  const std::size_t span = std::min<std::size_t>(n - 960, std::size_t{Rate} * 10);
  int bestLag = 0;
  double best = -1;
  for (int lag = -480; lag <= 480; ++lag) {
    double gw = 0, gg = 0, ww = 0;
    for (std::size_t i = 480; i < span; ++i) {
      const double g = got[i + lag], w = want[i];
      gw += g * w, gg += g * g, ww += w * w;
    }
    if (const double c = gw / std::sqrt(gg * ww); c > best) best = c, bestLag = lag;
  }
  EXPECT_LE(std::abs(bestLag), Rate / 1000) << "samples";

  // The same sound but for Opus's loss. At 96 kb/s it keeps these square waves about 40 dB
  // above the difference; a note missing or a gap 1 ms out of place would bring that below 25.
  double signal = 0, noise = 0;
  for (std::size_t i = 0; i < n; ++i) {
    signal += double{want[i]} * want[i];
    noise += (double{got[i]} - want[i]) * (double{got[i]} - want[i]);
  }
  ASSERT_GT(signal, 0);
  EXPECT_GT(10 * std::log10(signal / noise), 30.0) << "dB";
  // Nowhere lost for a moment: in each 5 ms the difference stays below a seventh of the
  // sound's level (Opus: below a tenth).
  const double level = std::sqrt(signal / static_cast<double>(n));
  constexpr std::size_t Window = Rate / 200;
  int wrong = 0;
  for (std::size_t at = 0; at + Window <= n; at += Window) {
    double e = 0;
    for (std::size_t i = at; i < at + Window; ++i)
      e += (double{got[i]} - want[i]) * (double{got[i]} - want[i]);
    if (std::sqrt(e / Window) > 0.15 * level && wrong++ < 5)
      ADD_FAILURE() << "the sound at " << at * 1000 / Rate << " ms differs";
  }
  EXPECT_EQ(wrong, 0);
  // The tune's 10 ms gaps between its notes are silent in the video, but for the filter's tail.
  int gaps = 0, sounding = 0;
  for (std::size_t i = 0; i + 1 < tones.size(); ++i) {
    if (tones[i].Divisor != 0 || tones[i + 1].At - tones[i].At < platform::Millis(9)) continue;
    auto sample = [](Nanos at) { return static_cast<std::size_t>(at * Rate / 1'000'000'000); };
    const std::size_t from = sample(tones[i].At) + Rate / 1000;
    const std::size_t to = sample(tones[i + 1].At) - Rate / 1000;
    if (to > n) break;
    ++gaps;
    if (Rms(got, from, to) >= 0.1 * level && sounding++ < 5)
      ADD_FAILURE() << "the gap at " << tones[i].At / 1'000'000 << " ms sounds";
  }
  EXPECT_GT(gaps, 50);
  EXPECT_EQ(sounding, 0);
}

}  // namespace test::video
