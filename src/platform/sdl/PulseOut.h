// The speaker straight to a PulseAudio server (or PipeWire's PulseAudio service): the sound is
// written far ahead, so the process wakes a few times a second rather than at every 5 ms block,
// and each tone change writes again from its own sample on, so it still sounds a few
// milliseconds after its time.
#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/Speaker.h"
#include "platform/Time.h"
#include "platform/sdl/AudioOut.h"
#include "platform/sdl/Clock.h"

struct pa_threaded_mainloop;
struct pa_context;
struct pa_stream;
struct pa_mainloop_api;
struct pa_time_event;

namespace platform::sdl {

// The speaker rendered ahead of the device and rendered again from each change on. Samples
// already handed over may be replaced from any later one; what finally plays equals one pass of
// the synthesizer and the filter over the same changes.
class SpeakerAhead {
 public:
  // Keeps the means to change any of the latest `reach` samples quickly.
  SpeakerAhead(int sampleRate, std::int64_t reach);
  // Samples handed over so far: the next Extend starts here.
  std::int64_t Written() const { return written_; }
  // The next `count` samples as the speaker stands, after the written ones.
  void Extend(float* out, std::size_t count);
  // From sample `at` on the speaker follows `divisor`; nothing before `floor` may change, the
  // first sample the device may still take again. Returns where the written samples change and
  // puts them, from there up to Written(), in `out`; `late` gets how many samples after `at`
  // the change sounds (more than 0 when it, or an earlier one of its group, came too late).
  std::int64_t SetTone(double at, std::int64_t floor, std::uint16_t divisor, ToneGroup group,
                       std::vector<float>& out, double& late);

 private:
  struct State {
    explicit State(int sampleRate) : synth(sampleRate), filter(sampleRate) {}
    void Render(float* out, std::size_t count) {
      synth.Render(out, count);
      filter.Process(out, count);
    }
    SpeakerSynth synth;
    SpeakerFilter filter;
  };
  // ahead_ renders from `position` on, keeping a copy of itself at every whole Piece.
  void Render(std::int64_t position, float* out, std::size_t count);

  // The speaker at sample `At`: a change starts from the latest one at or before its sample
  // rather than render again everything since the change before it.
  struct Snapshot {
    std::int64_t At;
    State Speaker;
  };
  static constexpr std::int64_t Piece = 240;
  State settled_;  // every change applied, at the latest change's sample
  State ahead_;    // a copy of it since then, at Written()
  std::int64_t written_ = 0;
  // A ring of ahead_'s copies since the latest change, oldest first; its slots are reused, so
  // that taking one allocates nothing.
  std::vector<Snapshot> snapshots_;
  std::size_t oldest_ = 0, count_ = 0;
  std::vector<float> scratch_;
};

// One stream on the server. Its own thread (libpulse's) tops the buffer up; a change is written
// from the thread that makes it, under the stream's lock, which nothing holds for long.
class PulseOut {
 public:
  // Connects and starts the stream, waiting at most `bound` for each; null with the reason when
  // no server answers.
  static std::unique_ptr<PulseOut> Open(const Clock& clock, Nanos bound, std::string& error);
  ~PulseOut();
  PulseOut(const PulseOut&) = delete;
  PulseOut& operator=(const PulseOut&) = delete;

  // From any thread, never waiting for the server, while the stream runs.
  void Change(const ToneChange& change);
  // A quiet speaker lets the stream go, which leaves nothing to wake for, but keeps the
  // connection: a new stream starts in a round trip or two, where connecting takes several.
  void Stop();
  // A new stream, waiting at most `bound`; false with the reason.
  bool Start(Nanos bound, std::string& error);
  // The server went away or dropped the stream.
  bool Lost() const { return lost_.load(); }
  // Changes that came too late to play at their exact time, in the latest stream.
  std::int64_t LateChanges() const { return late_.load(); }
  // The fixed delay from a change's time to its sample.
  static Nanos Latency();

 private:
  explicit PulseOut(const Clock& clock);
  static void OnContext(pa_context* context, void* self);
  static void OnStream(pa_stream* stream, void* self);
  static void OnWrite(pa_stream* stream, std::size_t bytes, void* self);
  static void OnTimer(pa_mainloop_api* api, pa_time_event* event, const struct timeval* tv,
                      void* self);
  // Under the lock: waits for the callbacks until `done` holds or `bound` has passed; whether it
  // holds.
  template <typename Done>
  bool Wait(Nanos bound, Done done);
  // Under the lock: lets the stream go.
  void Drop();
  // Under the lock: asks for a reading of the server's clock.
  void ReadClock();
  // Under the lock: writes `count` samples from `from` on (at or before the write index).
  void Send(std::int64_t from, const float* samples, std::size_t count);

  const Clock clock_;
  pa_threaded_mainloop* loop_ = nullptr;
  pa_context* context_ = nullptr;
  pa_stream* stream_ = nullptr;
  // Guarded by the mainloop's lock.
  SpeakerAhead ahead_;
  std::vector<float> samples_;
  std::int64_t sent_ = 0;  // where the server's write index stands, in samples
  Nanos asked_ = 0;        // when the server last asked for more
  int requests_ = 0;
  bool timedOut_ = false;  // bytes written again since the server last asked for more
  std::atomic<bool> lost_{false};
  std::atomic<std::int64_t> late_{0};
};

}  // namespace platform::sdl
