/*
 * Demultiplexes, decodes and converts a media file through FFmpeg. The reader itself only lists
 * the tracks; an output added later opens the path anew with its own demuxer and decoder, so
 * outputs advance independently. Starting hands the time range to the outputs and seeks them. From
 * then on the caller pulls: a call decodes until a frame yields a sample inside the range, or
 * until the end or an error sets the output's flags, from which the reader works out its status.
 */
#include "AssetReader.h"

#include <cmath>

#include "FrameResampler.h"
#include "SecureInput.h"
#include "StreamDecoder.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/display.h>
#include <libswscale/swscale.h>
}

namespace pelorin::media {

namespace {

// Stays exact by folding the numerator into the value: ts 59 at 1001/30000 becomes 59059/30000. A
// missing timestamp gives an invalid time, which callers must test for.
MediaTime timeOf(std::int64_t ts, AVRational tb) {
  if (ts == AV_NOPTS_VALUE || tb.den <= 0) return MediaTime::invalid();
  return {ts * tb.num, tb.den};
}

// FFmpeg reports the matrix angle counter-clockwise, hence the minus sign. A reported 90 becomes
// -90, quarter is -1, and the last line wraps it to 3, that is 270. A matrix without a defined
// angle (NaN) counts as upright.
int rotationOf(const AVStream* stream) {
  const auto* matrix =
      reinterpret_cast<const std::int32_t*>(av_stream_get_side_data(stream, AV_PKT_DATA_DISPLAYMATRIX, nullptr));
  if (!matrix) return 0;
  const double angle = -av_display_rotation_get(matrix);
  if (std::isnan(angle)) return 0;
  const int quarter = static_cast<int>(std::lround(angle / 90.0));
  return ((quarter % 4) + 4) % 4 * 90;
}

}  // namespace

// The reader sets cancelled_ and reads done_ and error_ directly and without a lock, so a reader
// and its outputs must not be used from several threads at once.
class AssetReader::Output : public AssetReaderOutput {
 public:
  Output(const std::filesystem::path& path, const AssetTrack& track, int audioRate, int width = 0, int height = 0)
      : track_(track), audioRate_(audioRate), width_(width), height_(height) {
    try {
      open(path);
    } catch (...) {
      // The destructor does not run for an object whose constructor threw, so whatever open() had
      // acquired is freed here.
      release();
      throw;
    }
  }
  ~Output() override { release(); }

  void open(const std::filesystem::path& path) {
    fmt_ = openSecureInput(path);
    stream_ = fmt_->streams[track_.trackID];
    const AVCodec* codec = avcodec_find_decoder(stream_->codecpar->codec_id);
    if (!codec) throw MediaError("No decoder for track " + std::to_string(track_.trackID));
    dec_ = avcodec_alloc_context3(codec);
    throwIfFFmpegError(avcodec_parameters_to_context(dec_, stream_->codecpar), "decoder");
    dec_->pkt_timebase = stream_->time_base;
    throwIfFFmpegError(avcodec_open2(dec_, codec, nullptr), "decoder");
    decoder_ = std::make_unique<StreamDecoder>(fmt_, dec_, stream_->index);
    frame_ = av_frame_alloc();
    if (!frame_) throw MediaError("out of memory");
    for (unsigned i = 0; i < fmt_->nb_streams; ++i)
      if (static_cast<int>(i) != track_.trackID) fmt_->streams[i]->discard = AVDISCARD_ALL;
  }

  // decoder_ was built on fmt_ and dec_, so it goes before both. The pointers freed here end up
  // null, so this works however far open() got.
  void release() {
    sws_freeContext(sws_);
    sws_ = nullptr;
    resampler_.reset();
    av_frame_free(&frame_);
    decoder_.reset();
    avcodec_free_context(&dec_);
    avformat_close_input(&fmt_);
  }

  const AssetTrack& track() const override { return track_; }

  void start(const MediaTimeRange& range) {
    range_ = range;
    started_ = true;
    if (range.start > MediaTime::zero()) {
      // Stream ticks are seconds times den over num: 2 s at 1001/30000 gives 60000 / 1001 = 59.
      // The backward seek aims at or before that point, at a key frame from which decoding can
      // begin; videoSample() and audioSample() drop the surplus.
      const MediaTime inStream = range.start.convertScale(stream_->time_base.den);
      av_seek_frame(fmt_, stream_->index, inStream.value / std::max(1, stream_->time_base.num), AVSEEK_FLAG_BACKWARD);
    }
  }

  // The end and an error are sticky: once done_ or error_ is set, further calls return nothing at
  // once. A frame that yields no sample without setting done_ only makes the loop decode the next
  // one.
  std::optional<SampleBuffer> copyNextSampleBuffer() override {
    if (!started_ || done_ || cancelled_ || error_) return std::nullopt;
    try {
      for (;;) {
        if (!decoder_->next(frame_)) {
          done_ = true;
          return std::nullopt;
        }
        std::optional<SampleBuffer> sample = track_.mediaType == MediaType::video ? videoSample() : audioSample();
        av_frame_unref(frame_);
        if (sample || done_) return sample;
      }
    } catch (const MediaError& e) {
      error_ = e;
      return std::nullopt;
    }
  }

