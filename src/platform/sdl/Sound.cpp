// The speaker's tone on its way to the sound device, and the device's lifetime over the run.
#include "platform/sdl/Sound.h"

#include "platform/Speaker.h"

namespace platform::sdl {

// Remembers the speaker's last divisor and passes changes on to an audio device that exists from
// Open until Close. One mutex covers every method, because Set may also come from the tick thread.
// Once Close has run, Open does not bring the device back.
void Sound::Open() {
  std::lock_guard lock(mutex_);
  if (audio_ || closed_) return;
  audio_ = std::make_unique<AudioOut>(clock_);
  if (divisor_ != 0) audio_->Tone(clock_.Now(), divisor_);
}

void Sound::Set(Nanos at, std::uint16_t divisor, std::optional<std::int64_t> tick) {
  std::lock_guard lock(mutex_);
  // Kept even with no device, so Open can start a tone that was set before it.
  divisor_ = divisor;
  if (audio_) audio_->Tone(at, divisor, tick.value_or(NoGroup));
  trace_.Add("speaker", at, divisor);
}

void Sound::Expect(Nanos now) {
  std::lock_guard lock(mutex_);
  if (audio_) audio_->Expect(now);
}

std::optional<Nanos> Sound::ReleaseIfQuiet(Nanos now) {
  std::lock_guard lock(mutex_);
  if (!audio_) return std::nullopt;
  audio_->ReleaseIfQuiet(now);
  return audio_->ReleaseDue();
}

bool Sound::Close() {
  std::lock_guard lock(mutex_);
  if (closed_) return closedWhole_;
  closed_ = true;
  if (audio_) {
    trace_.Add("audio-late", audio_->LateChanges(), audio_->Latency());
    closedWhole_ = audio_->Close();
  }
  audio_.reset();
  return closedWhole_;
}

}  // namespace platform::sdl
