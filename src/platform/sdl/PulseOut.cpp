// The speaker's stream on a PulseAudio server, written ahead and written again at each change.
#include "platform/sdl/PulseOut.h"

#include <pulse/pulseaudio.h>

#include <algorithm>
#include <cmath>

namespace platform::sdl {

namespace {
constexpr int Rate = 48000;
constexpr std::size_t SampleBytes = sizeof(float);
// How far ahead the server holds the sound, and how much it asks for at a time: it asks about
// ten times a second, and a tick held up by a busy machine for less than the buffer's length
// costs no sound. What the buffer leaves over twice the request, halved, is the sink's own
// buffer (5 ms), which a change must come after.
constexpr int BufferMs = 210;
constexpr int RequestMs = 100;
// A change sounds this long after its time. It is written again from its own sample on, which
// must come after what the server has taken already (the sink's buffer, MarginMs more for the
// write's way there); what is left covers the tick thread's jitter in making the change.
constexpr int LatencyMs = 7;
constexpr int MarginMs = 1;
// A change this late was held up by a new or stalled stream, not by a late tick: the speaker's
// state from then on is what counts, not the spacing of what was missed.
constexpr Nanos StaleAfter = Millis(250);
// A server that stopped answering asks for nothing: past this since it last asked, changes only
// wait for it, rather than pile up on its way.
constexpr Nanos Unanswered = Millis(2 * BufferMs);
// libpulse follows the server's clock between readings of it; one every ten requests (a second)
// keeps that within a few samples, where its automatic readings would wake the process after
// every write.
constexpr int RequestsPerReading = 10;

std::int64_t Samples(Nanos t) { return t * Rate / 1'000'000'000; }
}  // namespace

SpeakerAhead::SpeakerAhead(int sampleRate, std::int64_t reach)
    : settled_(sampleRate),
      ahead_(settled_),
      snapshots_(static_cast<std::size_t>(reach / Piece + 2), Snapshot{0, settled_}) {}

void SpeakerAhead::Render(std::int64_t position, float* out, std::size_t count) {
  while (count > 0) {
    const std::int64_t end =
        std::min(position + static_cast<std::int64_t>(count), (position / Piece + 1) * Piece);
    const auto n = static_cast<std::size_t>(end - position);
    ahead_.Render(out, n);
    out += n;
    count -= n;
    position = end;
    if (position % Piece != 0) continue;
    if (count_ == snapshots_.size()) {
      oldest_ = (oldest_ + 1) % snapshots_.size();
      --count_;
    }
    Snapshot& s = snapshots_[(oldest_ + count_++) % snapshots_.size()];
    s.At = position;
    s.Speaker = ahead_;
  }
}

void SpeakerAhead::Extend(float* out, std::size_t count) {
  Render(written_, out, count);
  written_ += static_cast<std::int64_t>(count);
}

std::int64_t SpeakerAhead::SetTone(double at, std::int64_t floor, std::uint16_t divisor,
                                   ToneGroup group, std::vector<float>& out, double& late) {
  // A step changes nothing before its own sample; before the latest change, or before `floor`,
  // nothing may change at all. Past the written samples there is nothing to write again.
  std::int64_t from = std::max(
      {static_cast<std::int64_t>(std::floor(std::max(at, 0.0))), floor, settled_.synth.Position()});
  from = std::min(from, written_);
  // The speaker as it stood at `from`: from the latest copy before it, or from the latest
  // change, the same samples rendered again, since nothing changed in between.
  while (count_ > 0) {
    const Snapshot& newest = snapshots_[(oldest_ + count_ - 1) % snapshots_.size()];
    if (newest.At <= from) {
      if (newest.At > settled_.synth.Position()) settled_ = newest.Speaker;
      break;
    }
    --count_;
  }
  scratch_.resize(static_cast<std::size_t>(from - settled_.synth.Position()));
  settled_.Render(scratch_.data(), scratch_.size());
  late = settled_.synth.SetTone(at, divisor, group);
  ahead_ = settled_;
  count_ = 0;
  out.resize(static_cast<std::size_t>(written_ - from));
  Render(from, out.data(), out.size());
  return from;
}

PulseOut::PulseOut(const Clock& clock)
    : clock_(clock), ahead_(Rate, Samples(Millis(BufferMs + RequestMs))) {}

Nanos PulseOut::Latency() { return Millis(LatencyMs); }

void PulseOut::OnContext(pa_context* context, void* self) {
  auto& out = *static_cast<PulseOut*>(self);
  pa_context_state_t state = pa_context_get_state(context);
  if (!PA_CONTEXT_IS_GOOD(state)) out.lost_ = true;
  pa_threaded_mainloop_signal(out.loop_, 0);
}

void PulseOut::OnStream(pa_stream* stream, void* self) {
  auto& out = *static_cast<PulseOut*>(self);
  if (!PA_STREAM_IS_GOOD(pa_stream_get_state(stream))) out.lost_ = true;
  pa_threaded_mainloop_signal(out.loop_, 0);
}

void PulseOut::OnWrite(pa_stream*, std::size_t bytes, void* self) {
  auto& out = *static_cast<PulseOut*>(self);
  const std::size_t count = bytes / SampleBytes;
  out.samples_.resize(count);
  const std::int64_t from = out.ahead_.Written();
  out.ahead_.Extend(out.samples_.data(), count);
  out.Send(from, out.samples_.data(), count);
  out.asked_ = out.clock_.Now();
  if (++out.requests_ % RequestsPerReading == 0) out.ReadClock();
}

void PulseOut::ReadClock() {
  if (pa_operation* o = pa_stream_update_timing_info(stream_, nullptr, nullptr)) {
    pa_operation_unref(o);
  }
}

void PulseOut::Send(std::int64_t from, const float* samples, std::size_t count) {
  // The server's write index stands where the latest write ended; a change writes again from its
  // own sample, behind it, and the server mixes that part again.
  const std::int64_t offset = (from - sent_) * static_cast<std::int64_t>(SampleBytes);
  if (pa_stream_write(stream_, samples, count * SampleBytes, nullptr, offset, PA_SEEK_RELATIVE) ==
      0) {
    sent_ = from + static_cast<std::int64_t>(count);
  }
}

void PulseOut::Change(const ToneChange& change) {
  pa_threaded_mainloop_lock(loop_);
  if (stream_ == nullptr) {
    pa_threaded_mainloop_unlock(loop_);
    return;
  }
  const Nanos now = clock_.Now();
  // The sample the server plays now, on its own clock, and where the change falls from there.
  pa_usec_t playing = 0;
  std::int64_t heard = 0;
  if (pa_stream_get_time(stream_, &playing) == 0) {
    heard = static_cast<std::int64_t>(playing) * Rate / 1'000'000;
  }
  const double at =
      static_cast<double>(heard) + static_cast<double>(change.At + Latency() - now) * Rate * 1e-9;
  // What the server has taken from the stream already, into the sink's own buffer: a sink may
  // mix it again, but not every one can.
  const pa_timing_info* timing = pa_stream_get_timing_info(stream_);
  const Nanos taken =
      Millis(MarginMs) + (timing ? static_cast<Nanos>(timing->sink_usec) * 1000 : 0);
  const std::int64_t floor = heard + Samples(taken);
  const ToneGroup group =
      at < static_cast<double>(floor - Samples(StaleAfter)) ? NoGroup : change.Group;
  double late = 0;
  const std::int64_t from = ahead_.SetTone(at, floor, change.Divisor, group, samples_, late);
  if (late > 0) late_.fetch_add(1, std::memory_order_relaxed);
  if (!samples_.empty() && now - asked_ < Unanswered) Send(from, samples_.data(), samples_.size());
  pa_threaded_mainloop_unlock(loop_);
}

void PulseOut::OnTimer(pa_mainloop_api*, pa_time_event*, const struct timeval*, void* self) {
  auto& out = *static_cast<PulseOut*>(self);
  out.timedOut_ = true;
  pa_threaded_mainloop_signal(out.loop_, 0);
}

template <typename Done>
bool PulseOut::Wait(Nanos bound, Done done) {
  timedOut_ = false;
  pa_time_event* timer = pa_context_rttime_new(
      context_, pa_rtclock_now() + static_cast<pa_usec_t>(bound / 1000), &PulseOut::OnTimer, this);
  while (!done() && !timedOut_) pa_threaded_mainloop_wait(loop_);
  if (timer != nullptr) pa_threaded_mainloop_get_api(loop_)->time_free(timer);
  return done();
}

std::unique_ptr<PulseOut> PulseOut::Open(const Clock& clock, Nanos bound, std::string& error) {
  std::unique_ptr<PulseOut> out(new PulseOut(clock));
  PulseOut& o = *out;
  o.loop_ = pa_threaded_mainloop_new();
  if (o.loop_ == nullptr) {
    error = "libpulse has no main loop";
    return nullptr;
  }
  pa_proplist* props = pa_proplist_new();
  pa_proplist_sets(props, PA_PROP_APPLICATION_NAME, "Paramoro");
  pa_proplist_sets(props, PA_PROP_APPLICATION_ID, "paramoro");
  pa_proplist_sets(props, PA_PROP_APPLICATION_ICON_NAME, "paramoro");
  pa_proplist_sets(props, PA_PROP_MEDIA_ROLE, "game");
  o.context_ =
      pa_context_new_with_proplist(pa_threaded_mainloop_get_api(o.loop_), "Paramoro", props);
  pa_proplist_free(props);
  if (o.context_ == nullptr) {
    error = "libpulse has no context";
    return nullptr;
  }
  pa_context_set_state_callback(o.context_, &PulseOut::OnContext, &o);
  // Never a server of our own: when none runs, the sound goes the other ways.
  if (pa_context_connect(o.context_, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
    error = pa_strerror(pa_context_errno(o.context_));
    return nullptr;
  }
  if (pa_threaded_mainloop_start(o.loop_) < 0) {
    error = "libpulse's thread did not start";
    return nullptr;
  }
  pa_threaded_mainloop_lock(o.loop_);
  const bool answered = o.Wait(bound, [&] {
    pa_context_state_t state = pa_context_get_state(o.context_);
    return state == PA_CONTEXT_READY || !PA_CONTEXT_IS_GOOD(state);
  });
  const bool ready = pa_context_get_state(o.context_) == PA_CONTEXT_READY;
  if (!ready) {
    error =
        answered ? pa_strerror(pa_context_errno(o.context_)) : "the sound server did not answer";
  }
  pa_threaded_mainloop_unlock(o.loop_);
  if (!ready || !o.Start(bound, error)) return nullptr;
  return out;
}

bool PulseOut::Start(Nanos bound, std::string& error) {
  pa_threaded_mainloop_lock(loop_);
  // Fresh from silence: nothing of an earlier stream is left to play out.
  ahead_ = SpeakerAhead(Rate, Samples(Millis(BufferMs + RequestMs)));
  sent_ = 0;
  requests_ = 0;
  late_ = 0;
  const pa_sample_spec format{PA_SAMPLE_FLOAT32NE, Rate, 1};
  stream_ = pa_stream_new(context_, "Speaker", &format, nullptr);
  bool answered = true;
  if (stream_ != nullptr) {
    pa_stream_set_state_callback(stream_, &PulseOut::OnStream, this);
    pa_stream_set_write_callback(stream_, &PulseOut::OnWrite, this);
    pa_buffer_attr attr{};
    attr.maxlength = static_cast<std::uint32_t>(-1);
    attr.tlength = static_cast<std::uint32_t>(Samples(Millis(BufferMs)) * SampleBytes);
    attr.prebuf = static_cast<std::uint32_t>(-1);
    attr.minreq = static_cast<std::uint32_t>(Samples(Millis(RequestMs)) * SampleBytes);
    attr.fragsize = static_cast<std::uint32_t>(-1);
    // The server sizes the sink's own buffer to the stream's, so that what a change writes
    // again is at most that much to mix again.
    const auto flags =
        static_cast<pa_stream_flags_t>(PA_STREAM_INTERPOLATE_TIMING | PA_STREAM_ADJUST_LATENCY);
    if (pa_stream_connect_playback(stream_, nullptr, &attr, flags, nullptr, nullptr) == 0) {
      answered = Wait(bound, [&] {
        pa_stream_state_t state = pa_stream_get_state(stream_);
        return state == PA_STREAM_READY || !PA_STREAM_IS_GOOD(state);
      });
    }
  }
  const bool ready = stream_ != nullptr && pa_stream_get_state(stream_) == PA_STREAM_READY;
  if (ready) {
    // The server's clock is read at once; until it answers, the stream's start is its time 0.
    asked_ = clock_.Now();
    ReadClock();
  } else {
    error = answered ? pa_strerror(pa_context_errno(context_)) : "the sound server did not answer";
    Drop();
  }
  pa_threaded_mainloop_unlock(loop_);
  return ready;
}

void PulseOut::Drop() {
  if (stream_ == nullptr) return;
  // Its own ending is no loss of the server.
  pa_stream_set_state_callback(stream_, nullptr, nullptr);
  pa_stream_set_write_callback(stream_, nullptr, nullptr);
  pa_stream_disconnect(stream_);
  pa_stream_unref(stream_);
  stream_ = nullptr;
}

void PulseOut::Stop() {
  pa_threaded_mainloop_lock(loop_);
  Drop();
  pa_threaded_mainloop_unlock(loop_);
}

PulseOut::~PulseOut() {
  // The thread first: then nothing else touches the stream or the context.
  if (loop_ != nullptr) pa_threaded_mainloop_stop(loop_);
  Drop();
  if (context_ != nullptr) {
    pa_context_disconnect(context_);
    pa_context_unref(context_);
  }
  if (loop_ != nullptr) pa_threaded_mainloop_free(loop_);
}

}  // namespace platform::sdl
