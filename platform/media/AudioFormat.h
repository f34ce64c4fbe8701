#pragma once
// Audio formats and PCM buffers. A non-interleaved buffer keeps one plane per
// channel; an interleaved one keeps a single plane with the channels' samples
// side by side. Buffers allocate once, at construction.
#include <cstdint>
#include <vector>

namespace pelorin::media {

enum class SampleFormat { float32, int16 };

struct AudioFormat {
  SampleFormat commonFormat = SampleFormat::float32;
  double sampleRate = 48000;
  int channelCount = 2;
  bool interleaved = false;

  int bytesPerSample() const { return commonFormat == SampleFormat::float32 ? 4 : 2; }
  int planeCount() const { return interleaved ? 1 : channelCount; }
  int bytesPerFramePerPlane() const { return bytesPerSample() * (interleaved ? channelCount : 1); }
  bool isValid() const { return sampleRate > 0 && channelCount > 0; }
  friend bool operator==(const AudioFormat&, const AudioFormat&) = default;
};

class PCMBuffer {
 public:
  PCMBuffer(const AudioFormat& format, std::uint32_t frameCapacity);

  const AudioFormat& format() const { return format_; }
  std::uint32_t frameCapacity() const { return frameCapacity_; }
  std::uint32_t frameLength() const { return frameLength_; }
  // Clamped to the capacity.
  void setFrameLength(std::uint32_t frames);

  int planeCount() const { return static_cast<int>(planes_.size()); }
  std::uint8_t* plane(int index) { return planes_[index].data(); }
  const std::uint8_t* plane(int index) const { return planes_[index].data(); }
  // Typed views: channel c's plane (non-interleaved) or the one plane.
  float* floatChannel(int c) { return reinterpret_cast<float*>(plane(format_.interleaved ? 0 : c)); }
  const float* floatChannel(int c) const { return reinterpret_cast<const float*>(plane(format_.interleaved ? 0 : c)); }
  std::int16_t* int16Channel(int c) { return reinterpret_cast<std::int16_t*>(plane(format_.interleaved ? 0 : c)); }
  const std::int16_t* int16Channel(int c) const {
    return reinterpret_cast<const std::int16_t*>(plane(format_.interleaved ? 0 : c));
  }

 private:
  AudioFormat format_;
  std::uint32_t frameCapacity_;
  std::uint32_t frameLength_ = 0;
  std::vector<std::vector<std::uint8_t>> planes_;
};

}  // namespace pelorin::media