  bool done_ = false;
  bool cancelled_ = false;
  std::optional<MediaError> error_;

 private:
  bool beforeEnd(MediaTime t) const { return !range_.duration.isValid() || t < range_.end(); }

  std::optional<SampleBuffer> videoSample() {
    const MediaTime t = timeOf(frame_->best_effort_timestamp, stream_->time_base);
    // Judged by its start alone: a frame that begins before the range is dropped even if it would
    // still be showing when the range begins.
    if (!t.isValid() || t < range_.start) return std::nullopt;
    if (!beforeEnd(t)) {
      done_ = true;
      return std::nullopt;
    }
    if (!pool_)
      pool_ = std::make_unique<PixelBufferPool>(width_ > 0 ? width_ : frame_->width, height_ > 0 ? height_ : frame_->height);
    PixelBufferRef out = pool_->makeBuffer();
    sws_ = sws_getCachedContext(sws_, frame_->width, frame_->height, static_cast<AVPixelFormat>(frame_->format),
                                out->width(), out->height(), AV_PIX_FMT_BGRA, SWS_BILINEAR, nullptr, nullptr, nullptr);
    if (!sws_) throw MediaError("Pixel format conversion not available");
    const int* coefficients =
        sws_getCoefficients(frame_->colorspace == AVCOL_SPC_BT709 ? SWS_CS_ITU709 : SWS_CS_DEFAULT);
    // The output is full range; brightness 0 with contrast and saturation at 1 << 16 (1.0 in 16.16
    // fixed point) leaves the picture unadjusted.
    sws_setColorspaceDetails(sws_, coefficients, frame_->color_range == AVCOL_RANGE_JPEG, coefficients, 1, 0, 1 << 16,
                             1 << 16);
    std::uint8_t* dst[1] = {out->baseAddress()};
    const int dstStride[1] = {static_cast<int>(out->bytesPerRow())};
    sws_scale(sws_, frame_->data, frame_->linesize, 0, frame_->height, dst, dstStride);
    return SampleBuffer{t, timeOf(frame_->pkt_duration, stream_->time_base), out, nullptr};
  }

  // Converts a frame whole, places it on the output sample grid, then cuts it. At 48000 Hz with a
  // range from 1 s, a frame covering samples 47616 to 48640 loses its first 384 and is returned as
  // 640 samples from 48000.
  std::optional<SampleBuffer> audioSample() {
    if (frame_->nb_samples <= 0) return std::nullopt;
    if (!resampler_) {
      AVChannelLayout stereo;
      av_channel_layout_default(&stereo, 2);
      resampler_ = std::make_unique<FrameResampler>(stereo, AV_SAMPLE_FMT_S16, audioRate_);
    }
    // A frame may come in another layout, sample format or rate than the
    // ones before it (a stream spliced from two files).
    resampler_->prepare(*frame_);
    // The position in output samples: from the first frame's time, then
    // counted on, so cuts land on the exact sample.
    if (!nextSample_) {
      const MediaTime t = timeOf(frame_->best_effort_timestamp, stream_->time_base);
      nextSample_ = t.isValid() ? t.convertScale(audioRate_).value : 0;
    }
    auto pcm = std::make_shared<PCMBuffer>(AudioFormat{SampleFormat::int16, static_cast<double>(audioRate_), 2, true},
                                           static_cast<std::uint32_t>(resampler_->outputBound(*frame_)));
    std::uint8_t* out[1] = {pcm->plane(0)};
    const int made = resampler_->convert(*frame_, out, static_cast<int>(pcm->frameCapacity()));
    // The count moves on even for frames outside the range, otherwise later samples would be
    // placed too early.
    const std::int64_t first = *nextSample_;
    *nextSample_ += made;
    const std::int64_t startSample = range_.start.convertScale(audioRate_).value;
    const std::int64_t endSample =
        range_.duration.isValid() ? range_.end().convertScale(audioRate_).value : INT64_MAX;
    if (first >= endSample) {
      done_ = true;
      return std::nullopt;
    }
    const std::int64_t from = std::max(first, startSample);
    const std::int64_t to = std::min(first + made, endSample);
    if (to <= from) return std::nullopt;
    if (from > first) {
      auto* s = pcm->int16Channel(0);
      // Moves the kept part to the front; the factor 2 is the two interleaved channels. The target
      // lies before the source, so a forward copy may overlap.
      std::copy(s + 2 * (from - first), s + 2 * (to - first), s);
    }
    pcm->setFrameLength(static_cast<std::uint32_t>(to - from));
    return SampleBuffer{{from, audioRate_}, {to - from, audioRate_}, nullptr, pcm};
  }

