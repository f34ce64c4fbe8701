/*
 * Converts audio frames of changing input to one output form through libswresample. For each frame
 * the caller runs prepare(), sizes its buffer by outputBound() and calls convert(); after the last
 * frame it uses heldBound() and flush(). State keeps up to two converters: when the input changes,
 * prepare() sets the working one aside, and the next convert() or flush() drains it ahead of the
 * new one, so the samples stay in order.
 */
#include "FrameResampler.h"

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/frame.h>
#include <libavutil/samplefmt.h>
#include <libswresample/swresample.h>
}

#include <array>
#include <string>

#include "MediaError.h"

namespace pelorin::media {
namespace {

struct SwrFree {
  void operator()(SwrContext* context) const { swr_free(&context); }
};
using Converter = std::unique_ptr<SwrContext, SwrFree>;

// A layout the converter can work with: `layout` itself, or the default
// layout of its channel count when it names no order (or is malformed).
AVChannelLayout usableLayout(const AVChannelLayout& layout) {
  // The caller owns the result and must pass it to av_channel_layout_uninit(), since a copied
  // custom layout can hold allocated memory.
  AVChannelLayout usable{};
  if (layout.order == AV_CHANNEL_ORDER_UNSPEC || av_channel_layout_check(&layout) != 1 ||
      av_channel_layout_copy(&usable, &layout) < 0)
    av_channel_layout_default(&usable, layout.nb_channels);
  return usable;
}

}  // namespace

struct FrameResampler::State {
  AVChannelLayout outLayout{};
  AVSampleFormat outFormat = AV_SAMPLE_FMT_NONE;
  int outRate = 0;
  Converter current;
  Converter retiring;  // replaced by `current`; what it holds comes out first
  // The input `current` was made for.
  AVChannelLayout inLayout{};
  int inFormat = AV_SAMPLE_FMT_NONE;
  int inRate = 0;

  ~State() {
    av_channel_layout_uninit(&outLayout);
    av_channel_layout_uninit(&inLayout);
  }

  // Compares the layout as it arrived, not as usableLayout() would give it: a layout without an
  // order differs from its default, so comparing those would rebuild the converter for every such
  // frame.
  bool takes(const AVFrame& frame) const {
    return current && frame.format == inFormat && frame.sample_rate == inRate &&
           av_channel_layout_compare(&frame.ch_layout, &inLayout) == 0;
  }

  Converter make(const AVFrame& frame) {
    AVChannelLayout in = usableLayout(frame.ch_layout);
    SwrContext* raw = nullptr;
    int result = swr_alloc_set_opts2(&raw, &outLayout, outFormat, outRate, &in,
                                     static_cast<AVSampleFormat>(frame.format), frame.sample_rate, 0, nullptr);
    // Owned before anything can throw, so a failed swr_init() still frees the context. `in` can go
    // next because the context keeps its own copy.
    Converter made(raw);
    av_channel_layout_uninit(&in);
    if (result >= 0) result = swr_init(raw);
    throwIfFFmpegError(result, "audio conversion");
    return made;
  }

