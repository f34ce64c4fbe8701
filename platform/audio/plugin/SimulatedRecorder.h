#pragma once
// A simulated application that records from a device's input: keeps, up to a
// capacity fixed at creation, every frame read-input returned to it.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "IOClient.h"

namespace pelorin::sim {

class SimulatedRecorder : public IOClient {
 public:
  explicit SimulatedRecorder(std::size_t capacityFrames);

  bool consumesInput() const override { return true; }
  void consumeInput(const float* interleaved, const IOCycle& cycle) noexcept override;

  // Interleaved stereo frames kept so far (a copy).
  std::vector<float> frames() const;
  std::size_t frameCount() const { return kept_.load(std::memory_order_acquire); }
  // Frames that arrived after the capacity was reached.
  std::uint64_t framesDropped() const { return dropped_.load(std::memory_order_relaxed); }
  std::uint64_t cycles() const { return cycles_.load(std::memory_order_relaxed); }

 private:
  std::vector<float> buffer_;  // allocated once
  std::atomic<std::size_t> kept_{0};
  std::atomic<std::uint64_t> dropped_{0};
  std::atomic<std::uint64_t> cycles_{0};
};

}  // namespace pelorin::sim
