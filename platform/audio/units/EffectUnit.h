#pragma once
// An effect unit: configured on the main thread (formats, maximum frames per
// slice, input callback, initialise), then rendered on the render thread. A
// render pulls its input through the input callback into the unit's own
// buffers before it writes the output, so the output buffers may be the very
// memory the callback reads from.
//
// Parameters and the bypass switch may be set from the main thread while the
// unit renders; everything else is configured before initialise().
#include <atomic>
#include <expected>
#include <vector>

#include "UnitTypes.h"

namespace pelorin::units {

class EffectUnit {
 public:
  static constexpr std::uint32_t kDefaultMaximumFrames = 1156;

  virtual ~EffectUnit() = default;
  EffectUnit(const EffectUnit&) = delete;
  EffectUnit& operator=(const EffectUnit&) = delete;

  // Main thread, before initialise(). Element 0 only.
  Status setStreamFormat(Scope scope, std::uint32_t element, const StreamFormat& format);
  Status setMaximumFramesPerSlice(std::uint32_t frames);
  Status setInputCallback(RenderCallback callback, void* context);

  Status initialize();
  void uninitialize();
  bool isInitialized() const { return initialized_; }

  // Render thread. `data` must hold one planar buffer per output channel of
  // at least `frames` samples.
  Status render(RenderFlags* flags, const AudioTimeStamp& time, std::uint32_t bus, std::uint32_t frames,
                AudioBufferList& data) noexcept;

  // Any thread; global scope, element 0.
  virtual std::vector<ParameterInfo> parameters() const = 0;
  virtual Status setParameter(ParameterId id, Scope scope, std::uint32_t element, float value,
                              std::uint32_t bufferOffset = 0) = 0;
  virtual std::expected<float, Status> parameter(ParameterId id) const = 0;

  // A bypassed unit copies its input to its output.
  void setBypass(bool bypass) { bypass_.store(bypass, std::memory_order_relaxed); }
  bool bypass() const { return bypass_.load(std::memory_order_relaxed); }

  const StreamFormat& inputFormat() const { return inputFormat_; }
  const StreamFormat& outputFormat() const { return outputFormat_; }
  std::uint32_t maximumFramesPerSlice() const { return maxFrames_; }

 protected:
  EffectUnit() = default;

  // The unit's own work. Called by initialize() once the formats and the
  // maximum frame count are fixed; may allocate.
  virtual Status allocate() = 0;
  virtual void deallocate() = 0;
  // Render thread: input[c] and output[c] hold `frames` samples of channel c
  // (channels() of them); input is the unit's own memory. A failure status
  // is handed to the caller, whatever was written to the output.
  virtual Status process(const float* const* input, float* const* output, std::uint32_t frames,
                       const AudioTimeStamp& time) noexcept = 0;
  // Main thread, before initialise(): the output format's rate changed.
  virtual void sampleRateChanged(double /*from*/, double /*to*/) {}

  std::uint32_t channels() const { return outputFormat_.channelsPerFrame; }

 private:
  Status pullInput(RenderFlags* flags, const AudioTimeStamp& time, std::uint32_t frames) noexcept;

  StreamFormat inputFormat_ = StreamFormat::planarFloat(44100);
  StreamFormat outputFormat_ = StreamFormat::planarFloat(44100);
  std::uint32_t maxFrames_ = kDefaultMaximumFrames;
  RenderCallback inputCallback_ = nullptr;
  void* inputContext_ = nullptr;
  bool initialized_ = false;
  std::atomic<bool> bypass_{false};
  std::vector<float> inputStorage_;  // channels x maxFrames, planar
};

}  // namespace pelorin::units
