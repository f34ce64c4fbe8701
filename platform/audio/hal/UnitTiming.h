#pragma once
// What the simulated HAL units share: the client formats they accept, the
// pacing of one device buffer period on the host clock and the largest block
// a unit may have to hand over.
#include <cmath>
#include <cstdint>

#include "AudioTypes.h"
#include "HardwareDevice.h"

namespace pelorin::sim::unit {

// The lowest device rate the simulated hardware offers, for sizing buffers.
inline constexpr double kLowestDeviceRate = 8000.0;

// Packed interleaved 32-bit float, 1 to 8 channels, 8000 to 384000 Hz.
inline bool isSupportedClientFormat(const StreamFormat& f) {
  return f.formatID == StreamFormat::kLinearPCM && (f.formatFlags & StreamFormat::kFlagFloat) &&
         !(f.formatFlags & StreamFormat::kFlagNonInterleaved) && f.bitsPerChannel == 32 && f.framesPerPacket == 1 &&
         f.channelsPerFrame >= 1 && f.channelsPerFrame <= 8 && f.bytesPerFrame == 4 * f.channelsPerFrame &&
         f.bytesPerPacket == f.bytesPerFrame && std::isfinite(f.sampleRate) && f.sampleRate >= 8000.0 &&
         f.sampleRate <= 384000.0;
}

// One buffer period of the device on the host clock, with its clock error.
inline double periodNanoseconds(const HardwareDevice& device) {
  return device.bufferFrameSize() * 1e9 / (device.nominalSampleRate() * (1.0 + device.clockErrorPpm() * 1e-6));
}

// The most client frames one period can carry at `clientRate`.
inline std::uint32_t maxFramesPerPeriod(double clientRate) {
  return static_cast<std::uint32_t>(std::ceil(HardwareDeviceConfig::kMaxBufferFrames * clientRate / kLowestDeviceRate)) +
         1;
}

}  // namespace pelorin::sim::unit
