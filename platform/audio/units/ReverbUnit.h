#pragma once
// The platform's built-in room reverb: a feedback-delay-network tail mixed
// with the dry signal; at 0 dB gain the fully wet signal is as loud as the
// dry one, whatever the room. Parameters (global scope, element 0):
//   0 dry/wet mix, percent of wet signal     3 maximum delay time, seconds
//   1 gain of the wet signal, dB             4 decay time at 0 Hz, seconds
//   2 minimum delay time, seconds            5 decay time at Nyquist, seconds
// They may be set from any thread while the unit renders; the render thread
// picks a change up at its next block.
#include <array>
#include <atomic>

#include "EffectUnit.h"
#include "FeedbackDelayNetwork.h"

namespace pelorin::units {

class ReverbUnit : public EffectUnit {
 public:
  enum Parameter : ParameterId {
    kDryWetMix = 0,
    kGain = 1,
    kMinDelayTime = 2,
    kMaxDelayTime = 3,
    kDecayTimeAt0Hz = 4,
    kDecayTimeAtNyquist = 5,
  };
  static constexpr std::size_t kParameterCount = 6;

  ReverbUnit();

  std::vector<ParameterInfo> parameters() const override;
  Status setParameter(ParameterId id, Scope scope, std::uint32_t element, float value,
                      std::uint32_t bufferOffset = 0) override;
  std::expected<float, Status> parameter(ParameterId id) const override;

  // Main thread, for tests: the network's current line lengths.
  const FeedbackDelayNetwork& network() const { return network_; }

 protected:
  Status allocate() override;
  void deallocate() override;
  Status process(const float* const* input, float* const* output, std::uint32_t frames,
                 const AudioTimeStamp& time) noexcept override;

 private:
  void applyShapeIfChanged() noexcept;

  std::array<std::atomic<float>, kParameterCount> values_;
  std::atomic<std::uint32_t> version_{1};
  std::uint32_t appliedVersion_ = 0;  // render thread
  FeedbackDelayNetwork network_;
  std::vector<float> wet_;  // 2 x maximum frames
};

}  // namespace pelorin::units
