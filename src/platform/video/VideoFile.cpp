// The callers' side of a video file (a bounded queue of pictures, the tone changes) and the
// encoder's thread, which turns them into timed pictures and the rendered sound.
#include "platform/video/VideoFile.h"

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "platform/ToneTrack.h"
#include "platform/video/WebmWriter.h"

namespace platform::video {

namespace {

constexpr std::size_t PageBytes = static_cast<std::size_t>(ScreenWidth) * ScreenHeight;
// Sound is rendered this far behind the latest time any caller gave: the tick thread and the
// main flow reach the encoder up to ~100 ms apart, and a change must be in before its time is
// rendered.
constexpr Nanos SoundLag = Millis(300);

struct Picture {
  Nanos At = 0;
  std::vector<std::uint8_t> Pixels;
  Palette Colours{};
};

struct ToneChange {
  Nanos At;
  std::uint16_t Divisor;
};

}  // namespace

struct VideoFile::Shared {
  Shared(Nanos start, WhenBehind behind)
      : Start(start), Behind(behind), Latest(start), Track(start) {}

  Nanos Start;
  WhenBehind Behind;
  std::unique_ptr<WebmWriter> Writer;
  std::thread Encoder;

  // Guarded by Lock.
  std::mutex Lock;
  std::condition_variable Wake;
  std::condition_variable Room;  // the encoder took the waiting pictures
  std::deque<Picture> Pictures;
  std::vector<ToneChange> Tones;
  std::vector<std::vector<std::uint8_t>> Spare;  // page buffers to reuse
  Nanos Latest;                                  // the latest time any caller gave
  std::optional<Nanos> End;
  int Dropped = 0;
  bool Finished = false;

  // The encoder thread's own.
  std::optional<Picture> Held;  // shown from its time on; written once the next one is known
  std::int64_t HeldMs = 0;
  ToneTrack Track;
  std::vector<float> Samples;

  std::int64_t Ms(Nanos at) const { return std::max<Nanos>(at - Start, 0) / 1'000'000; }
  void Run();
  void Show(Picture picture);
};

void VideoFile::Shared::Show(Picture picture) {
  const std::int64_t ms = std::max(Ms(picture.At), Held ? HeldMs : 0);
  if (Held) {
    if (Held->Colours == picture.Colours && Held->Pixels == picture.Pixels) return;  // no change
    if (ms > HeldMs) Writer->Picture(HeldMs, ms - HeldMs, Held->Pixels.data(), Held->Colours);
    std::lock_guard lock(Lock);
    Spare.push_back(std::move(Held->Pixels));
  } else if (ms > 0) {
    // Nothing was shown before the first picture.
    Picture black{Start, std::vector<std::uint8_t>(PageBytes, 0), Palette{}};
    Writer->Picture(0, ms, black.Pixels.data(), black.Colours);
  }
  Held = std::move(picture);
  HeldMs = ms;
}

void VideoFile::Shared::Run() {
  std::deque<Picture> pictures;
  std::vector<ToneChange> tones;
  for (;;) {
    Nanos until;
    std::optional<Nanos> end;
    {
      std::unique_lock lock(Lock);
      Wake.wait(lock, [&] { return !Pictures.empty() || !Tones.empty() || End; });
      pictures.swap(Pictures);
      tones.swap(Tones);
      end = End;
      until = end ? *end : Latest - SoundLag;
    }
    Room.notify_all();
    for (const ToneChange& t : tones) Track.Add(t.At, t.Divisor);
    tones.clear();
    for (Picture& p : pictures) Show(std::move(p));
    pictures.clear();
    if (until > Start) {
      Samples.clear();
      Track.RenderUntil(until, Samples);
      Writer->Sound(Samples);
    }
    if (end) break;
  }
  const std::int64_t endMs = std::max(Ms(*End), Held ? HeldMs + 1 : 1);
  if (Held) {
    Writer->Picture(HeldMs, endMs - HeldMs, Held->Pixels.data(), Held->Colours);
  } else {
    const std::vector<std::uint8_t> black(PageBytes, 0);
    Writer->Picture(0, endMs, black.data(), Palette{});
  }
  Writer->Close();
}

std::unique_ptr<VideoFile> VideoFile::Create(const std::filesystem::path& path, Nanos start,
                                             std::string& error, WhenBehind behind,
                                             int encoderThreads) {
  auto shared = std::make_unique<Shared>(start, behind);
  shared->Writer = WebmWriter::Open(path, encoderThreads, error);
  if (!shared->Writer) return nullptr;
  std::unique_ptr<VideoFile> file(new VideoFile(std::move(shared)));
  Shared* s = file->shared_.get();
  s->Encoder = std::thread([s] { s->Run(); });
  return file;
}

VideoFile::VideoFile(std::unique_ptr<Shared> shared) : shared_(std::move(shared)) {}

VideoFile::~VideoFile() {
  Nanos latest;
  {
    std::lock_guard lock(shared_->Lock);
    latest = shared_->Latest;
  }
  std::string ignored;
  Finish(latest, ignored);
}

void VideoFile::Frame(Nanos at, const std::uint8_t* pixels, const Palette& palette) {
  std::vector<std::uint8_t> buffer;
  {
    std::unique_lock lock(shared_->Lock);
    if (shared_->Behind == WhenBehind::Wait) {
      shared_->Room.wait(lock, [&] {
        return shared_->End || shared_->Pictures.size() < static_cast<std::size_t>(QueuedFrames);
      });
    }
    if (shared_->End) return;
    if (shared_->Pictures.size() >= static_cast<std::size_t>(QueuedFrames)) {
      // The encoder is behind: this picture takes the newest waiting one's place, so the latest
      // picture is always the one that gets in.
      buffer = std::move(shared_->Pictures.back().Pixels);
      shared_->Pictures.pop_back();
      ++shared_->Dropped;
    } else if (!shared_->Spare.empty()) {
      buffer = std::move(shared_->Spare.back());
      shared_->Spare.pop_back();
    }
  }
  // The copy is made outside the lock: the encoder never waits for it.
  buffer.resize(PageBytes);
  std::memcpy(buffer.data(), pixels, PageBytes);
  {
    std::lock_guard lock(shared_->Lock);
    if (shared_->End) return;
    shared_->Latest = std::max(shared_->Latest, at);
    shared_->Pictures.push_back({at, std::move(buffer), palette});
  }
  shared_->Wake.notify_one();
}

void VideoFile::Tone(Nanos at, std::uint16_t divisor) {
  {
    std::lock_guard lock(shared_->Lock);
    if (shared_->End) return;
    shared_->Latest = std::max(shared_->Latest, at);
    shared_->Tones.push_back({at, divisor});
  }
  shared_->Wake.notify_one();
}

bool VideoFile::Finish(Nanos end, std::string& error) {
  {
    std::lock_guard lock(shared_->Lock);
    if (shared_->Finished) {
      error = "the video is finished already";
      return false;
    }
    shared_->Finished = true;
    shared_->End = std::max(end, shared_->Start);
  }
  shared_->Wake.notify_one();
  shared_->Encoder.join();
  if (!shared_->Writer->Error().empty()) {
    error = shared_->Writer->Error();
    return false;
  }
  return true;
}

int VideoFile::DroppedFrames() const {
  std::lock_guard lock(shared_->Lock);
  return shared_->Dropped;
}

}  // namespace platform::video