  AssetTrack track_;
  int audioRate_;
  int width_;
  int height_;
  AVFormatContext* fmt_ = nullptr;
  AVStream* stream_ = nullptr;
  AVCodecContext* dec_ = nullptr;
  std::unique_ptr<StreamDecoder> decoder_;
  AVFrame* frame_ = nullptr;
  SwsContext* sws_ = nullptr;
  std::unique_ptr<FrameResampler> resampler_;
  std::unique_ptr<PixelBufferPool> pool_;
  MediaTimeRange range_;
  std::optional<std::int64_t> nextSample_;
  bool started_ = false;
};

AssetReader::AssetReader(const std::filesystem::path& path) : path_(path) {
  AVFormatContext* fmt = openSecureInput(path);
  duration_ = fmt->duration == AV_NOPTS_VALUE ? MediaTime::invalid() : MediaTime{fmt->duration, AV_TIME_BASE};
  for (unsigned i = 0; i < fmt->nb_streams; ++i) {
    const AVStream* s = fmt->streams[i];
    const AVCodecParameters* p = s->codecpar;
    if (p->codec_type != AVMEDIA_TYPE_VIDEO && p->codec_type != AVMEDIA_TYPE_AUDIO) continue;
    // Cover art is stored as a video stream with a single picture, not as something to play.
    if (s->disposition & AV_DISPOSITION_ATTACHED_PIC) continue;
    AssetTrack t;
    // Skipped streams leave gaps in the numbering, which must stay, since Output::open() uses the
    // ID to index the file's streams.
    t.trackID = static_cast<int>(i);
    t.mediaType = p->codec_type == AVMEDIA_TYPE_VIDEO ? MediaType::video : MediaType::audio;
    t.naturalWidth = p->width;
    t.naturalHeight = p->height;
    t.rotationDegrees = t.mediaType == MediaType::video ? rotationOf(s) : 0;
    const MediaTime start = timeOf(s->start_time, s->time_base);
    t.timeRange.start = start.isValid() ? start : MediaTime::zero();
    t.timeRange.duration = s->duration != AV_NOPTS_VALUE ? timeOf(s->duration, s->time_base) : duration_;
    t.nominalFrameRate = s->avg_frame_rate.den ? av_q2d(s->avg_frame_rate) : 0;
    t.sampleRate = p->sample_rate;
    t.channelCount = p->ch_layout.nb_channels;
    tracks_.push_back(t);
  }
  avformat_close_input(&fmt);
}

AssetReader::~AssetReader() = default;

std::vector<AssetTrack> AssetReader::tracks(MediaType type) const {
  std::vector<AssetTrack> out;
  for (const auto& t : tracks_)
    if (t.mediaType == type) out.push_back(t);
  return out;
}

namespace {
const AssetTrack& findTrack(const std::vector<AssetTrack>& tracks, int id, MediaType type) {
  for (const auto& t : tracks)
    if (t.trackID == id && t.mediaType == type) return t;
  throw MediaError("No " + std::string(type == MediaType::video ? "video" : "audio") + " track " + std::to_string(id));
}
}  // namespace

std::shared_ptr<AssetReaderOutput> AssetReader::addVideoOutput(int trackID, int width, int height) {
  if (status_ != Status::unknown) throw MediaError("Cannot add an output after reading started");
  if (width < 0 || height < 0 || (width > 0) != (height > 0)) throw MediaError("Video output size not supported");
  // Output opens the file and the decoder in its constructor, so a track without a decoder throws
  // here and leaves outputs_ unchanged.
  outputs_.push_back(std::make_shared<Output>(path_, findTrack(tracks_, trackID, MediaType::video), 0, width, height));
  return outputs_.back();
}

std::shared_ptr<AssetReaderOutput> AssetReader::addAudioOutput(int trackID, int sampleRate) {
  if (status_ != Status::unknown) throw MediaError("Cannot add an output after reading started");
  if (sampleRate < 8000 || sampleRate > 384000) throw MediaError("Audio output rate not supported");
  outputs_.push_back(std::make_shared<Output>(path_, findTrack(tracks_, trackID, MediaType::audio), sampleRate));
  return outputs_.back();
}

// Works once. The range is copied into the outputs here, so later changes to timeRange have no
// effect on them.
bool AssetReader::startReading() {
  if (status_ != Status::unknown) return false;
  for (const auto& o : outputs_) o->start(timeRange);
  status_ = Status::reading;
  return true;
}

void AssetReader::cancelReading() {
  for (const auto& o : outputs_) o->cancelled_ = true;
  if (status_ == Status::reading || status_ == Status::unknown) status_ = Status::cancelled;
}

// Completed and failed are worked out on each call and not stored in status_. One failed output
// outweighs those still reading, and a reader without outputs counts as completed as soon as it
// has started.
AssetReader::Status AssetReader::status() const {
  if (status_ != Status::reading) return status_;
  bool allDone = true;
  for (const auto& o : outputs_) {
    if (o->error_) return Status::failed;
    allDone = allDone && o->done_;
  }
  return allDone ? Status::completed : Status::reading;
}

std::optional<MediaError> AssetReader::error() const {
  for (const auto& o : outputs_)
    if (o->error_) return o->error_;
  return std::nullopt;
}

}  // namespace pelorin::media
