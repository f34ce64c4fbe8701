/*
 * Wraps one libswresample context that the constructor sets up for a fixed pair of formats. Both
 * convert() forms and flush() end in the raw-plane convert(), which writes behind the frames the
 * output already holds and then raises its frame length. The context carries resampling state from
 * call to call, so buffers must arrive in stream order, with flush() after the last one.
 */
#include "AudioConverter.h"

#include <cmath>
#include <vector>

#include "MediaError.h"

extern "C" {
#include <libavutil/channel_layout.h>
#include <libswresample/swresample.h>
}

namespace pelorin::media {

namespace {

AVSampleFormat avFormat(const AudioFormat& f) {
  if (f.commonFormat == SampleFormat::float32) return f.interleaved ? AV_SAMPLE_FMT_FLT : AV_SAMPLE_FMT_FLTP;
  return f.interleaved ? AV_SAMPLE_FMT_S16 : AV_SAMPLE_FMT_S16P;
}

}  // namespace

AudioConverter::AudioConverter(const AudioFormat& from, const AudioFormat& to) : from_(from), to_(to) {
  if (!from.isValid() || !to.isValid()) throw MediaError("AudioConverter: invalid audio format");
  AVChannelLayout inLayout, outLayout;
  av_channel_layout_default(&inLayout, from.channelCount);
  av_channel_layout_default(&outLayout, to.channelCount);
  int err = swr_alloc_set_opts2(&swr_, &outLayout, avFormat(to), static_cast<int>(std::lround(to.sampleRate)),
                                &inLayout, avFormat(from), static_cast<int>(std::lround(from.sampleRate)), 0,
                                nullptr);
  av_channel_layout_uninit(&inLayout);
  av_channel_layout_uninit(&outLayout);
  throwIfFFmpegError(err, "AudioConverter");
  // Mono to stereo copies the channel to both sides rather than lowering it
  // by 3 dB, and nothing is mixed down with a centre gain.
  if (from.channelCount == 1 && to.channelCount == 2) {
    // One row per output channel and one column for the single input, hence the stride of 1: left
    // = 1.0 × mono, right = 1.0 × mono. libswresample takes a custom matrix only before
    // swr_init().
    const double both[2] = {1.0, 1.0};
    err = swr_set_matrix(swr_, both, 1);
  }
  if (err >= 0) err = swr_init(swr_);
  if (err < 0) {
    // A constructor that throws never gets its destructor run, so the context has to be freed
    // here.
    swr_free(&swr_);
    throwIfFFmpegError(err, "AudioConverter");
  }
}

AudioConverter::~AudioConverter() { swr_free(&swr_); }

std::uint32_t AudioConverter::maxOutputFrames(std::uint32_t frames) const {
  return static_cast<std::uint32_t>(swr_get_out_samples(swr_, static_cast<int>(frames)));
}

std::uint32_t AudioConverter::convert(const PCMBuffer& input, PCMBuffer& output) {
  std::vector<const std::uint8_t*> planes(input.planeCount());
  for (int i = 0; i < input.planeCount(); ++i) planes[i] = input.plane(i);
  return convert(planes.data(), input.frameLength(), output);
}

std::uint32_t AudioConverter::convert(const std::uint8_t* const* planes, std::uint32_t frames, PCMBuffer& output) {
  const std::uint32_t start = output.frameLength();
  std::vector<std::uint8_t*> out(output.planeCount());
  const int stride = output.format().bytesPerFramePerPlane();
  // Skips the frames already present: after 100 frames, planar float continues at byte 400 of each
  // plane, interleaved stereo float at byte 800 of the one plane.
  for (int i = 0; i < output.planeCount(); ++i) out[i] = output.plane(i) + static_cast<std::size_t>(start) * stride;
  const int made = swr_convert(swr_, out.data(), static_cast<int>(output.frameCapacity() - start),
                               const_cast<const std::uint8_t**>(planes), static_cast<int>(frames));
  throwIfFFmpegError(made, "AudioConverter");
  output.setFrameLength(start + static_cast<std::uint32_t>(made));
  return static_cast<std::uint32_t>(made);
}

// Null input tells swr_convert() that the stream has ended, which makes it release its delayed
// samples.
std::uint32_t AudioConverter::flush(PCMBuffer& output) { return convert(nullptr, 0, output); }

}  // namespace pelorin::media
