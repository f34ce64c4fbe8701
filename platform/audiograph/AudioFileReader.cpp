/*
 * Decodes the best audio stream of a file and hands it out as planar floats at the chosen rate.
 * read() copies from pending_; when that is used up, decodeMore() fetches a decoded frame and
 * convert() appends its resampled samples there. pendingOffset_ counts the samples at the front of
 * each plane that were already handed out, so the planes must always grow and shrink together.
 * readAll() is a loop over read().
 */
#include "AudioFileReader.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <algorithm>
#include <cmath>
#include <cstring>

#include "FrameResampler.h"
#include "MediaError.h"
#include "SecureInput.h"
#include "StreamDecoder.h"

namespace pelorin::audiograph {

using media::FrameResampler;
using media::MediaError;
using media::throwIfFFmpegError;

AudioFileReader::AudioFileReader(const std::filesystem::path& path) : AudioFileReader(path, 0) {}

AudioFileReader::AudioFileReader(const std::filesystem::path& path, double outputRate) {
  format_ = media::openSecureInput(path);
  try {
    const AVCodec* decoder = nullptr;
    // A negative result is an error code, not an index, so it is checked before it is used on the
    // stream list.
    stream_ = av_find_best_stream(format_, AVMEDIA_TYPE_AUDIO, -1, -1, &decoder, 0);
    throwIfFFmpegError(stream_, "no audio stream in " + path.string());
    AVStream* stream = format_->streams[stream_];
    codec_ = avcodec_alloc_context3(decoder);
    if (!codec_) throw MediaError("out of memory");
    throwIfFFmpegError(avcodec_parameters_to_context(codec_, stream->codecpar), "decoder parameters");
    throwIfFFmpegError(avcodec_open2(codec_, decoder, nullptr), "opening the decoder");
    channels_ = codec_->ch_layout.nb_channels;
    if (codec_->sample_rate <= 0 || channels_ <= 0) throw MediaError("the audio stream has no rate or channels");
    if (!FrameResampler::plausibleRate(codec_->sample_rate) || channels_ > FrameResampler::kMaxChannels)
      throw MediaError("unsupported audio stream: " + std::to_string(channels_) + " channels at " +
                       std::to_string(codec_->sample_rate) + " Hz");
    // Written as a negated comparison so that a NaN is refused too.
    if (!(outputRate >= 0) || outputRate > 768000) throw MediaError("unsupported output rate");
    const int rate = outputRate > 0 ? static_cast<int>(std::lround(outputRate)) : codec_->sample_rate;
    sampleRate_ = rate;
    if (stream->duration != AV_NOPTS_VALUE && stream->duration > 0) {
      // From the stream's time base to output frames: 2,880,000 ticks of 1/48000 s are 60 s, or
      // 2,646,000 frames at 44100 Hz.
      length_ = av_rescale_q(stream->duration, stream->time_base, AVRational{1, rate});
    } else if (format_->duration > 0) {
      // The container's duration is in microseconds: 2,500,000 gives 110,250 frames at 44100 Hz.
      // When neither duration is known, length_ stays 0.
      length_ = av_rescale(format_->duration, rate, AV_TIME_BASE);
    }
    resampler_ = std::make_unique<FrameResampler>(codec_->ch_layout, AV_SAMPLE_FMT_FLTP, rate);
    decoder_ = std::make_unique<media::StreamDecoder>(format_, codec_, stream_);
    frame_ = av_frame_alloc();
    if (!frame_) throw MediaError("out of memory");
    pending_.resize(static_cast<std::size_t>(channels_));
  } catch (...) {
    // The destructor does not run for an object whose constructor threw, so the raw FFmpeg
    // pointers are freed here.
    release();
    throw;
  }
}

AudioFileReader::~AudioFileReader() { release(); }

// Also works on a half-built reader, since each call accepts a null pointer. The stream decoder
// goes before the codec and format contexts it was given.
void AudioFileReader::release() {
  av_frame_free(&frame_);
  decoder_.reset();
  resampler_.reset();
  avcodec_free_context(&codec_);
  avformat_close_input(&format_);
}

// True means "look again", not that samples arrived: a frame may be empty, or the resampler may
// keep all of it for now. False means that nothing more will come.
bool AudioFileReader::decodeMore() {
  if (ended_) return false;
  if (decoder_->next(frame_)) {
    if (frame_->nb_samples > 0) {
      resampler_->prepare(*frame_);
      convert(frame_, resampler_->outputBound(*frame_));
    }
    av_frame_unref(frame_);
    return true;
  }
  // Set before the flush, so the resampler is drained only once.
  ended_ = true;
  // A resampler holds a few frames back until it is told the input ended.
  const int held = resampler_->heldBound();
  return held > 0 && convert(nullptr, held) > 0;
}

// Drops the samples already read, grows each plane by `capacity`, converts straight into the new
// tail and trims what was not filled. With 100 samples, 60 of them read, and a capacity of 50, the
// plane shrinks to 40, grows to 90 and is written from 40 on; 45 converted frames leave 85.
int AudioFileReader::convert(const AVFrame* frame, int capacity) {
  std::vector<std::uint8_t*> out(static_cast<std::size_t>(channels_));
  for (int c = 0; c < channels_; ++c) {
    auto& plane = pending_[static_cast<std::size_t>(c)];
    plane.erase(plane.begin(), plane.begin() + static_cast<std::ptrdiff_t>(pendingOffset_));
    plane.resize(plane.size() + static_cast<std::size_t>(capacity));
    // Taken after the resize, which may move the plane's storage.
    out[static_cast<std::size_t>(c)] = reinterpret_cast<std::uint8_t*>(plane.data() + plane.size() - capacity);
  }
  pendingOffset_ = 0;
  int converted = 0;
  try {
    converted = frame ? resampler_->convert(*frame, out.data(), capacity) : resampler_->flush(out.data(), capacity);
  } catch (...) {
    // Takes the unfilled tail off again, so that a later read() cannot return it as audio.
    for (auto& plane : pending_) plane.resize(plane.size() - static_cast<std::size_t>(capacity));
    throw;
  }
  for (auto& plane : pending_) plane.resize(plane.size() - static_cast<std::size_t>(capacity - converted));
  return converted;
}

std::int64_t AudioFileReader::read(float* const* planes, std::int64_t frames) {
  std::int64_t done = 0;
  while (done < frames) {
    // Plane 0 speaks for all of them, as they have equal lengths; the constructor made sure there
    // is at least one.
    const auto available = static_cast<std::int64_t>(pending_[0].size() - pendingOffset_);
    if (available == 0) {
      if (!decodeMore()) break;
      continue;
    }
    const std::int64_t n = std::min(available, frames - done);
    for (int c = 0; c < channels_; ++c)
      std::memcpy(planes[c] + done, pending_[static_cast<std::size_t>(c)].data() + pendingOffset_,
                  sizeof(float) * static_cast<std::size_t>(n));
    pendingOffset_ += static_cast<std::size_t>(n);
    done += n;
  }
  return done;
}

std::vector<std::vector<float>> AudioFileReader::readAll() {
  std::vector<std::vector<float>> all(static_cast<std::size_t>(channels_));
  constexpr std::int64_t kChunk = 65536;
  // Room for the announced length up front (growing a song's planes by
  // doubling leaves a trail of freed blocks behind), but no more than half
  // an hour on the word of an untrusted file.
  const auto announced = std::clamp<std::int64_t>(length_, 0, static_cast<std::int64_t>(sampleRate_ * 1800));
  // The extra chunk is for the last pass, which grows the planes once more before read() reports
  // the end. With an exact length nothing is reallocated.
  for (auto& plane : all) plane.reserve(static_cast<std::size_t>(announced + kChunk));
  std::vector<float*> planes(static_cast<std::size_t>(channels_));
  for (;;) {
    for (int c = 0; c < channels_; ++c) {
      auto& plane = all[static_cast<std::size_t>(c)];
      plane.resize(plane.size() + kChunk);
      planes[static_cast<std::size_t>(c)] = plane.data() + plane.size() - kChunk;
    }
    const std::int64_t n = read(planes.data(), kChunk);
    // Keeps only the frames read. A file of 100,000 frames takes passes of 65,536, 34,464 and 0,
    // and the last one ends the loop.
    for (auto& plane : all) plane.resize(plane.size() - static_cast<std::size_t>(kChunk - n));
    if (n == 0) return all;
  }
}

}  // namespace pelorin::audiograph
