#pragma once
// Keeps the sound in memory for tests: up to a capacity fixed at creation
// (nothing is allocated on the I/O thread); later frames are counted as
// dropped. Frames are stored with the channel count of the first write.
#include <atomic>
#include <cstddef>
#include <mutex>
#include <vector>

#include "OutputSink.h"

namespace pelorin::sim {

class MemorySink : public OutputSink {
 public:
  explicit MemorySink(std::size_t capacityFrames, std::uint32_t channels = 2);

  void write(const float* interleaved, std::uint32_t frames, std::uint32_t channels,
             double sampleRate) noexcept override;

  // Interleaved frames kept so far (a copy; call from any thread).
  std::vector<float> samples() const;
  std::size_t frameCount() const { return kept_.load(std::memory_order_acquire); }
  std::uint32_t channels() const { return channels_; }
  double sampleRate() const { return sampleRate_.load(std::memory_order_relaxed); }
  std::uint64_t framesDropped() const { return dropped_.load(std::memory_order_relaxed); }
  std::uint64_t writes() const { return writes_.load(std::memory_order_relaxed); }

 private:
  std::vector<float> buffer_;
  std::size_t capacityFrames_;
  std::uint32_t channels_;
  std::atomic<std::size_t> kept_{0};
  std::atomic<std::uint64_t> dropped_{0};
  std::atomic<std::uint64_t> writes_{0};
  std::atomic<double> sampleRate_{0};
};

}  // namespace pelorin::sim
