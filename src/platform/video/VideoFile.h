// A video of the picture as the window shows it, with the speaker's sound: WebM, VP9 + Opus,
// encoded on a thread of its own so that the callers only queue.
#pragma once
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "platform/Screen.h"
#include "platform/Time.h"

namespace platform::video {

// The video's picture: the page's 640 x 350 shown 4:3, every page column as two video columns
// and every row as two or three whole rows (nearest), so each video pixel is one page pixel's
// palette colour.
constexpr int VideoWidth = 1280;
constexpr int VideoHeight = 960;

// The page row that video row `y` shows.
constexpr int PageRow(int y) { return (2 * y + 1) * ScreenHeight / (2 * VideoHeight); }

// Pictures waiting for the encoder at most (about 20 MB): five seconds of the shuffle's flashes.
constexpr int QueuedFrames = 90;

// What Frame does when QueuedFrames are waiting already.
enum class WhenBehind {
  // The new picture takes the place of the newest waiting one, which is then never shown: the
  // live game never waits for the encoder.
  Drop,
  // Frame waits for room: a rendering faster than real time keeps every picture.
  Wait,
};

// The picture encoder's threads unless told otherwise: few, so that a live game's processors
// stay free for it.
constexpr int LiveEncoderThreads = 2;

class VideoFile {
 public:
  // A video at `path` (WebM: VP9 + Opus) whose time 0 is `start` on the caller's clock;
  // nullptr and the reason in `error` when it cannot be created. Encoding runs on its own thread
  // and, for the picture, `encoderThreads` of the encoder's.
  static std::unique_ptr<VideoFile> Create(const std::filesystem::path& path, Nanos start,
                                           std::string& error, WhenBehind behind = WhenBehind::Drop,
                                           int encoderThreads = LiveEncoderThreads);
  ~VideoFile();  // finishes at the last time seen if Finish was not called
  VideoFile(const VideoFile&) = delete;
  VideoFile& operator=(const VideoFile&) = delete;

  // Main flow: the picture shown from `at` on: a 640 x 350 page of colour numbers (copied) and
  // its palette; the video shows it as the window does (4:3, sharp).
  void Frame(Nanos at, const std::uint8_t* pixels, const Palette& palette);
  // Any thread: the speaker from `at` on (0 silent). Frame and Tone calls come roughly in time
  // order (tick thread vs main flow: within ~100 ms).
  void Tone(Nanos at, std::uint16_t divisor);
  // Ends the video at `end`: drains the encoder, closes the file; false with the reason.
  bool Finish(Nanos end, std::string& error);

  // Pictures that were replaced in the queue because the encoder was behind (WhenBehind::Drop).
  int DroppedFrames() const;

  struct Shared;

 private:
  explicit VideoFile(std::unique_ptr<Shared> shared);
  std::unique_ptr<Shared> shared_;
};

}  // namespace platform::video
