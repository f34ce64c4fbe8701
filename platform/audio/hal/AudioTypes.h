#pragma once
// The vocabulary of the simulated audio system's client side: object ids,
// property addresses, status codes, the well-known selectors, scopes and
// classes, and the buffer and time-stamp records that units hand to their
// callbacks. Everything is addressed by four-character codes, as on the
// platform the program was designed for.
#include <array>
#include <cstdint>

#include "PluginInterface.h"
#include "core/FourCC.h"

namespace pelorin::sim {

// The client side speaks the same vocabulary as the plug-in interface: the
// same ids, addresses and status values cross between them unchanged.
using AudioObjectID = plugin::ObjectID;
using Status = plugin::OSStatus;
using PropertyAddress = plugin::PropertyAddress;

inline constexpr AudioObjectID kUnknownObject = plugin::kUnknownObject;
inline constexpr AudioObjectID kSystemObject = 1;

// The plug-in interface's codes, plus those only clients and units use.
namespace status {
using namespace plugin::status;
inline constexpr Status kOk = kNoError;
inline constexpr Status kDeviceUnavailable = static_cast<Status>(fourcc("!hog"));
// Unit errors.
inline constexpr Status kUninitialized = -10867;
inline constexpr Status kInvalidProperty = -10879;
inline constexpr Status kFormatNotSupported = -10868;
inline constexpr Status kNoConnection = -10876;
}  // namespace status

namespace scope = plugin::scope;

inline constexpr std::uint32_t kMainElement = plugin::element::kMain;
inline constexpr std::uint32_t kWildcardElement = plugin::element::kWildcard;
inline constexpr FourCC kWildcardSelector = fourcc("****");

namespace selector {
using namespace plugin::property;
// The system object.
inline constexpr FourCC kDefaultOutput = fourcc("dOut");
inline constexpr FourCC kDefaultInput = fourcc("dIn ");
inline constexpr FourCC kDefaultSystemOutput = fourcc("sOut");
// Devices, as the platform presents them to clients.
inline constexpr FourCC kStreamConfiguration = fourcc("slay");
inline constexpr FourCC kVirtualMainVolume = fourcc("vmvc");
}  // namespace selector

namespace objectclass {
using namespace plugin::classid;
inline constexpr FourCC kSystem = fourcc("asys");
}  // namespace objectclass

namespace transport {
inline constexpr FourCC kBuiltIn = fourcc("bltn");
inline constexpr FourCC kUSB = fourcc("usb ");
inline constexpr FourCC kBluetooth = fourcc("blue");
inline constexpr FourCC kHDMI = fourcc("hdmi");
inline constexpr FourCC kVirtual = plugin::kTransportTypeVirtual;
inline constexpr FourCC kAggregate = fourcc("grup");
}  // namespace transport

// One buffer of a buffer list: interleaved samples of numberChannels channels.
struct AudioBuffer {
  std::uint32_t numberChannels = 0;
  std::uint32_t dataByteSize = 0;
  void* data = nullptr;
};

// A fixed-capacity buffer list, so a unit can keep one per callback without
// allocating on its real-time thread.
struct AudioBufferList {
  static constexpr std::uint32_t kMaxBuffers = 8;
  std::uint32_t numberBuffers = 0;
  std::array<AudioBuffer, kMaxBuffers> buffers{};
};

struct AudioTimeStamp {
  double sampleTime = 0;        // in the device's frames
  std::uint64_t hostTime = 0;   // nanoseconds on the audio clock
  double rateScalar = 1.0;
};

// Linear PCM stream description (the units accept 32-bit float only).
struct StreamFormat {
  static constexpr FourCC kLinearPCM = fourcc("lpcm");
  static constexpr std::uint32_t kFlagFloat = 1;
  static constexpr std::uint32_t kFlagPacked = 8;
  static constexpr std::uint32_t kFlagNonInterleaved = 32;

  double sampleRate = 0;
  FourCC formatID = kLinearPCM;
  std::uint32_t formatFlags = kFlagFloat | kFlagPacked;
  std::uint32_t bytesPerPacket = 0;
  std::uint32_t framesPerPacket = 1;
  std::uint32_t bytesPerFrame = 0;
  std::uint32_t channelsPerFrame = 0;
  std::uint32_t bitsPerChannel = 32;

  // Packed interleaved 32-bit float at `rate` with `channels` channels.
  static constexpr StreamFormat interleavedFloat(double rate, std::uint32_t channels) {
    StreamFormat f;
    f.sampleRate = rate;
    f.bytesPerPacket = f.bytesPerFrame = 4 * channels;
    f.channelsPerFrame = channels;
    return f;
  }
  friend bool operator==(const StreamFormat&, const StreamFormat&) = default;
};

}  // namespace pelorin::sim
