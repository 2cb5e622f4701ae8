// Ctrl+F6's sound and Ctrl+F7's video of the run: files claimed beside the screenshots, the
// speaker's sound rendered from the tone changes the game made (never recorded from the device),
// the video's pictures those the window presented. Rendering, encoding and writing run on
// threads of their own; the main flow and the tick thread only hand over.
#pragma once
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "platform/Backend.h"
#include "platform/Time.h"
#include "platform/sdl/Clock.h"
#include "platform/sdl/Screenshot.h"
#include "platform/sdl/Trace.h"
#include "platform/video/VideoFile.h"

namespace platform::sdl {

// A WAV of the speaker from `start` on, written into `fd` a piece at a time by a thread of its
// own, some way behind the clock so that every change of a piece has arrived before it is
// rendered; its sizes are filled in at the end.
class SoundFile {
 public:
  SoundFile(int fd, std::filesystem::path path, Nanos start, std::uint16_t divisor,
            const Clock& clock);
  ~SoundFile();  // waits for the file to be finished (Stop first)
  SoundFile(const SoundFile&) = delete;
  SoundFile& operator=(const SoundFile&) = delete;

  // Any thread: the speaker from `at` on; only queued.
  void Tone(Nanos at, std::uint16_t divisor);
  // Main flow: the sound ends at `end`; the thread renders the rest, closes the file and says
  // on standard error where it went (or, the file removed, why it could not be written).
  void Stop(Nanos end);

 private:
  struct Change {
    Nanos At;
    std::uint16_t Divisor;
  };
  void Run(std::uint16_t divisor);

  int fd_;
  std::filesystem::path path_;
  Nanos start_;
  const Clock& clock_;
  std::mutex lock_;
  std::condition_variable wake_;
  std::vector<Change> changes_;
  std::optional<Nanos> end_;
  std::thread thread_;
};

// One video from its key press to its file's end. Its thread makes the file (setting up the
// encoders takes some 30 ms, which the game is not to wait for), hands it what came meanwhile,
// and at the end finishes it and says where it went.
class VideoRun {
 public:
  VideoRun(std::filesystem::path path, Nanos start);
  ~VideoRun();  // waits for the file to be finished (Stop first)
  VideoRun(const VideoRun&) = delete;
  VideoRun& operator=(const VideoRun&) = delete;

  // Main flow: a picture presented at `at`.
  void Frame(Nanos at, const std::uint8_t* pixels, const Palette& palette);
  // Any thread: the speaker from `at` on.
  void Tone(Nanos at, std::uint16_t divisor);
  // Main flow, after the last Frame and Tone: the video ends at `end`.
  void Stop(Nanos end);
  // The file could not be made (said on standard error already).
  bool Failed();

 private:
  struct Picture {
    Nanos At;
    std::vector<std::uint8_t> Pixels;
    Palette Colours;
  };
  struct Change {
    Nanos At;
    std::uint16_t Divisor;
  };
  void Run();

  std::filesystem::path path_;
  Nanos start_;
  std::mutex lock_;
  std::condition_variable wake_;
  std::unique_ptr<video::VideoFile> file_;  // once made
  bool failed_ = false;
  std::vector<Picture> pictures_;  // until then
  std::vector<Change> changes_;
  std::optional<Nanos> end_;
  std::thread thread_;
};

class Captures {
 public:
  // Each start and end goes into the trace ("sound-start AT 0", "video-end AT 0"), in order with
  // the speaker's changes, so that the measurements can tell which of them a capture had.
  Captures(Screenshots& files, const Clock& clock, Trace& trace)
      : files_(files), clock_(clock), trace_(trace) {}
  ~Captures();  // Finish must have been called
  Captures(const Captures&) = delete;
  Captures& operator=(const Captures&) = delete;

  // Main flow: starts or stops the sound's file at `now`; the line for standard error.
  void ToggleSound(Nanos now);
  // Main flow: starts or stops the video at `now`, from the picture in view (none yet: nullptr).
  void ToggleVideo(Nanos now, const std::uint8_t* pixels, const Palette& palette);
  // Main flow: the window presented this picture at `at`.
  void Presented(Nanos at, const std::uint8_t* pixels, const Palette& palette);
  // Any thread: the speaker from `at` on.
  void Tone(Nanos at, std::uint16_t divisor);
  // Main flow, the run's end: both captures end at `end`, and every file is finished.
  void Finish(Nanos end);

 private:
  void StopSound(Nanos end);
  void StopVideo(Nanos end);

  Screenshots& files_;
  const Clock& clock_;
  Trace& trace_;
  std::mutex lock_;  // guards the two below and divisor_ against the tick thread
  std::unique_ptr<SoundFile> sound_;
  std::unique_ptr<VideoRun> video_;
  std::uint16_t divisor_ = 0;
  std::vector<std::unique_ptr<SoundFile>> endedSounds_;
  std::vector<std::unique_ptr<VideoRun>> endedVideos_;
};

}  // namespace platform::sdl
