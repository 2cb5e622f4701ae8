// What a video of a game on the simulated PC must be, read back with FFmpeg's own tools (ffprobe,
// ffmpeg): its streams, a picture for each change of the screen at its millisecond, each picture
// the page's as the window shows it, and the sound the synthesizer's. Each check adds its
// failures to the running test.
#pragma once
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "platform/Time.h"
#include "platform/sim/SimBackend.h"

namespace test::video {

// What a command wrote on standard output; fails the test when it did not succeed.
std::string Output(const std::string& command);
std::string Quoted(const std::filesystem::path& p);

// ffprobe's facts of the streams by their kind ("video.codec_name", "audio.sample_rate", the
// muxer's "video.TAG:DURATION") and of the file ("format.duration").
std::map<std::string, std::string> Probe(const std::filesystem::path& file);

struct Shown {
  std::int64_t Ms;
  const platform::sim::Presented* Frame;  // nullptr: nothing yet (black)
};
// What the video should show: each change of the picture from its millisecond on (the last of
// those in one millisecond), black before the first.
std::vector<Shown> Changes(const std::vector<platform::sim::Presented>& frames);

// VP9 in 4:4:4 at 1280 x 960, Opus at 48 kHz mono, the picture lasting until `end`.
void ExpectStreams(const std::filesystem::path& file, platform::Nanos end);
// A picture at each change's millisecond and nowhere else.
void ExpectChangesAtTheirTimes(const std::filesystem::path& file,
                               const std::vector<platform::sim::Presented>& frames);
// Every picture, decoded, is its page as the window shows it.
void ExpectPictures(const std::filesystem::path& file,
                    const std::vector<platform::sim::Presented>& frames);
// The sound is the synthesizer's rendering of these tone changes until `end`, in step.
void ExpectSound(const std::filesystem::path& file,
                 const std::vector<platform::sim::SpeakerEvent>& tones, platform::Nanos end);

}  // namespace test::video
