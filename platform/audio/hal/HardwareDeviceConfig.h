#pragma once
// One simulated hardware device as the configuration describes it.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "AudioTypes.h"

namespace pelorin::sim {

struct HardwareDeviceConfig {
  // Where an output device's sound goes.
  struct Sink {
    enum class Kind { Null, WavFile, Memory };
    Kind kind = Kind::Null;
    std::filesystem::path path;        // WavFile
    std::uint64_t memoryFrames = 0;    // Memory: capacity
  };
  // What an input device hears (played by the input unit).
  struct Source {
    enum class Kind { Silence, Tone, WavFile };
    Kind kind = Kind::Silence;
    double frequency = 440.0;  // Tone
    float amplitude = 0.1f;    // Tone
    std::filesystem::path path;  // WavFile
  };

  static constexpr std::uint32_t kMinBufferFrames = 16;
  static constexpr std::uint32_t kMaxBufferFrames = 8192;

  std::string name;
  std::string uid;
  std::string manufacturer = "Simulated";
  FourCC transportType = transport::kBuiltIn;
  std::uint32_t outputChannels = 0;
  std::uint32_t inputChannels = 0;
  double nominalSampleRate = 48000.0;
  std::vector<double> availableSampleRates = {44100.0, 48000.0, 88200.0, 96000.0};
  std::uint32_t bufferFrameSize = 512;
  std::uint32_t latency = 0;       // frames
  std::uint32_t safetyOffset = 0;  // frames
  float volume = 1.0f;
  bool muted = false;
  // How far the device's clock runs from the host clock, in parts per million
  // (positive: the device consumes frames faster than nominal).
  double clockErrorPpm = 0.0;
  Sink sink;
  Source source;
};

}  // namespace pelorin::sim
