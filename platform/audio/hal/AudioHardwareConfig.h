#pragma once
// The simulated machine: its audio devices, which of them hold the default
// roles, and the applications that play when the system starts. Read from a
// small JSON file named by the environment variable PELORIN_AUDIO_CONFIG;
// without it, built-in speakers and a built-in microphone.
//
// {
//   "devices": [
//     {"name": "Built-in Speakers", "uid": "BuiltInSpeakers", "output": 2,
//      "transport": "bltn", "sampleRate": 48000, "sampleRates": [44100, 48000],
//      "bufferFrameSize": 512, "latency": 24, "safetyOffset": 8,
//      "volume": 1.0, "mute": false, "clockErrorPpm": 0,
//      "sink": {"type": "wav", "path": "/tmp/out.wav"}},
//     {"name": "Built-in Microphone", "uid": "BuiltInMicrophone", "input": 1,
//      "source": {"type": "tone", "frequency": 440, "amplitude": 0.1}}
//   ],
//   "defaultOutput": "BuiltInSpeakers", "defaultInput": "BuiltInMicrophone",
//   "applications": [{"play": "tone", "frequency": 440, "amplitude": 0.2},
//                    {"play": "wav", "path": "/tmp/song.wav", "device": "PelorinDevice_UID"}]
// }
//
// Sink types: "null", "wav" (path), "memory" (frames). Source types:
// "silence", "tone" (frequency, amplitude), "wav" (path). An application
// plays to the system default output unless it names a device UID.
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "HardwareDeviceConfig.h"

namespace pelorin::sim {

struct SimulatedApplicationConfig {
  enum class Kind { Tone, WavFile };
  Kind kind = Kind::Tone;
  double frequency = 440.0;
  float amplitude = 0.2f;
  std::filesystem::path path;
  std::string deviceUID;  // empty: the system default output
};

struct AudioHardwareConfig {
  static constexpr const char* kEnvironmentVariable = "PELORIN_AUDIO_CONFIG";
  // Larger configuration files are refused, as is anything but a regular file.
  static constexpr std::size_t kMaxFileBytes = std::size_t{1} << 20;
  // What a memory sink may allocate (frames x output channels x 4 bytes).
  static constexpr std::uint64_t kMaxMemorySinkBytes = std::uint64_t{512} << 20;

  std::vector<HardwareDeviceConfig> devices;
  std::string defaultOutputUID;  // empty: the first output device
  std::string defaultInputUID;   // empty: the first input device
  std::vector<SimulatedApplicationConfig> applications;

  static AudioHardwareConfig builtInDefault();
  // Errors name the offending entry, for example "devices[1].sampleRate: ...".
  static std::expected<AudioHardwareConfig, std::string> parse(std::string_view json);
  static std::expected<AudioHardwareConfig, std::string> load(const std::filesystem::path& path);
  // The file named by PELORIN_AUDIO_CONFIG, or the built-in default when the
  // variable is unset or empty.
  static std::expected<AudioHardwareConfig, std::string> fromEnvironment();
};

}  // namespace pelorin::sim
