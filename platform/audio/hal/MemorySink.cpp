/*
 * Appends each block behind the frames already kept until the preallocated buffer is full, and
 * lets another thread copy out what is there. The release store of kept_ after the copying pairs
 * with the acquire load in samples(), so a reader sees finished frames only; this relies on a
 * single writing thread.
 */
#include "MemorySink.h"

#include <algorithm>
#include <cstring>

namespace pelorin::sim {

MemorySink::MemorySink(std::size_t capacityFrames, std::uint32_t channels)
    : buffer_(capacityFrames * channels), capacityFrames_(capacityFrames), channels_(channels) {}

void MemorySink::write(const float* interleaved, std::uint32_t frames, std::uint32_t channels,
                       double sampleRate) noexcept {
  writes_.fetch_add(1, std::memory_order_relaxed);
  sampleRate_.store(sampleRate, std::memory_order_relaxed);
  const std::size_t kept = kept_.load(std::memory_order_relaxed);
  const std::size_t room = capacityFrames_ - kept;
  // With room for 1000 frames and 900 kept, a block of 256 stores 100 and counts 156 as dropped.
  const std::size_t take = std::min<std::size_t>(frames, room);
  const std::uint32_t copyChannels = std::min(channels, channels_);
  for (std::size_t i = 0; i < take; ++i) {
    float* to = buffer_.data() + (kept + i) * channels_;
    // Zeroing first leaves silence in channels the block lacks.
    std::memset(to, 0, sizeof(float) * channels_);
    std::memcpy(to, interleaved + i * channels, sizeof(float) * copyChannels);
  }
  kept_.store(kept + take, std::memory_order_release);
  dropped_.fetch_add(frames - take, std::memory_order_relaxed);
}

std::vector<float> MemorySink::samples() const {
  const std::size_t kept = kept_.load(std::memory_order_acquire);
  return std::vector<float>(buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(kept * channels_));
}

}  // namespace pelorin::sim
