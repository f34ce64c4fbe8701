#pragma once
// An output ring in ordinary memory, laid out and initialised as the driver
// initialises the ring file, with a writer that plays the driver's
// write-mix: frames first, then the write head with release order.
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>

#include "PelorinSharedRing.h"

namespace pelorin::testing {

class MemoryRing {
 public:
  MemoryRing() : ring_(std::make_unique<ring::PelorinSharedAudio>()) {
    std::memset(static_cast<void*>(ring_.get()), 0, sizeof(ring::PelorinSharedAudio));
    ring_->capacity = ring::kCapacity;
    ring_->channelCount = ring::kChannelCount;
    ring_->sampleRate = ring::kInitialSampleRate;
    ring_->ready = 1;
  }

  ring::PelorinSharedAudio* get() { return ring_.get(); }
  ring::PelorinSharedAudio& operator*() { return *ring_; }
  ring::PelorinSharedAudio* operator->() { return ring_.get(); }

  std::int64_t writeHead() { return ring::atomicField(ring_->writeHead).load(std::memory_order_acquire); }
  void setWriteHead(std::int64_t w) { ring::atomicField(ring_->writeHead).store(w, std::memory_order_release); }

  // The value of frame k, channel c, as written by write() without a source.
  static float sampleOf(std::int64_t k, int c) {
    return static_cast<float>(((k * 7919 + c * 104729) % 20011) - 10005) / 10005.0f;
  }

  // Appends `frames` frames; source(k, c) gives frame k's sample of channel c.
  void write(std::uint32_t frames, const std::function<float(std::int64_t, int)>& source = sampleOf) {
    const std::int64_t w = writeHead();
    for (std::uint32_t i = 0; i < frames; ++i) {
      const std::int64_t k = w + i;
      const auto slot = static_cast<std::size_t>(k % ring::kCapacity);
      ring_->samples[2 * slot] = source(k, 0);
      ring_->samples[2 * slot + 1] = source(k, 1);
    }
    setWriteHead(w + frames);
  }

  // Appends frames from an interleaved buffer without a std::function (for
  // real-time writers in tests that count allocations).
  void writeInterleaved(const float* samples, std::uint32_t frames) {
    const std::int64_t w = writeHead();
    for (std::uint32_t i = 0; i < frames; ++i) {
      const auto slot = static_cast<std::size_t>((w + i) % ring::kCapacity);
      ring_->samples[2 * slot] = samples[2 * i];
      ring_->samples[2 * slot + 1] = samples[2 * i + 1];
    }
    setWriteHead(w + frames);
  }

 private:
  std::unique_ptr<ring::PelorinSharedAudio> ring_;
};

}  // namespace pelorin::testing
