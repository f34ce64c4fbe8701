/*
 * Appends each cycle's stereo frames to a buffer sized at construction, so consumeInput never
 * allocates; kept_ marks where the next frames go and how far readers may look.
 */
#include "SimulatedRecorder.h"

#include <algorithm>

namespace pelorin::sim {

SimulatedRecorder::SimulatedRecorder(std::size_t capacityFrames) : buffer_(capacityFrames * 2) {}

void SimulatedRecorder::consumeInput(const float* interleaved, const IOCycle& cycle) noexcept {
  cycles_.fetch_add(1, std::memory_order_relaxed);
  const std::size_t kept = kept_.load(std::memory_order_relaxed);
  const std::size_t room = buffer_.size() / 2 - kept;
  const std::size_t frames = std::min<std::size_t>(room, cycle.frameCount);
  std::copy_n(interleaved, frames * 2, buffer_.begin() + static_cast<std::ptrdiff_t>(kept * 2));
  // With room for 100 frames, a 256-frame cycle keeps the first 100 and counts 156 as dropped.
  dropped_.fetch_add(cycle.frameCount - frames, std::memory_order_relaxed);
  // Stored after the copy with release order, so a reader that acquires the count also sees those
  // samples.
  kept_.store(kept + frames, std::memory_order_release);
}

std::vector<float> SimulatedRecorder::frames() const {
  const std::size_t kept = kept_.load(std::memory_order_acquire);
  return std::vector<float>(buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(kept * 2));
}

}  // namespace pelorin::sim
