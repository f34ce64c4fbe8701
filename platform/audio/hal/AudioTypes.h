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

inline constexpr AudioObjectID kUnknownObject = 0;
inline constexpr AudioObjectID kSystemObject = 1;

namespace status {
inline constexpr Status kOk = 0;
inline constexpr Status kUnspecified = static_cast<Status>(fourcc("what"));
inline constexpr Status kUnknownProperty = static_cast<Status>(fourcc("who?"));
inline constexpr Status kBadPropertySize = static_cast<Status>(fourcc("!siz"));
inline constexpr Status kIllegalOperation = static_cast<Status>(fourcc("nope"));
inline constexpr Status kBadObject = static_cast<Status>(fourcc("!obj"));
inline constexpr Status kBadDevice = static_cast<Status>(fourcc("!dev"));
inline constexpr Status kUnsupportedOperation = static_cast<Status>(fourcc("unop"));
inline constexpr Status kNotRunning = static_cast<Status>(fourcc("stop"));
inline constexpr Status kDeviceUnavailable = static_cast<Status>(fourcc("!hog"));
inline constexpr Status kParameter = -50;
// Unit errors.
inline constexpr Status kUninitialized = -10867;
inline constexpr Status kInvalidProperty = -10879;
inline constexpr Status kFormatNotSupported = -10868;
inline constexpr Status kNoConnection = -10876;
}  // namespace status

namespace scope {
inline constexpr FourCC kGlobal = fourcc("glob");
inline constexpr FourCC kOutput = fourcc("outp");
inline constexpr FourCC kInput = fourcc("inpt");
inline constexpr FourCC kWildcard = fourcc("****");
}  // namespace scope

inline constexpr std::uint32_t kMainElement = 0;
inline constexpr std::uint32_t kWildcardElement = 0xFFFFFFFFu;
inline constexpr FourCC kWildcardSelector = fourcc("****");

namespace selector {
// Every object.
inline constexpr FourCC kBaseClass = fourcc("bcls");
inline constexpr FourCC kClass = fourcc("clas");
inline constexpr FourCC kOwner = fourcc("stdv");
inline constexpr FourCC kOwnedObjects = fourcc("ownd");
inline constexpr FourCC kName = fourcc("lnam");
inline constexpr FourCC kManufacturer = fourcc("lmak");
// The system object.
inline constexpr FourCC kDevices = fourcc("dev#");
inline constexpr FourCC kDefaultOutput = fourcc("dOut");
inline constexpr FourCC kDefaultInput = fourcc("dIn ");
inline constexpr FourCC kDefaultSystemOutput = fourcc("sOut");
inline constexpr FourCC kTranslateUIDToDevice = fourcc("uidd");
inline constexpr FourCC kPlugIns = fourcc("plg#");
// Devices.
inline constexpr FourCC kDeviceUID = fourcc("uid ");
inline constexpr FourCC kModelUID = fourcc("muid");
inline constexpr FourCC kTransportType = fourcc("tran");
inline constexpr FourCC kNominalSampleRate = fourcc("nsrt");
inline constexpr FourCC kAvailableSampleRates = fourcc("nsr#");
inline constexpr FourCC kAlive = fourcc("livn");
inline constexpr FourCC kRunning = fourcc("goin");
inline constexpr FourCC kLatency = fourcc("ltnc");
inline constexpr FourCC kSafetyOffset = fourcc("saft");
inline constexpr FourCC kBufferFrameSize = fourcc("fsiz");
inline constexpr FourCC kBufferFrameSizeRange = fourcc("fsz#");
inline constexpr FourCC kStreamConfiguration = fourcc("slay");
inline constexpr FourCC kStreams = fourcc("stm#");
inline constexpr FourCC kControls = fourcc("ctrl");
inline constexpr FourCC kRelatedDevices = fourcc("akin");
inline constexpr FourCC kVirtualMainVolume = fourcc("vmvc");
inline constexpr FourCC kVolumeScalar = fourcc("volm");
inline constexpr FourCC kMute = fourcc("mute");
inline constexpr FourCC kHidden = fourcc("hidn");
inline constexpr FourCC kCanBeDefault = fourcc("dflt");
// Streams.
inline constexpr FourCC kDirection = fourcc("sdir");
inline constexpr FourCC kVirtualFormat = fourcc("sfmt");
// Controls.
inline constexpr FourCC kControlScope = fourcc("cscp");
inline constexpr FourCC kControlElement = fourcc("celm");
inline constexpr FourCC kLevelScalar = fourcc("lcsv");
inline constexpr FourCC kBooleanValue = fourcc("bcvl");
}  // namespace selector

namespace objectclass {
inline constexpr FourCC kObject = fourcc("aobj");
inline constexpr FourCC kSystem = fourcc("asys");
inline constexpr FourCC kPlugIn = fourcc("aplg");
inline constexpr FourCC kDevice = fourcc("adev");
inline constexpr FourCC kStream = fourcc("astr");
}  // namespace objectclass

namespace transport {
inline constexpr FourCC kBuiltIn = fourcc("bltn");
inline constexpr FourCC kUSB = fourcc("usb ");
inline constexpr FourCC kBluetooth = fourcc("blue");
inline constexpr FourCC kHDMI = fourcc("hdmi");
inline constexpr FourCC kVirtual = fourcc("virt");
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
