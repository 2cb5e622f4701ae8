// FFmpeg's encoders and WebM muxer, set up for a page of 16 colours: VP9 lossless in 4:4:4 (the
// picture changes little between pictures, so this costs little and every colour survives), and
// Opus for the speaker.
#include "platform/video/WebmWriter.h"

#include <dlfcn.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <mutex>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
}

#include "platform/ToneTrack.h"
#include "platform/video/VideoFile.h"

namespace platform::video {

namespace {

// FFmpeg is opened at the first video, so that a game without one maps none of its libraries and
// their encoders' chains. These pointers hide the headers' functions of the same names, so the
// calls below read as FFmpeg's own; libavformat's handle finds those of the libraries it needs.
// clang-format off
#define PARAMORO_FFMPEG_FUNCTIONS(X) \
  X(av_channel_layout_copy) \
  X(av_channel_layout_default) \
  X(av_frame_alloc) \
  X(av_frame_free) \
  X(av_frame_get_buffer) \
  X(av_frame_make_writable) \
  X(av_interleaved_write_frame) \
  X(av_log_set_callback) \
  X(av_opt_set) \
  X(av_opt_set_int) \
  X(av_packet_alloc) \
  X(av_packet_free) \
  X(av_packet_rescale_ts) \
  X(av_strerror) \
  X(av_write_trailer) \
  X(avcodec_alloc_context3) \
  X(avcodec_find_encoder_by_name) \
  X(avcodec_free_context) \
  X(avcodec_open2) \
  X(avcodec_parameters_from_context) \
  X(avcodec_receive_packet) \
  X(avcodec_send_frame) \
  X(avformat_alloc_output_context2) \
  X(avformat_free_context) \
  X(avformat_new_stream) \
  X(avformat_version) \
  X(avformat_write_header) \
  X(avio_closep) \
  X(avio_open)
// clang-format on
#define PARAMORO_FFMPEG_POINTER(name) decltype(&::name) name = nullptr;
PARAMORO_FFMPEG_FUNCTIONS(PARAMORO_FFMPEG_POINTER)
#undef PARAMORO_FFMPEG_POINTER

// The library the headers were built for.
constexpr const char* FormatLibrary = "libavformat.so." AV_STRINGIFY(LIBAVFORMAT_VERSION_MAJOR);

// Opens FFmpeg once; empty when every function was found, else why no video can be written.
const std::string& FfmpegProblem() {
  static const std::string problem = []() -> std::string {
    void* library = dlopen(FormatLibrary, RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) return std::string("cannot load FFmpeg: ") + dlerror();
#define PARAMORO_FFMPEG_LOOKUP(name)                              \
  name = reinterpret_cast<decltype(name)>(dlsym(library, #name)); \
  if (name == nullptr) return std::string(FormatLibrary) + " has no " #name;
    PARAMORO_FFMPEG_FUNCTIONS(PARAMORO_FFMPEG_LOOKUP)
#undef PARAMORO_FFMPEG_LOOKUP
    return {};
  }();
  return problem;
}

constexpr AVRational Millisecond{1, 1000};
// A picture that shows no change for this long is sent as a key frame, so that seeking stays
// quick.
constexpr std::int64_t KeyEveryMs = 10'000;
constexpr int SoundBitRate = 96'000;

// What FFmpeg said last at error level, for the reason of a failure; its own lines stay off
// standard error (the program's lines come from one place).
std::mutex logMutex;
std::string lastLog;

void KeepLog(void*, int level, const char* format, va_list args) {
  if (level > AV_LOG_ERROR) return;
  char line[512];
  std::vsnprintf(line, sizeof line, format, args);
  std::string text(line);
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
  if (text.empty()) return;
  std::lock_guard lock(logMutex);
  lastLog = std::move(text);
}

void QuietLog() {
  static std::once_flag once;
  std::call_once(once, [] { av_log_set_callback(KeepLog); });
}

std::string TakeLog() {
  std::lock_guard lock(logMutex);
  return std::exchange(lastLog, {});
}

std::string ErrorText(int code) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(code, text, sizeof text);
  return text;
}

struct Yuv {
  std::uint8_t Y, U, V;
};

// BT.601, studio range: what players and FFmpeg assume of VP9 that says nothing else.
Yuv ToYuv(const Rgb& c) {
  const double r = c.R, g = c.G, b = c.B;
  auto byte = [](double v) {
    return static_cast<std::uint8_t>(std::clamp(std::lround(v), 0L, 255L));
  };
  return {byte(16 + (65.481 * r + 128.553 * g + 24.966 * b) / 255),
          byte(128 + (-37.797 * r - 74.203 * g + 112.0 * b) / 255),
          byte(128 + (112.0 * r - 93.786 * g - 18.214 * b) / 255)};
}

}  // namespace

std::unique_ptr<WebmWriter> WebmWriter::Open(const std::filesystem::path& path, int threads,
                                             std::string& error) {
  if (const std::string& problem = FfmpegProblem(); !problem.empty()) {
    error = problem;
    return nullptr;
  }
  QuietLog();
  std::unique_ptr<WebmWriter> w(new WebmWriter);
  w->path_ = path;
  auto fail = [&](const std::string& what, int code = 0) -> std::unique_ptr<WebmWriter> {
    w->Fail(what, code);
    error = w->error_;
    return nullptr;
  };
  const AVCodec* vp9 = avcodec_find_encoder_by_name("libvpx-vp9");
  if (!vp9) return fail("this FFmpeg has no VP9 encoder (libvpx-vp9)");
  const AVCodec* opus = avcodec_find_encoder_by_name("libopus");
  if (!opus) return fail("this FFmpeg has no Opus encoder (libopus)");
  int rc = avformat_alloc_output_context2(&w->format_, nullptr, "webm", nullptr);
  if (rc < 0 || !w->format_) return fail("this FFmpeg has no WebM muxer", rc);

  w->video_ = avcodec_alloc_context3(vp9);
  w->audio_ = avcodec_alloc_context3(opus);
  w->picture_ = av_frame_alloc();
  w->sound_ = av_frame_alloc();
  w->packet_ = av_packet_alloc();
  if (!w->video_ || !w->audio_ || !w->picture_ || !w->sound_ || !w->packet_)
    return fail("out of memory", AVERROR(ENOMEM));
  const bool globalHeader = w->format_->oformat->flags & AVFMT_GLOBALHEADER;

  AVCodecContext* v = w->video_;
  v->width = VideoWidth;
  v->height = VideoHeight;
  v->pix_fmt = AV_PIX_FMT_YUV444P;
  v->time_base = Millisecond;
  v->framerate = {0, 1};  // variable: each picture at its own time
  v->sample_aspect_ratio = {1, 1};
  v->colorspace = AVCOL_SPC_SMPTE170M;
  v->color_range = AVCOL_RANGE_MPEG;
  v->color_primaries = AVCOL_PRI_SMPTE170M;
  v->color_trc = AVCOL_TRC_SMPTE170M;
  v->gop_size = 1 << 30;  // key frames where Picture asks for them
  v->thread_count = std::max(threads, 1);
  if (globalHeader) v->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  av_opt_set_int(v->priv_data, "lossless", 1, 0);
  av_opt_set(v->priv_data, "deadline", "realtime", 0);
  av_opt_set_int(v->priv_data, "cpu-used", 8, 0);
  av_opt_set_int(v->priv_data, "lag-in-frames", 0, 0);
  av_opt_set_int(v->priv_data, "row-mt", 1, 0);
  // Tools for pictures drawn rather than filmed: a fifth of the bytes for the same pictures.
  av_opt_set(v->priv_data, "tune-content", "screen", 0);
  if ((rc = avcodec_open2(v, vp9, nullptr)) < 0) return fail("cannot start the VP9 encoder", rc);

  AVCodecContext* a = w->audio_;
  a->sample_fmt = AV_SAMPLE_FMT_FLT;
  a->sample_rate = CaptureSampleRate;
  av_channel_layout_default(&a->ch_layout, 1);
  a->bit_rate = SoundBitRate;
  a->time_base = {1, CaptureSampleRate};
  if (globalHeader) a->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  if ((rc = avcodec_open2(a, opus, nullptr)) < 0) return fail("cannot start the Opus encoder", rc);
  // Opus packets start before 0 by the encoder's look-ahead, which WebM's CodecDelay takes back.
  // The muxer of libavformat 59.30 and older instead moved every stream later by it (the
  // pictures 7 ms late); there the sound's packets are placed where newer muxers put them.
  if (avformat_version() <= AV_VERSION_INT(59, 30, 100)) w->soundShift_ = a->initial_padding;

  for (auto [codec, stream] : {std::pair{v, &w->videoStream_}, std::pair{a, &w->audioStream_}}) {
    *stream = avformat_new_stream(w->format_, nullptr);
    if (!*stream) return fail("out of memory", AVERROR(ENOMEM));
    (*stream)->time_base = codec->time_base;
    if ((rc = avcodec_parameters_from_context((*stream)->codecpar, codec)) < 0)
      return fail("cannot describe the streams", rc);
  }
  w->videoStream_->sample_aspect_ratio = v->sample_aspect_ratio;

  if ((rc = avio_open(&w->format_->pb, path.c_str(), AVIO_FLAG_WRITE)) < 0)
    return fail("cannot write " + path.string(), rc);
  if ((rc = avformat_write_header(w->format_, nullptr)) < 0)
    return fail("cannot write " + path.string(), rc);
  w->headerWritten_ = true;

  w->picture_->format = v->pix_fmt;
  w->picture_->width = v->width;
  w->picture_->height = v->height;
  w->picture_->color_range = v->color_range;
  w->picture_->colorspace = v->colorspace;
  if ((rc = av_frame_get_buffer(w->picture_, 0)) < 0) return fail("out of memory", rc);
  w->sound_->format = a->sample_fmt;
  w->sound_->sample_rate = a->sample_rate;
  w->sound_->nb_samples = a->frame_size;
  av_channel_layout_copy(&w->sound_->ch_layout, &a->ch_layout);
  if ((rc = av_frame_get_buffer(w->sound_, 0)) < 0) return fail("out of memory", rc);
  return w;
}

WebmWriter::~WebmWriter() {
  if (format_ && format_->pb) avio_closep(&format_->pb);
  avformat_free_context(format_);
  avcodec_free_context(&video_);
  avcodec_free_context(&audio_);
  av_frame_free(&picture_);
  av_frame_free(&sound_);
  av_packet_free(&packet_);
}

bool WebmWriter::Fail(const std::string& what, int code) {
  if (!error_.empty()) return false;  // the first reason is the one that counts
  error_ = what;
  if (code < 0) error_ += ": " + ErrorText(code);
  if (const std::string said = TakeLog(); !said.empty()) error_ += " (FFmpeg: " + said + ")";
  return false;
}

bool WebmWriter::Picture(std::int64_t ms, std::int64_t durationMs, const std::uint8_t* page,
                         const Palette& palette) {
  if (!error_.empty()) return false;
  if (int rc = av_frame_make_writable(picture_); rc < 0) return Fail("out of memory", rc);
  std::array<Yuv, 16> colours;
  for (int i = 0; i < 16; ++i) colours[i] = ToYuv(palette[i]);
  int shown = -1;
  for (int y = 0; y < VideoHeight; ++y) {
    const int row = PageRow(y);
    for (int p = 0; p < 3; ++p) {
      std::uint8_t* out =
          picture_->data[p] + static_cast<std::ptrdiff_t>(y) * picture_->linesize[p];
      if (row == shown) {
        std::memcpy(out, out - picture_->linesize[p], VideoWidth);
        continue;
      }
      const std::uint8_t* in = page + static_cast<std::ptrdiff_t>(row) * ScreenWidth;
      for (int x = 0; x < ScreenWidth; ++x) {
        const Yuv& c = colours[in[x] & 15];
        out[2 * x] = out[2 * x + 1] = p == 0 ? c.Y : p == 1 ? c.U : c.V;
      }
    }
    shown = row;
  }
  picture_->pts = ms;
  const bool key = lastKey_ < 0 || ms - lastKey_ >= KeyEveryMs;
  picture_->pict_type = key ? AV_PICTURE_TYPE_I : AV_PICTURE_TYPE_NONE;
  if (key) lastKey_ = ms;
  durations_.emplace_back(ms, std::max<std::int64_t>(durationMs, 1));
  if (int rc = avcodec_send_frame(video_, picture_); rc < 0)
    return Fail("cannot encode the picture", rc);
  return Drain(video_, videoStream_);
}

bool WebmWriter::Sound(const std::vector<float>& samples) {
  if (!error_.empty()) return false;
  held_.insert(held_.end(), samples.begin(), samples.end());
  const std::size_t frame = static_cast<std::size_t>(audio_->frame_size);
  std::size_t used = 0;
  for (; held_.size() - used >= frame; used += frame)
    if (!EncodeSound(held_.data() + used, static_cast<int>(frame))) return false;
  held_.erase(held_.begin(), held_.begin() + static_cast<std::ptrdiff_t>(used));
  return true;
}

bool WebmWriter::EncodeSound(const float* samples, int count) {
  if (int rc = av_frame_make_writable(sound_); rc < 0) return Fail("out of memory", rc);
  std::memcpy(sound_->data[0], samples, static_cast<std::size_t>(count) * sizeof(float));
  sound_->nb_samples = count;
  sound_->pts = soundPts_;
  soundPts_ += count;
  if (int rc = avcodec_send_frame(audio_, sound_); rc < 0)
    return Fail("cannot encode the sound", rc);
  return Drain(audio_, audioStream_);
}

bool WebmWriter::Drain(AVCodecContext* codec, AVStream* stream) {
  for (;;) {
    int rc = avcodec_receive_packet(codec, packet_);
    if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF) return true;
    if (rc < 0) return Fail("cannot encode", rc);
    if (codec == audio_) {
      if (packet_->pts != AV_NOPTS_VALUE) packet_->pts += soundShift_;
      if (packet_->dts != AV_NOPTS_VALUE) packet_->dts += soundShift_;
    } else {
      while (!durations_.empty() && durations_.front().first < packet_->pts) durations_.pop_front();
      if (!durations_.empty() && durations_.front().first == packet_->pts) {
        packet_->duration = durations_.front().second;
        durations_.pop_front();
      }
    }
    av_packet_rescale_ts(packet_, codec->time_base, stream->time_base);
    packet_->stream_index = stream->index;
    if ((rc = av_interleaved_write_frame(format_, packet_)) < 0)
      return Fail("cannot write " + path_.string(), rc);
  }
}

bool WebmWriter::Close() {
  if (closed_) return error_.empty();
  closed_ = true;
  if (!error_.empty()) return false;
  if (!held_.empty()) {
    // The last piece as it is where Opus allows a short frame, else made whole with silence.
    const bool shortLast = audio_->codec->capabilities & AV_CODEC_CAP_SMALL_LAST_FRAME;
    const std::size_t count =
        shortLast ? held_.size() : static_cast<std::size_t>(audio_->frame_size);
    held_.resize(count, 0.0f);
    if (!EncodeSound(held_.data(), static_cast<int>(count))) return false;
    held_.clear();
  }
  for (auto [codec, stream] : {std::pair{video_, videoStream_}, std::pair{audio_, audioStream_}}) {
    if (int rc = avcodec_send_frame(codec, nullptr); rc < 0) return Fail("cannot encode", rc);
    if (!Drain(codec, stream)) return false;
  }
  if (int rc = av_write_trailer(format_); rc < 0) return Fail("cannot write " + path_.string(), rc);
  if (int rc = avio_closep(&format_->pb); rc < 0) return Fail("cannot write " + path_.string(), rc);
  return true;
}

}  // namespace platform::video
