// AAC in an MPEG-4 audio file (.m4a) through FFmpeg's encoder and muxer.
// The file is written as one-second fragments, each complete on disk once
// written, so a file whose writing stops early (a full disk, the program
// killed) still plays up to its last second. close() finishes it and then
// rewrites it as one movie, the form every player trims the encoder's
// priming samples from; when that copy cannot be made, the fragments stay.
// When writing failed (a full disk), the file is cut back to its last
// whole fragment, so it claims no more than it holds.
#include <cmath>
#include <memory>
#include <optional>
#include <vector>

#include "AacEncoder.h"
#include "AudioFileBackends.h"
#include "FragmentTrim.h"
#include "MediaError.h"
#include "MovieRewrite.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

namespace pelorin::media {

namespace {

constexpr std::int64_t kDefaultAacBitRate = 128000;
constexpr std::int64_t kFragmentMicroseconds = 1'000'000;

class AacFileBackend : public AudioFile::Backend {
 public:
  AacFileBackend(const std::filesystem::path& path, const AudioFileSettings& s)
      : path_(path), channels_(s.numberOfChannels) {
    throwIfFFmpegError(avformat_alloc_output_context2(&fmt_, nullptr, nullptr, path.c_str()),
                       "Cannot create audio file '" + path.string() + "'");
    try {
      const int rate = static_cast<int>(std::lround(s.sampleRate));
      encoder_ = std::make_unique<AacEncoder>(rate, channels_, s.encoderBitRate.value_or(kDefaultAacBitRate),
                                              (fmt_->oformat->flags & AVFMT_GLOBALHEADER) != 0);
      stream_ = avformat_new_stream(fmt_, nullptr);
      throwIfFFmpegError(avcodec_parameters_from_context(stream_->codecpar, encoder_->context()), "AAC stream");
      stream_->time_base = {1, rate};
      throwIfFFmpegError(avio_open(&fmt_->pb, path.c_str(), AVIO_FLAG_WRITE),
                         "Cannot create audio file '" + path.string() + "'");
      AVDictionary* options = nullptr;
      av_dict_set(&options, "movflags", "+empty_moov+delay_moov+default_base_moof", 0);
      av_dict_set_int(&options, "frag_duration", kFragmentMicroseconds, 0);
      av_dict_set(&options, "flush_packets", "1", 0);  // each fragment to the file when it is cut
      const int err = avformat_write_header(fmt_, &options);
      av_dict_free(&options);
      throwIfFFmpegError(err, "Cannot write audio file header");
    } catch (...) {
      release();
      throw;
    }
  }
  ~AacFileBackend() override { release(); }

  void writeInterleaved(const float* samples, std::int64_t frames) override {
    scratch_.resize(static_cast<std::size_t>(frames) * channels_);
    std::vector<const float*> planes(channels_);
    for (int c = 0; c < channels_; ++c) {
      float* plane = scratch_.data() + c * frames;
      for (std::int64_t i = 0; i < frames; ++i) plane[i] = samples[i * channels_ + c];
      planes[c] = plane;
    }
    writePlanar(planes.data(), frames);
  }

  void writePlanar(const float* const* planes, std::int64_t frames) override {
    encoder_->encode(planes, static_cast<int>(frames), [this](AVPacket* p) { mux(p); });
  }

  void close() override {
    try {
      if (failure_) throw *failure_;
      encoder_->finish([this](AVPacket* p) { mux(p); });
      const int err = av_write_trailer(fmt_);
      release();
      throwIfFFmpegError(err, "Cannot finish audio file");
    } catch (const MediaError&) {
      release();
      trimToWholeFragments(path_);
      throw;
    }
    rewriteAsOneMovie(path_);
  }

 private:
  void mux(AVPacket* packet) {
    av_packet_rescale_ts(packet, encoder_->context()->time_base, stream_->time_base);
    packet->stream_index = stream_->index;
    try {
      throwIfFFmpegError(av_interleaved_write_frame(fmt_, packet), "Audio file write failed");
    } catch (const MediaError& e) {
      if (!failure_) failure_ = e;
      throw;
    }
  }

  void release() {
    encoder_.reset();
    if (fmt_) {
      if (fmt_->pb) avio_closep(&fmt_->pb);
      avformat_free_context(fmt_);
      fmt_ = nullptr;
    }
  }

  std::filesystem::path path_;
  int channels_;
  AVFormatContext* fmt_ = nullptr;
  AVStream* stream_ = nullptr;
  std::unique_ptr<AacEncoder> encoder_;
  std::vector<float> scratch_;
  std::optional<MediaError> failure_;  // the first failed write
};

}  // namespace

std::unique_ptr<AudioFile::Backend> makeAacFileBackend(const std::filesystem::path& path,
                                                       const AudioFileSettings& settings) {
  return std::make_unique<AacFileBackend>(path, settings);
}

}  // namespace pelorin::media
