#pragma once
// The vocabulary shared by every effect unit of the simulated audio system:
// status codes, stream formats, buffer lists, time stamps and the input
// callback through which a unit pulls the audio it processes.
#include <cstdint>
#include <string>
#include <vector>

#include "core/FourCC.h"

namespace pelorin::units {

// 0 is success; every failure is a negative code.
enum class Status : std::int32_t {
  ok = 0,
  invalidParameter = -1,   // unknown parameter id, scope or element
  invalidProperty = -2,    // a property value the unit cannot take
  formatNotSupported = -3, // anything but planar 32-bit float with 1 or 2 channels
  uninitialized = -4,      // render before initialize()
  initializationFailed = -5,
  tooManyFrames = -6,      // more frames than the maximum per slice
  bufferListInvalid = -7,  // too few buffers, missing data or too small
  componentNotFound = -8,
  instantiationFailed = -9,
  noConnection = -10,      // render without an input callback
};

inline constexpr std::int32_t statusCode(Status s) { return static_cast<std::int32_t>(s); }

enum class Scope : std::uint32_t { global = 0, input = 1, output = 2 };

inline constexpr FourCC kLinearPCM = fourcc("lpcm");
inline constexpr std::uint32_t kFormatFlagIsFloat = 0x1;
inline constexpr std::uint32_t kFormatFlagIsPacked = 0x8;
inline constexpr std::uint32_t kFormatFlagIsNonInterleaved = 0x20;
// Float, packed, non-interleaved: the only layout effect units take.
inline constexpr std::uint32_t kPlanarFloatFlags = 0x29;

struct StreamFormat {
  double sampleRate = 0;
  FourCC formatID = kLinearPCM;
  std::uint32_t formatFlags = kPlanarFloatFlags;
  std::uint32_t bytesPerPacket = 4;
  std::uint32_t framesPerPacket = 1;
  std::uint32_t bytesPerFrame = 4;
  std::uint32_t channelsPerFrame = 2;
  std::uint32_t bitsPerChannel = 32;

  // Planar 32-bit float at `rate` with `channels` channels.
  static StreamFormat planarFloat(double rate, std::uint32_t channels = 2) {
    StreamFormat f;
    f.sampleRate = rate;
    f.channelsPerFrame = channels;
    return f;
  }
  bool isPlanarFloat() const {
    return formatID == kLinearPCM && formatFlags == kPlanarFloatFlags && bytesPerFrame == 4 &&
           bytesPerPacket == 4 && framesPerPacket == 1 && bitsPerChannel == 32 && sampleRate > 0 &&
           channelsPerFrame >= 1 && channelsPerFrame <= 2;
  }
};

struct AudioBuffer {
  std::uint32_t channels = 0;
  std::uint32_t byteSize = 0;
  void* data = nullptr;
};

// A buffer list with room for two buffers: the layouts here are one planar
// buffer per channel of a stereo signal, or one interleaved buffer.
struct AudioBufferList {
  static constexpr std::uint32_t kCapacity = 2;
  std::uint32_t count = 0;
  AudioBuffer buffers[kCapacity];

  // Two one-channel buffers of `frames` samples over `left` and `right`.
  static AudioBufferList stereo(float* left, float* right, std::uint32_t frames) {
    AudioBufferList list;
    list.count = 2;
    list.buffers[0] = {1, frames * 4u, left};
    list.buffers[1] = {1, frames * 4u, right};
    return list;
  }
};

inline constexpr std::uint32_t kTimeStampSampleTimeValid = 0x1;
inline constexpr std::uint32_t kTimeStampHostTimeValid = 0x2;

struct AudioTimeStamp {
  double sampleTime = 0;
  std::uint64_t hostTime = 0;
  std::uint32_t flags = 0;
};

using RenderFlags = std::uint32_t;

// Called by a unit from inside its render to obtain `frames` frames of input
// into `data`. Runs on the render thread.
using RenderCallback = Status (*)(void* context, RenderFlags* flags, const AudioTimeStamp* time,
                                  std::uint32_t bus, std::uint32_t frames, AudioBufferList* data);

using ParameterId = std::uint32_t;

// A named value of a parameter (an entry of an enumeration's menu).
struct ParameterValueName {
  float value = 0;
  std::string label;

  friend bool operator==(const ParameterValueName&, const ParameterValueName&) = default;
};

struct ParameterInfo {
  ParameterId id = 0;
  std::string symbol;  // short and stable
  std::string name;
  float minimum = 0;
  float maximum = 1;
  float defaultValue = 0;
  bool toggled = false;      // off at the minimum, on at the maximum
  bool integer = false;      // whole values only
  bool enumeration = false;  // only the values of valueNames
  bool logarithmic = false;  // moves by ratios (frequencies, times): a log slider
  std::string unit;          // what the value is shown with ("Hz", "dB", "ms", "%"), or empty
  std::vector<ParameterValueName> valueNames;  // by rising value
};

}  // namespace pelorin::units
