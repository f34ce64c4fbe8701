#pragma once
// A simulated application that plays to a device: a sine tone, or the frames
// of a WAV file loaded into memory at creation (played once, then silence).
// The player renders at the device's rate without resampling.
#include <atomic>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "IOClient.h"

namespace pelorin::sim {

class SimulatedPlayer : public IOClient {
 public:
  // amplitude × sin(2π × frequency × k ÷ rate) for the player's k-th frame,
  // computed in double and stored as float, the same in both channels.
  static std::shared_ptr<SimulatedPlayer> tone(double frequencyHz, float amplitude);
  // Mono files play in both channels; files with more than two channels
  // play their first two.
  static std::expected<std::shared_ptr<SimulatedPlayer>, std::string> wavFile(const std::filesystem::path& path);

  // The k-th frame's sample of a tone, as renderOutput produces it.
  static float toneSample(double frequencyHz, float amplitude, double sampleRate, std::uint64_t k);

  bool producesOutput() const override { return true; }
  void renderOutput(float* interleaved, const IOCycle& cycle) noexcept override;

  std::uint64_t framesPlayed() const { return framesPlayed_.load(std::memory_order_acquire); }
  // True once a file player has played its last frame (never for a tone).
  bool finished() const;

 private:
  SimulatedPlayer() = default;

  double frequency_ = 0;
  float amplitude_ = 0;
  std::vector<float> file_;  // interleaved stereo; empty for a tone
  bool isFile_ = false;
  std::atomic<std::uint64_t> framesPlayed_{0};
};

}  // namespace pelorin::sim
