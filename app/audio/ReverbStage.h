#pragma once
// The output path's reverb stage: the audio engine's one instance of the
// platform's room reverb ("aufx"/"rvb2"/"appl"), its input context and its
// two-buffer list. Set up once on the main thread after the output unit has
// started; from then on the render thread may run it at any time, so the
// unit is published to the render thread only once it is initialised.
#include <atomic>
#include <memory>

#include "ComponentRegistry.h"
#include "ReverbInputContext.h"
#include "ReverbRenderStage.h"
#include "SpatialEnvironment.h"

namespace pelorin::audio {

class ReverbStage : public ReverbRenderStage {
 public:
  static constexpr std::uint32_t kMaxFrames = 4096;

  explicit ReverbStage(const units::ComponentRegistry& registry);

  // Main thread, once: the unit, with the mix and room applied. False
  // (logged) leaves the engine without reverb.
  bool setUp(double sampleRate, float dryWetMix, SpatialEnvironment environment);
  // Main thread: parameter 0 = the mix, then 4, 5, 2, 3 and 1 from the room.
  // Nothing without a unit; the unit's answers are ignored.
  void applyParameters(float dryWetMix, SpatialEnvironment environment);

  // Render thread: whether render() would run the unit.
  bool isReady() const noexcept { return ready_.load(std::memory_order_acquire) != nullptr; }
  // Render thread: runs the unit in place over left/right (n frames). The
  // unit's status is ignored; without a unit nothing happens.
  void render(float* left, float* right, std::uint32_t n, const units::AudioTimeStamp& time) noexcept;
  // The output render path's call: the block in `input`, the output callback's
  // time stamp. The stage keeps its own buffer list over the same samples.
  void render(const sim::AudioTimeStamp& timeStamp, const ReverbInputContext& input,
              sim::AudioBufferList& buffers) noexcept override;

  // The unit's input callback (context: the stage).
  static units::Status inputCallback(void* context, units::RenderFlags* flags, const units::AudioTimeStamp* time,
                                     std::uint32_t bus, std::uint32_t frames, units::AudioBufferList* data);

  // Main thread, for tests and the reverb panel: the unit, or null.
  units::EffectUnit* unit() const { return unit_.get(); }
  // Render thread: the block the input callback hands out.
  ReverbInputContext& inputContext() { return inputContext_; }

 private:
  const units::ComponentRegistry& registry_;
  std::unique_ptr<units::EffectUnit> unit_;
  std::atomic<units::EffectUnit*> ready_{nullptr};
  ReverbInputContext inputContext_;  // render thread
  units::AudioBufferList bufferList_;  // render thread
};

}  // namespace pelorin::audio
