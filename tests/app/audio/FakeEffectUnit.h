#pragma once
// An effect unit for tests: multiplies its input by a gain, remembers the
// parameter writes (main thread) and the time stamps it rendered at (render
// thread), can be told to fail its renders or to hold a render until
// released (a unit that does not return), and counts live instances.
#include <atomic>
#include <chrono>
#include <thread>
#include <utility>
#include <vector>

#include "EffectUnit.h"

namespace pelorin::audio::testing {

class FakeEffectUnit : public units::EffectUnit {
 public:
  static inline std::atomic<int> liveCount{0};

  FakeEffectUnit() { liveCount.fetch_add(1); }
  ~FakeEffectUnit() override { liveCount.fetch_sub(1); }

  std::atomic<float> gain{1.0f};
  std::atomic<bool> failRenders{false};
  std::atomic<bool> failInitialize{false};
  std::atomic<int> renders{0};
  std::atomic<bool> holdRenders{false};
  std::atomic<bool> holding{false};  // a render is held
  std::vector<std::pair<units::ParameterId, float>> parameterWrites;
  std::vector<double> sampleTimes;  // read only after the render thread stopped

  std::vector<units::ParameterInfo> parameters() const override { return {}; }
  units::Status setParameter(units::ParameterId id, units::Scope, std::uint32_t, float value,
                             std::uint32_t) override {
    parameterWrites.emplace_back(id, value);
    return units::Status::ok;
  }
  std::expected<float, units::Status> parameter(units::ParameterId) const override { return 0.0f; }

 protected:
  units::Status allocate() override {
    return failInitialize ? units::Status::initializationFailed : units::Status::ok;
  }
  void deallocate() override {}
  units::Status process(const float* const* input, float* const* output, std::uint32_t frames,
                        const units::AudioTimeStamp& time) noexcept override {
    renders.fetch_add(1);
    if (holdRenders) {
      holding = true;
      while (holdRenders) std::this_thread::sleep_for(std::chrono::milliseconds(1));
      holding = false;
    }
    if (sampleTimes.size() < sampleTimes.capacity()) sampleTimes.push_back(time.sampleTime);
    const float g = failRenders ? 1234.0f : gain.load();
    for (std::uint32_t c = 0; c < channels(); ++c)
      for (std::uint32_t i = 0; i < frames; ++i) output[c][i] = input[c][i] * g;
    return failRenders ? units::Status::invalidProperty : units::Status::ok;
  }
};

}  // namespace pelorin::audio::testing
