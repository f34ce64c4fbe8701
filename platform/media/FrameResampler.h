#pragma once
// Converts decoded audio frames to one fixed output (channel layout, sample
// format, rate), whatever layout, sample format and rate each frame arrives
// in. Decoders may change all three in the middle of a stream (an MP3 whose
// frames go from stereo to mono, a spliced file), and a converter set up for
// one input layout would read planes that a later frame does not have; so
// the converter is made anew whenever a frame differs from the one before,
// and what the old one still held comes out first.
//
// Used by both media readers (AssetReader and the audio graph's file reader).
#include <cstdint>
#include <memory>

struct AVChannelLayout;
struct AVFrame;

namespace pelorin::media {

class FrameResampler {
 public:
  // Input rates outside this range are refused: a hostile header claiming
  // 1 Hz would make every frame hours long at the output rate.
  static constexpr int kMinRate = 1000;
  static constexpr int kMaxRate = 768000;
  static constexpr int kMaxChannels = 64;

  // `outFormat` is an AVSampleFormat. A layout without a channel order
  // stands for the default layout of its channel count. Throws MediaError
  // for an output no converter takes.
  FrameResampler(const AVChannelLayout& outLayout, int outFormat, int outRate);
  ~FrameResampler();
  FrameResampler(const FrameResampler&) = delete;
  FrameResampler& operator=(const FrameResampler&) = delete;

  static bool plausibleRate(int rate) { return rate >= kMinRate && rate <= kMaxRate; }

  // Gets ready for `frame`: the same converter when its layout, sample
  // format and rate are those of the frame before, else a new one. Throws
  // MediaError for a frame no converter takes (no channels, too many, a rate
  // out of range, no samples).
  void prepare(const AVFrame& frame);
  // After prepare(): the most frames convert() can give for `frame`,
  // including what a replaced converter still holds.
  int outputBound(const AVFrame& frame) const;
  // After prepare(): writes at most `capacity` frames into `out` (one
  // pointer per plane of the output format); returns the frames written.
  int convert(const AVFrame& frame, std::uint8_t** out, int capacity);

  // At the end of the input: what the converter still holds, and writing it.
  int heldBound() const;
  int flush(std::uint8_t** out, int capacity);

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace pelorin::media
