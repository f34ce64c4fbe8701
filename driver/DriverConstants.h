#pragma once
// The device this driver publishes: fixed object numbers, custom properties
// and the constants the program shares with it.
#include <array>
#include <cstdint>

#include "PluginInterface.h"

namespace pelorin::driver {

namespace object {
inline constexpr plugin::ObjectID kPlugIn = 1;
inline constexpr plugin::ObjectID kDevice = 2;
inline constexpr plugin::ObjectID kInputStream = 3;
inline constexpr plugin::ObjectID kOutputStream = 4;
inline constexpr plugin::ObjectID kVolumeControl = 5;
inline constexpr plugin::ObjectID kMuteControl = 6;
}  // namespace object

namespace custom {
inline constexpr plugin::PropertySelector kShown = fourcc("shwn");
inline constexpr plugin::PropertySelector kVersion = fourcc("vrsn");
inline constexpr plugin::PropertySelector kLatency = fourcc("cltc");
inline constexpr plugin::PropertySelector kName = fourcc("plnm");
}  // namespace custom

inline constexpr const char* kDeviceName = "Pelorin";
inline constexpr const char* kManufacturer = "Brennick";
inline constexpr const char* kDeviceUID = "PelorinDevice_UID";
inline constexpr const char* kModelUID = "PelorinDevice_ModelUID";
inline constexpr const char* kVersion = "1.0.0";

// The manufacturer as the string the plug-in and the device hand out.
extern cf::StringObject gManufacturerString;

inline constexpr double kDefaultSampleRate = 48000.0;
inline constexpr std::array<double, 6> kSupportedRates = {44100, 48000, 88200, 96000, 176400, 192000};
inline constexpr std::uint32_t kDefaultBufferFrameSize = 512;
inline constexpr std::uint32_t kMinBufferFrameSize = 128;
inline constexpr std::uint32_t kMaxBufferFrameSize = 4096;
inline constexpr float kMinVolumeDb = -64.0f;
inline constexpr float kMaxVolumeDb = 0.0f;
inline constexpr std::uint32_t kChannels = 2;

inline plugin::StreamFormat streamFormat(double rate) {
  return plugin::StreamFormat{rate, plugin::kFormatLinearPCM,
                              plugin::kFormatFlagIsFloat | plugin::kFormatFlagIsPacked,
                              8, 1, 8, kChannels, 32, 0};
}

// Linear in dB between -64 dB (scalar 0) and 0 dB (scalar 1); full volume is
// +0 dB, not the -0 the product gives.
inline float scalarToDecibels(float scalar) {
  return scalar > 0.0f ? kMinVolumeDb * (1.0f - scalar) + 0.0f : kMinVolumeDb;
}
inline float decibelsToScalar(float decibels) { return decibels > kMinVolumeDb ? decibels / 64.0f + 1.0f : 0.0f; }

}  // namespace pelorin::driver
