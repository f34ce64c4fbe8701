/*
 * Runs the input through the delay network into a wet buffer, then mixes that with the dry signal.
 * Setters store clamped values in atomics and raise a version number; rendering compares that
 * number at the start of each block and reshapes the network only when it has changed. Mix and
 * gain are read directly in each block. allocate() has to come before process(), because it
 * prepares the network and sizes the wet buffer.
 */
#include "ReverbUnit.h"

#include <algorithm>
#include <cmath>

namespace pelorin::units {
namespace {

// setParameter() indexes this table by parameter id, so the rows must stay in the order of the
// Parameter enum.
const std::array<ParameterInfo, ReverbUnit::kParameterCount>& parameterTable() {
  static const std::array<ParameterInfo, ReverbUnit::kParameterCount> table = {{
      {ReverbUnit::kDryWetMix, "mix", "Dry/Wet Mix", 0.0f, 100.0f, 100.0f},
      {ReverbUnit::kGain, "gain", "Gain", -20.0f, 20.0f, 0.0f},
      {ReverbUnit::kMinDelayTime, "minDelay", "Min Delay Time", 0.0001f, 1.0f, 0.008f},
      {ReverbUnit::kMaxDelayTime, "maxDelay", "Max Delay Time", 0.0001f, 1.0f, 0.05f},
      {ReverbUnit::kDecayTimeAt0Hz, "decay0", "Decay Time At 0 Hz", 0.001f, 20.0f, 1.0f},
      {ReverbUnit::kDecayTimeAtNyquist, "decayNyquist", "Decay Time At Nyquist", 0.001f, 20.0f, 0.5f},
  }};
  return table;
}

}  // namespace

ReverbUnit::ReverbUnit() {
  for (const auto& info : parameterTable()) values_[info.id].store(info.defaultValue);
}

std::vector<ParameterInfo> ReverbUnit::parameters() const {
  return {parameterTable().begin(), parameterTable().end()};
}

Status ReverbUnit::setParameter(ParameterId id, Scope scope, std::uint32_t element, float value, std::uint32_t) {
  if (id >= kParameterCount || scope != Scope::global || element != 0) return Status::invalidParameter;
  // std::clamp would let a NaN through, so non-finite values are refused first. Finite values out
  // of range are accepted and limited: a gain of 35 is stored as 20.
  if (!std::isfinite(value)) return Status::invalidParameter;
  const ParameterInfo& info = parameterTable()[id];
  values_[id].store(std::clamp(value, info.minimum, info.maximum), std::memory_order_relaxed);
  // Raised after the value is stored. The release here pairs with the acquire in
  // applyShapeIfChanged(), so whoever sees the new version also sees the value.
  version_.fetch_add(1, std::memory_order_release);
  return Status::ok;
}

std::expected<float, Status> ReverbUnit::parameter(ParameterId id) const {
  if (id >= kParameterCount) return std::unexpected(Status::invalidParameter);
  return values_[id].load(std::memory_order_relaxed);
}

Status ReverbUnit::allocate() {
  network_.prepare(outputFormat().sampleRate);
  // Both wet channels lie back to back: with 512 frames per slice this is 1024 floats, and the
  // right channel starts at 512.
  wet_.assign(2 * static_cast<std::size_t>(maximumFramesPerSlice()), 0.0f);
  // Versions start at 1, so 0 makes the next call shape the freshly prepared network even if no
  // parameter was ever set.
  appliedVersion_ = 0;
  applyShapeIfChanged();
  return Status::ok;
}

void ReverbUnit::deallocate() {
  network_ = FeedbackDelayNetwork{};
  wet_ = {};
}

void ReverbUnit::applyShapeIfChanged() noexcept {
  // The version is read before the values. A change that lands in between raises it again, and the
  // next block applies the shape once more.
  const std::uint32_t version = version_.load(std::memory_order_acquire);
  if (version == appliedVersion_) return;
  appliedVersion_ = version;
  auto value = [&](Parameter p) { return double(values_[p].load(std::memory_order_relaxed)); };
  network_.setShape(value(kMinDelayTime), value(kMaxDelayTime), value(kDecayTimeAt0Hz), value(kDecayTimeAtNyquist));
}

Status ReverbUnit::process(const float* const* input, float* const* output, std::uint32_t frames,
                         const AudioTimeStamp&) noexcept {
  applyShapeIfChanged();
  const bool stereo = channels() == 2;
  const float* inL = input[0];
  const float* inR = stereo ? input[1] : input[0];
  float* wetL = wet_.data();
  float* wetR = wet_.data() + maximumFramesPerSlice();
  network_.process(inL, inR, wetL, wetR, frames);

  const float mix = values_[kDryWetMix].load(std::memory_order_relaxed) / 100.0f;
  // Decibels to a linear factor: -20 dB gives 0.1. With a mix of 25, dry is then 0.75 and wet is
  // 0.025 times the network's gain.
  const float gain = std::pow(10.0f, values_[kGain].load(std::memory_order_relaxed) / 20.0f);
  // The network's own gain brings every room to the dry signal's loudness;
  // the gain parameter is on top of that.
  const float dry = 1.0f - mix, wet = mix * gain * network_.wetGain();
  for (std::uint32_t i = 0; i < frames; ++i) output[0][i] = dry * inL[i] + wet * wetL[i];
  if (stereo)
    for (std::uint32_t i = 0; i < frames; ++i) output[1][i] = dry * inR[i] + wet * wetR[i];
  return Status::ok;
}

}  // namespace pelorin::units