  // The output planes moved on by `frames` frames.
  std::array<std::uint8_t*, kMaxChannels> advanced(std::uint8_t** out, int frames) const {
    std::array<std::uint8_t*, kMaxChannels> planes{};
    const bool planar = av_sample_fmt_is_planar(outFormat);
    const int count = planar ? outLayout.nb_channels : 1;
    // Bytes to skip in each plane. For 100 frames of 16-bit stereo that is 100 * 2 = 200 in each
    // of two planar planes, or 100 * 2 * 2 = 400 in the single packed one.
    const std::ptrdiff_t step =
        static_cast<std::ptrdiff_t>(frames) * av_get_bytes_per_sample(outFormat) * (planar ? 1 : outLayout.nb_channels);
    for (int p = 0; p < count; ++p) planes[static_cast<std::size_t>(p)] = out[p] + step;
    return planes;
  }
};

FrameResampler::FrameResampler(const AVChannelLayout& outLayout, int outFormat, int outRate)
    : state_(std::make_unique<State>()) {
  if (outLayout.nb_channels <= 0 || outLayout.nb_channels > kMaxChannels)
    throw MediaError("audio conversion: unsupported output channel count " + std::to_string(outLayout.nb_channels));
  if (outRate <= 0 || outRate > kMaxRate) throw MediaError("audio conversion: unsupported output rate");
  state_->outLayout = usableLayout(outLayout);
  state_->outFormat = static_cast<AVSampleFormat>(outFormat);
  state_->outRate = outRate;
}

FrameResampler::~FrameResampler() = default;

void FrameResampler::prepare(const AVFrame& frame) {
  State& s = *state_;
  const int channels = frame.ch_layout.nb_channels;
  if (channels <= 0 || channels > kMaxChannels)
    throw MediaError("audio conversion: unsupported channel count " + std::to_string(channels));
  if (!plausibleRate(frame.sample_rate))
    throw MediaError("audio conversion: unsupported sample rate " + std::to_string(frame.sample_rate) + " Hz");
  if (frame.format < 0 || frame.format >= AV_SAMPLE_FMT_NB || frame.nb_samples <= 0 || !frame.extended_data)
    throw MediaError("audio conversion: a frame without samples");
  if (s.takes(frame)) return;

  // The new converter and the layout copy are both made before the state changes, so a throw from
  // either leaves the old converter and its description in step.
  Converter next = s.make(frame);
  AVChannelLayout layout{};
  throwIfFFmpegError(av_channel_layout_copy(&layout, &frame.ch_layout), "audio conversion");
  av_channel_layout_uninit(&s.inLayout);
  s.inLayout = layout;
  s.inFormat = frame.format;
  s.inRate = frame.sample_rate;
  // A converter replaced before it was drained loses what it held: only
  // the one just before the new input is kept.
  s.retiring = std::move(s.current);
  s.current = std::move(next);
}

int FrameResampler::outputBound(const AVFrame& frame) const {
  const State& s = *state_;
  if (!s.current) throw MediaError("audio conversion: not prepared");
  // Asking with 0 input samples bounds what is already buffered. If that is 20 and the frame can
  // yield 1100, the caller needs room for 1120 frames.
  const int held = s.retiring ? swr_get_out_samples(s.retiring.get(), 0) : 0;
  throwIfFFmpegError(held, "audio conversion");
  const int coming = swr_get_out_samples(s.current.get(), frame.nb_samples);
  throwIfFFmpegError(coming, "audio conversion");
  return held + coming;
}

int FrameResampler::convert(const AVFrame& frame, std::uint8_t** out, int capacity) {
  State& s = *state_;
  if (!s.current) throw MediaError("audio conversion: not prepared");
  int written = 0;
  // The old converter gets one draining call and is then dropped, even when the call fails, so
  // what does not fit in `capacity` is lost; a buffer of outputBound() frames avoids that.
  if (s.retiring) {
    written = swr_convert(s.retiring.get(), out, capacity, nullptr, 0);
    s.retiring.reset();
    throwIfFFmpegError(written, "audio conversion");
  }
  auto rest = s.advanced(out, written);
  const int made = swr_convert(s.current.get(), rest.data(), capacity - written,
                               const_cast<const std::uint8_t**>(frame.extended_data), frame.nb_samples);
  throwIfFFmpegError(made, "audio conversion");
  return written + made;
}

// Both converters count, because prepare() may have run with no convert() after it; before the
// first prepare() the sum is 0.
int FrameResampler::heldBound() const {
  const State& s = *state_;
  int held = 0;
  for (SwrContext* context : {s.retiring.get(), s.current.get()}) {
    if (!context) continue;
    const int frames = swr_get_out_samples(context, 0);
    throwIfFFmpegError(frames, "audio conversion");
    held += frames;
  }
  return held;
}

int FrameResampler::flush(std::uint8_t** out, int capacity) {
  State& s = *state_;
  int written = 0;
  // Oldest audio first: each converter writes behind the one before it, and the null input makes
  // swr_convert() give out what it holds.
  for (Converter* context : {&s.retiring, &s.current}) {
    if (!*context) continue;
    auto rest = s.advanced(out, written);
    const int drained = swr_convert(context->get(), rest.data(), capacity - written, nullptr, 0);
    throwIfFFmpegError(drained, "audio conversion");
    written += drained;
  }
  s.retiring.reset();
  return written;
}

}  // namespace pelorin::media
