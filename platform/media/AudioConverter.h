#pragma once
// Converts PCM between formats (sample format, layout, channel count, rate)
// with libswresample. A rate change holds back a few frames inside the
// resampler; flush() hands them out at the end of the stream.
#include <cstdint>
#include <memory>

#include "AudioFormat.h"

struct SwrContext;

namespace pelorin::media {

class AudioConverter {
 public:
  // Throws MediaError when the resampler refuses the pair of formats.
  AudioConverter(const AudioFormat& from, const AudioFormat& to);
  ~AudioConverter();
  AudioConverter(const AudioConverter&) = delete;
  AudioConverter& operator=(const AudioConverter&) = delete;

  const AudioFormat& inputFormat() const { return from_; }
  const AudioFormat& outputFormat() const { return to_; }

  // Converts all of input (in the input format) and appends the result after
  // output's frameLength (output in the output format). Frames that do not
  // fit stay buffered for the next call. Returns the frames appended.
  std::uint32_t convert(const PCMBuffer& input, PCMBuffer& output);
  // Same from raw planes (one pointer per plane of the input format).
  std::uint32_t convert(const std::uint8_t* const* planes, std::uint32_t frames, PCMBuffer& output);
  // Appends what the converter still holds. Returns the frames appended.
  std::uint32_t flush(PCMBuffer& output);
  // Upper bound of the frames convert() can produce for `frames` input.
  std::uint32_t maxOutputFrames(std::uint32_t frames) const;

 private:
  AudioFormat from_;
  AudioFormat to_;
  SwrContext* swr_ = nullptr;
};

}  // namespace pelorin::media
