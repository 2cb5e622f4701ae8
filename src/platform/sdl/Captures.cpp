// The sound's and the video's files: named as the screenshots are, filled off the game's threads.
#include "platform/sdl/Captures.h"

#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <string>
#include <utility>

#include "platform/Diagnostics.h"
#include "platform/ToneTrack.h"
#include "platform/UserFolders.h"

namespace platform::sdl {

namespace {

// How far the sound's rendering keeps behind the clock: the tick thread stamps a change with
// the time it was meant for, which a loaded machine reaches late.
constexpr Nanos RenderMargin = Millis(500);
constexpr auto RenderPeriod = std::chrono::milliseconds(250);
constexpr std::size_t WavHeader = 44;

bool WriteAll(int fd, const std::uint8_t* data, std::size_t size, off_t at, std::string& error) {
  std::size_t done = 0;
  while (done < size) {
    const ssize_t n = pwrite(fd, data + done, size - done, at + static_cast<off_t>(done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      error = std::strerror(n < 0 ? errno : EIO);
      return false;
    }
    done += static_cast<std::size_t>(n);
  }
  return true;
}

void PutU32(std::vector<std::uint8_t>& bytes, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

}  // namespace

SoundFile::SoundFile(int fd, std::filesystem::path path, Nanos start, std::uint16_t divisor,
                     const Clock& clock)
    : fd_(fd), path_(std::move(path)), start_(start), clock_(clock) {
  thread_ = std::thread([this, divisor] { Run(divisor); });
}

SoundFile::~SoundFile() {
  Stop(clock_.Now());
  thread_.join();
}

void SoundFile::Tone(Nanos at, std::uint16_t divisor) {
  std::lock_guard lock(lock_);
  if (!end_) changes_.push_back({at, divisor});
}

void SoundFile::Stop(Nanos end) {
  {
    std::lock_guard lock(lock_);
    if (end_) return;
    end_ = std::max(end, start_);
  }
  wake_.notify_one();
}

void SoundFile::Run(std::uint16_t divisor) {
  ToneTrack track(start_);
  track.Add(start_, divisor);
  std::string error;
  std::uint64_t samples = 0;
  std::vector<float> piece;
  std::vector<Change> taken;
  for (;;) {
    std::optional<Nanos> end;
    {
      std::unique_lock lock(lock_);
      wake_.wait_for(lock, RenderPeriod, [&] { return end_.has_value(); });
      taken.swap(changes_);
      end = end_;
    }
    for (const Change& c : taken) {
      // A change stamped at the end or later would sound only in the last samples' ringing.
      if (!end || c.At < *end) track.Add(c.At, c.Divisor);
    }
    taken.clear();
    piece.clear();
    track.RenderUntil(end ? *end : clock_.Now() - RenderMargin, piece);
    if (!piece.empty() && error.empty()) {
      const std::vector<std::uint8_t> bytes = EncodeWav(piece, CaptureSampleRate);
      WriteAll(fd_, bytes.data() + WavHeader, bytes.size() - WavHeader,
               static_cast<off_t>(WavHeader + samples * 2), error);
      samples += piece.size();
    }
    if (end) break;
  }
  if (error.empty()) {
    // EncodeWav's own header, for the whole length.
    std::vector<std::uint8_t> header = EncodeWav({}, CaptureSampleRate);
    const auto dataBytes = static_cast<std::uint32_t>(samples * 2);
    PutU32(header, 4, 36 + dataBytes);
    PutU32(header, 40, dataBytes);
    WriteAll(fd_, header.data(), header.size(), 0, error);
  }
  if (close(fd_) != 0 && error.empty()) error = std::strerror(errno);
  if (error.empty()) {
    Report("saved the sound as " + ShownPath(path_).string());
  } else {
    unlink(path_.c_str());
    Report("cannot save the sound (" + ShownPath(path_).string() + ": " + error + ")");
  }
}

VideoRun::VideoRun(std::filesystem::path path, Nanos start)
    : path_(std::move(path)), start_(start) {
  thread_ = std::thread([this] { Run(); });
}

VideoRun::~VideoRun() {
  Stop(start_);
  thread_.join();
}

void VideoRun::Frame(Nanos at, const std::uint8_t* pixels, const Palette& palette) {
  video::VideoFile* file = nullptr;
  {
    std::lock_guard lock(lock_);
    if (end_ || failed_) return;
    if (!file_) {
      pictures_.push_back({at, {pixels, pixels + ScreenWidth * ScreenHeight}, palette});
      return;
    }
    file = file_.get();
  }
  // Made once and kept to the end, which the main flow itself sets: the copy runs unlocked.
  file->Frame(at, pixels, palette);
}

void VideoRun::Tone(Nanos at, std::uint16_t divisor) {
  std::lock_guard lock(lock_);
  if (end_ || failed_) return;
  if (file_) {
    file_->Tone(at, divisor);
  } else {
    changes_.push_back({at, divisor});
  }
}

void VideoRun::Stop(Nanos end) {
  {
    std::lock_guard lock(lock_);
    if (end_) return;
    end_ = std::max(end, start_);
  }
  wake_.notify_one();
}

bool VideoRun::Failed() {
  std::lock_guard lock(lock_);
  return failed_;
}

void VideoRun::Run() {
  std::string error;
  std::unique_ptr<video::VideoFile> file =
      video::VideoFile::Create(path_, start_, error, video::WhenBehind::Drop);
  std::unique_lock lock(lock_);
  if (!file) {
    failed_ = true;
    lock.unlock();
    unlink(path_.c_str());
    Report("cannot record the video (" + ShownPath(path_).string() + ": " + error + ")");
    return;
  }
  for (const Picture& p : pictures_) file->Frame(p.At, p.Pixels.data(), p.Colours);
  for (const Change& c : changes_) file->Tone(c.At, c.Divisor);
  pictures_.clear();
  changes_.clear();
  file_ = std::move(file);
  wake_.wait(lock, [this] { return end_.has_value(); });
  const Nanos end = *end_;
  lock.unlock();
  // Nothing reaches the file once its end is set: it is this thread's alone now.
  if (file_->Finish(end, error)) {
    std::string line = "saved the video as " + ShownPath(path_).string();
    if (const int dropped = file_->DroppedFrames(); dropped > 0) {
      line += " (" + std::to_string(dropped) + " pictures left out: the encoder fell behind)";
    }
    Report(line);
  } else {
    Report("cannot save the video (" + ShownPath(path_).string() + ": " + error + ")");
  }
}

Captures::~Captures() { Finish(clock_.Now()); }

void Captures::ToggleSound(Nanos now) {
  if (sound_) {
    StopSound(now);
    return;
  }
  int claimedFd = -1;
  const Screenshots::Claimed claimed =
      files_.Claim(".wav", [&](int fd, const std::filesystem::path&, std::string&) {
        claimedFd = fd;
        return true;
      });
  if (!claimed.Path) {
    Report("cannot record the sound (" + claimed.Reasons + ")");
    return;
  }
  std::lock_guard lock(lock_);
  sound_ = std::make_unique<SoundFile>(claimedFd, *claimed.Path, now, divisor_, clock_);
  trace_.Add("sound-start", now, 0);
  Report("recording the sound to " + ShownPath(*claimed.Path).string());
}

void Captures::ToggleVideo(Nanos now, const std::uint8_t* pixels, const Palette& palette) {
  // A video whose file could not be made is over: the key starts the next.
  if (video_ && !video_->Failed()) {
    StopVideo(now);
    return;
  }
  StopVideo(now);
  // The name is ours once claimed; the encoder writes the file under it.
  const Screenshots::Claimed claimed =
      files_.Claim(".webm", [](int fd, const std::filesystem::path&, std::string& error) {
        if (close(fd) == 0) return true;
        error = std::strerror(errno);
        return false;
      });
  if (!claimed.Path) {
    Report("cannot record the video (" + claimed.Reasons + ")");
    return;
  }
  auto run = std::make_unique<VideoRun>(*claimed.Path, now);
  if (pixels != nullptr) run->Frame(now, pixels, palette);
  std::lock_guard lock(lock_);
  run->Tone(now, divisor_);
  video_ = std::move(run);
  trace_.Add("video-start", now, 0);
  Report("recording the video to " + ShownPath(*claimed.Path).string());
}

void Captures::Presented(Nanos at, const std::uint8_t* pixels, const Palette& palette) {
  // Only the main flow sets video_: no lock to read it here.
  if (video_) video_->Frame(at, pixels, palette);
}

void Captures::Tone(Nanos at, std::uint16_t divisor) {
  std::lock_guard lock(lock_);
  divisor_ = divisor;
  if (sound_) sound_->Tone(at, divisor);
  if (video_) video_->Tone(at, divisor);
}

void Captures::StopSound(Nanos end) {
  std::unique_ptr<SoundFile> sound;
  {
    std::lock_guard lock(lock_);
    sound = std::move(sound_);
    // In order with the speaker's lines: every change traced before it reached the file.
    if (sound) trace_.Add("sound-end", end, 0);
  }
  if (!sound) return;
  sound->Stop(end);
  endedSounds_.push_back(std::move(sound));
}

void Captures::StopVideo(Nanos end) {
  std::unique_ptr<VideoRun> run;
  {
    std::lock_guard lock(lock_);
    run = std::move(video_);
  }
  if (!run) return;
  trace_.Add("video-end", end, 0);
  run->Stop(end);
  endedVideos_.push_back(std::move(run));
}

void Captures::Finish(Nanos end) {
  StopSound(end);
  StopVideo(end);
  // Each waits for its file.
  endedSounds_.clear();
  endedVideos_.clear();
}

}  // namespace platform::sdl
