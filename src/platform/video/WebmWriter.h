// The FFmpeg side of a video file: a page onto the VP9 picture, samples onto Opus, both into
// WebM. One thread at a time.
#pragma once
#include <cstdint>
#include <deque>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/Screen.h"

struct AVCodecContext;
struct AVFormatContext;
struct AVFrame;
struct AVPacket;
struct AVStream;

namespace platform::video {

class WebmWriter {
 public:
  // The file written and its header, the picture encoded by `threads` threads; nullptr and the
  // reason in `error` when it cannot be.
  static std::unique_ptr<WebmWriter> Open(const std::filesystem::path& path, int threads,
                                          std::string& error);
  ~WebmWriter();
  WebmWriter(const WebmWriter&) = delete;
  WebmWriter& operator=(const WebmWriter&) = delete;

  // The picture shown from `ms` for `durationMs` (pictures in time order).
  bool Picture(std::int64_t ms, std::int64_t durationMs, const std::uint8_t* page,
               const Palette& palette);
  // Sound samples at 48 kHz, following those before.
  bool Sound(const std::vector<float>& samples);
  // Encodes what is still held, ends both streams and closes the file.
  bool Close();
  const std::string& Error() const { return error_; }

 private:
  WebmWriter() = default;
  bool Fail(const std::string& what, int code);
  bool Drain(AVCodecContext* codec, AVStream* stream);
  bool EncodeSound(const float* samples, int count);

  std::filesystem::path path_;
  AVFormatContext* format_ = nullptr;
  AVCodecContext* video_ = nullptr;
  AVCodecContext* audio_ = nullptr;
  AVStream* videoStream_ = nullptr;
  AVStream* audioStream_ = nullptr;
  AVFrame* picture_ = nullptr;
  AVFrame* sound_ = nullptr;
  AVPacket* packet_ = nullptr;
  bool headerWritten_ = false;
  bool closed_ = false;
  std::int64_t lastKey_ = -1;
  // Each picture's (time, duration), for its packet: the encoder does not carry durations.
  std::deque<std::pair<std::int64_t, std::int64_t>> durations_;
  std::vector<float> held_;  // samples short of a whole Opus frame
  std::int64_t soundPts_ = 0;
  std::int64_t soundShift_ = 0;  // added to the sound's packet times (see Open)
  std::string error_;
};

}  // namespace platform::video
