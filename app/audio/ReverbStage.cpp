/*
 * Sets up a stereo reverb unit on the main thread and runs it in place on the render thread.
 * setUp() configures the unit fully before publishing its pointer through ready_, and render()
 * does nothing until it sees that pointer. For each block, render() records the work arrays in
 * inputContext_ and lists the same arrays as output; the unit then pulls its input through
 * inputCallback(), which reads that context.
 */
#include "ReverbStage.h"

#include "ReverbUnit.h"
#include "StereoInputFeed.h"
#include "log/Logger.h"

namespace pelorin::audio {

namespace {
// The reverb's set-up is part of the audio engine's.
const log::Logger& logger() {
  static const log::Logger instance("AudioEngine");
  return instance;
}
}  // namespace

using units::ReverbUnit;
using units::Scope;
using units::Status;
using units::statusCode;

ReverbStage::ReverbStage(const units::ComponentRegistry& registry) : registry_(registry) {}

bool ReverbStage::setUp(double sampleRate, float dryWetMix, SpatialEnvironment environment) {
  // A failed set-up leaves unit_ null, so a later call starts again; after a success, further
  // calls change nothing, not even the mix or room.
  if (unit_) return isReady();
  const auto component =
      registry_.find({units::kEffectType, units::kReverbSubtype, units::kSystemManufacturer});
  if (!component) {
    logger().error("MatrixReverb component not found");
    return false;
  }
  auto created = registry_.instantiate(*component);
  if (!created || !*created) {
    // A result that holds a null unit carries no error code of its own, so it is logged as
    // instantiationFailed.
    logger().error("Failed to create MatrixReverb AU: %d", statusCode(created ? Status::instantiationFailed : created.error()));
    return false;
  }
  std::unique_ptr<units::EffectUnit> unit = std::move(*created);
  const auto format = units::StreamFormat::planarFloat(sampleRate, 2);
  unit->setStreamFormat(Scope::input, 0, format);
  unit->setStreamFormat(Scope::output, 0, format);
  // The 4096 frames equal OutputRenderer::kMaxSliceFrames, so a full slice fits in one render
  // call.
  unit->setMaximumFramesPerSlice(kMaxFrames);
  if (const Status s = unit->setInputCallback(&ReverbStage::inputCallback, this); s != Status::ok)
    logger().error("Failed to set reverb render callback: %d", statusCode(s));
  if (const Status s = unit->initialize(); s != Status::ok) {
    logger().error("Failed to initialize reverb AU: %d", statusCode(s));
    return false;
  }
  // unit_ must be set first, because applyParameters() returns early without it.
  unit_ = std::move(unit);
  // The render thread gets the unit with the user's room and mix already set.
  applyParameters(dryWetMix, environment);
  // The release store pairs with the acquire load in render(): a render thread that sees the
  // pointer also sees the finished set-up.
  ready_.store(unit_.get(), std::memory_order_release);
  logger().info("Reverb AudioUnit initialized with render callback");
  return true;
}

void ReverbStage::applyParameters(float dryWetMix, SpatialEnvironment environment) {
  if (!unit_) return;
  const RoomReverbParameters room = roomReverbParameters(environment);
  const std::pair<units::ParameterId, float> writes[] = {
      {ReverbUnit::kDryWetMix, dryWetMix},         {ReverbUnit::kDecayTimeAt0Hz, room.decayAt0Hz},
      {ReverbUnit::kDecayTimeAtNyquist, room.decayAtNyquist}, {ReverbUnit::kMinDelayTime, room.minDelay},
      {ReverbUnit::kMaxDelayTime, room.maxDelay},  {ReverbUnit::kGain, room.gain},
  };
  for (const auto& [id, value] : writes) unit_->setParameter(id, Scope::global, 0, value, 0);
}

void ReverbStage::render(float* left, float* right, std::uint32_t n, const units::AudioTimeStamp& time) noexcept {
  units::EffectUnit* unit = ready_.load(std::memory_order_acquire);
  if (!unit) return;
  // Both members must be filled before the unit renders, since it calls inputCallback() for its
  // input during that call.
  inputContext_ = {left, right, n};
  bufferList_ = units::AudioBufferList::stereo(left, right, n);
  units::RenderFlags flags = 0;
  unit->render(&flags, time, 0, n, bufferList_);
}

void ReverbStage::render(const sim::AudioTimeStamp& timeStamp, const ReverbInputContext& input,
                         sim::AudioBufferList&) noexcept {
  const units::AudioTimeStamp time{timeStamp.sampleTime, timeStamp.hostTime,
                                   units::kTimeStampSampleTimeValid | units::kTimeStampHostTimeValid};
  render(input.left, input.right, input.frameCount, time);
}

units::Status ReverbStage::inputCallback(void* context, units::RenderFlags*, const units::AudioTimeStamp*,
                                         std::uint32_t, std::uint32_t frames, units::AudioBufferList* data) {
  const auto* self = static_cast<const ReverbStage*>(context);
  const ReverbInputContext& in = self->inputContext_;
  // The frames requested and the block's own length are passed separately, as the two may differ.
  feedStereoInput(in.left, in.right, in.frameCount, frames, data, PlanarSources::bothOrNone);
  return Status::ok;
}

}  // namespace pelorin::audio
