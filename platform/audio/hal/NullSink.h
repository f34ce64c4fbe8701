/*
 * Drops each block unread and adds its frame count to a relaxed atomic, so another thread can poll
 * the total while writes go on.
 */
#pragma once
#include <atomic>

#include "OutputSink.h"

namespace pelorin::sim {

// Discards the sound, counting the frames.
class NullSink : public OutputSink {
 public:
  void write(const float*, std::uint32_t frames, std::uint32_t, double) noexcept override {
    frames_.fetch_add(frames, std::memory_order_relaxed);
  }
  std::uint64_t framesWritten() const { return frames_.load(std::memory_order_relaxed); }

 private:
  std::atomic<std::uint64_t> frames_{0};
};

}  // namespace pelorin::sim
