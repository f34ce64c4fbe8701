#pragma once
// The interface between the simulated audio server and the driver plug-ins it
// loads: the factory, the driver's table of operations, the host's table of
// calls back into the server, the property addresses, status codes, class
// ids and selectors the two sides exchange, and the stream-format records.
// This is the one platform header a driver includes; keep it free of anything
// a driver would have to link.
#include <cstdint>

#include "../../core/FourCC.h"
#include "CFCore.h"

namespace pelorin::plugin {

using OSStatus = std::int32_t;
using HResult = std::int32_t;
using ObjectID = std::uint32_t;
using ClassID = std::uint32_t;
using PropertySelector = std::uint32_t;
using PropertyScope = std::uint32_t;
using PropertyElement = std::uint32_t;

inline constexpr ObjectID kUnknownObject = 0;
// Every driver's own plug-in object; the host maps driver-local ids to
// system-wide ones, so this never collides with the system object.
inline constexpr ObjectID kPlugInObject = 1;

struct PropertyAddress {
  PropertySelector selector;
  PropertyScope scope;
  PropertyElement element;
  friend constexpr bool operator==(const PropertyAddress&, const PropertyAddress&) = default;
};

// --- UUIDs of the plug-in model ------------------------------------------------

inline constexpr cf::UUIDBytes kPlugInTypeUUID = cf::uuidConstant("443ABAB8-E7B3-491A-B985-BEB9187030DB");
inline constexpr cf::UUIDBytes kDriverInterfaceUUID = cf::uuidConstant("EEA5773D-CC43-49F1-8E00-8F96E7D23B17");
inline constexpr cf::UUIDBytes kBaseInterfaceUUID = cf::uuidConstant("00000000-0000-0000-C000-000000000046");

// --- status codes ----------------------------------------------------------------

namespace status {
inline constexpr OSStatus kNoError = 0;
inline constexpr OSStatus kParamError = -50;
inline constexpr OSStatus kUnknownProperty = static_cast<OSStatus>(fourcc("who?"));
inline constexpr OSStatus kBadPropertySize = static_cast<OSStatus>(fourcc("!siz"));
inline constexpr OSStatus kIllegalOperation = static_cast<OSStatus>(fourcc("nope"));
inline constexpr OSStatus kBadObject = static_cast<OSStatus>(fourcc("!obj"));
inline constexpr OSStatus kBadDevice = static_cast<OSStatus>(fourcc("!dev"));
inline constexpr OSStatus kUnsupportedOperation = static_cast<OSStatus>(fourcc("unop"));
inline constexpr OSStatus kNotRunning = static_cast<OSStatus>(fourcc("stop"));
inline constexpr OSStatus kUnspecified = static_cast<OSStatus>(fourcc("what"));
inline constexpr HResult kNoInterface = static_cast<HResult>(0x80000004u);
}  // namespace status

// --- scopes, elements, classes -----------------------------------------------------

namespace scope {
inline constexpr PropertyScope kGlobal = fourcc("glob");
inline constexpr PropertyScope kInput = fourcc("inpt");
inline constexpr PropertyScope kOutput = fourcc("outp");
inline constexpr PropertyScope kWildcard = fourcc("****");
}  // namespace scope

namespace element {
inline constexpr PropertyElement kMain = 0;
inline constexpr PropertyElement kWildcard = 0xFFFFFFFFu;
}  // namespace element

namespace classid {
inline constexpr ClassID kObject = fourcc("aobj");
inline constexpr ClassID kPlugIn = fourcc("aplg");
inline constexpr ClassID kDevice = fourcc("adev");
inline constexpr ClassID kStream = fourcc("astr");
inline constexpr ClassID kLevelControl = fourcc("levl");
inline constexpr ClassID kVolumeControl = fourcc("vlme");
inline constexpr ClassID kBooleanControl = fourcc("togl");
inline constexpr ClassID kMuteControl = fourcc("mute");
}  // namespace classid

// --- property selectors -------------------------------------------------------------

namespace property {
// Every object
inline constexpr PropertySelector kBaseClass = fourcc("bcls");
inline constexpr PropertySelector kClass = fourcc("clas");
inline constexpr PropertySelector kOwner = fourcc("stdv");
inline constexpr PropertySelector kOwnedObjects = fourcc("ownd");
// Plug-in
inline constexpr PropertySelector kDeviceList = fourcc("dev#");
inline constexpr PropertySelector kTranslateUIDToDevice = fourcc("uidd");
inline constexpr PropertySelector kManufacturer = fourcc("lmak");
inline constexpr PropertySelector kResourceBundle = fourcc("rsrc");
// Device
inline constexpr PropertySelector kName = fourcc("lnam");
inline constexpr PropertySelector kDeviceUID = fourcc("uid ");
inline constexpr PropertySelector kModelUID = fourcc("muid");
inline constexpr PropertySelector kTransportType = fourcc("tran");
inline constexpr PropertySelector kRelatedDevices = fourcc("akin");
inline constexpr PropertySelector kClockDomain = fourcc("clkd");
inline constexpr PropertySelector kDeviceIsAlive = fourcc("livn");
inline constexpr PropertySelector kDeviceIsRunning = fourcc("goin");
inline constexpr PropertySelector kCanBeDefaultDevice = fourcc("dflt");
inline constexpr PropertySelector kCanBeDefaultSystemDevice = fourcc("sflt");
inline constexpr PropertySelector kIsHidden = fourcc("hidn");
inline constexpr PropertySelector kLatency = fourcc("ltnc");
inline constexpr PropertySelector kSafetyOffset = fourcc("saft");
inline constexpr PropertySelector kStreams = fourcc("stm#");
inline constexpr PropertySelector kControlList = fourcc("ctrl");
inline constexpr PropertySelector kNominalSampleRate = fourcc("nsrt");
inline constexpr PropertySelector kAvailableNominalSampleRates = fourcc("nsr#");
inline constexpr PropertySelector kZeroTimeStampPeriod = fourcc("ring");
inline constexpr PropertySelector kBufferFrameSize = fourcc("fsiz");
inline constexpr PropertySelector kBufferFrameSizeRange = fourcc("fsz#");
inline constexpr PropertySelector kPreferredChannelsForStereo = fourcc("dch2");
inline constexpr PropertySelector kPreferredChannelLayout = fourcc("srnd");
inline constexpr PropertySelector kIcon = fourcc("icon");
inline constexpr PropertySelector kVolumeScalar = fourcc("volm");
inline constexpr PropertySelector kVolumeDecibels = fourcc("vold");
inline constexpr PropertySelector kVolumeRangeDecibels = fourcc("vdb#");
inline constexpr PropertySelector kMute = fourcc("mute");
// Stream
inline constexpr PropertySelector kStreamIsActive = fourcc("sact");
inline constexpr PropertySelector kStreamDirection = fourcc("sdir");
inline constexpr PropertySelector kTerminalType = fourcc("term");
inline constexpr PropertySelector kStartingChannel = fourcc("schn");
inline constexpr PropertySelector kVirtualFormat = fourcc("sfmt");
inline constexpr PropertySelector kPhysicalFormat = fourcc("pft ");
inline constexpr PropertySelector kAvailableVirtualFormats = fourcc("sfma");
inline constexpr PropertySelector kAvailablePhysicalFormats = fourcc("pfta");
// Controls
inline constexpr PropertySelector kControlScope = fourcc("cscp");
inline constexpr PropertySelector kControlElement = fourcc("celm");
inline constexpr PropertySelector kLevelScalarValue = fourcc("lcsv");
inline constexpr PropertySelector kLevelDecibelValue = fourcc("lcdv");
inline constexpr PropertySelector kLevelDecibelRange = fourcc("lcdr");
inline constexpr PropertySelector kLevelScalarToDecibels = fourcc("lcsd");
inline constexpr PropertySelector kLevelDecibelsToScalar = fourcc("lcds");
inline constexpr PropertySelector kBooleanValue = fourcc("bcvl");
}  // namespace property

inline constexpr std::uint32_t kTransportTypeVirtual = fourcc("virt");
inline constexpr std::uint32_t kTerminalMicrophone = fourcc("micr");
inline constexpr std::uint32_t kTerminalSpeaker = fourcc("spkr");
inline constexpr std::uint32_t kFormatLinearPCM = fourcc("lpcm");
inline constexpr std::uint32_t kFormatFlagIsFloat = 1;
inline constexpr std::uint32_t kFormatFlagIsPacked = 8;
inline constexpr std::uint32_t kChannelLayoutTagStereo = (101u << 16) | 2u;

// --- value records ------------------------------------------------------------------

struct ValueRange {
  double minimum;
  double maximum;
};
static_assert(sizeof(ValueRange) == 16);

struct StreamFormat {
  double sampleRate;
  std::uint32_t formatID;
  std::uint32_t formatFlags;
  std::uint32_t bytesPerPacket;
  std::uint32_t framesPerPacket;
  std::uint32_t bytesPerFrame;
  std::uint32_t channelsPerFrame;
  std::uint32_t bitsPerChannel;
  std::uint32_t reserved;
};
static_assert(sizeof(StreamFormat) == 40);

struct RangedStreamFormat {
  StreamFormat format;
  ValueRange sampleRateRange;
};
static_assert(sizeof(RangedStreamFormat) == 56);

// A channel layout without channel descriptions (12 bytes).
struct ChannelLayout {
  std::uint32_t layoutTag;
  std::uint32_t channelBitmap;
  std::uint32_t numberChannelDescriptions;
};
static_assert(sizeof(ChannelLayout) == 12);

struct ClientInfo {
  std::uint32_t clientID;
  std::int32_t processID;
  bool isNativeEndian;
  cf::StringRef bundleID;
};

// What the host knows about the I/O cycle in progress; drivers may ignore it.
struct IOCycleInfo {
  std::uint64_t cycleCounter;
  std::uint32_t bufferFrameSize;
  double sampleTime;
  std::uint64_t hostTime;
};

// --- I/O operations ------------------------------------------------------------------

namespace io {
inline constexpr std::uint32_t kReadInput = fourcc("read");
inline constexpr std::uint32_t kWriteMix = fourcc("rite");
}  // namespace io

// --- the host: calls from a driver into the server ------------------------------------

enum class LogLevel : std::uint32_t { Info = 0, Error = 1 };

struct HostInterface;
using HostRef = const HostInterface*;

struct HostInterface {
  // The properties at `addresses` of the driver's `object` have changed. May
  // be called from the I/O thread; the server delivers the news elsewhere.
  OSStatus (*PropertiesChanged)(HostRef host, ObjectID object, std::uint32_t addressCount,
                                const PropertyAddress* addresses);
  // The host clock. Ticks convert to nanoseconds as ticks × numerator ÷
  // denominator. A driver falls back to the monotonic clock (1 tick = 1 ns)
  // when an entry is null.
  std::uint64_t (*GetHostTime)(HostRef host);
  void (*GetHostTimebase)(HostRef host, std::uint32_t* numerator, std::uint32_t* denominator);
  // One line for the system log; safe to call from the I/O thread.
  void (*WriteLog)(HostRef host, LogLevel level, const char* message);
};

// --- the driver: the table of operations the server calls ------------------------------

struct DriverInterface;
using DriverRef = DriverInterface**;

struct DriverInterface {
  void* reserved;
  HResult (*QueryInterface)(void* driver, cf::UUIDBytes uuid, void** outInterface);
  std::uint32_t (*AddRef)(void* driver);
  std::uint32_t (*Release)(void* driver);
  OSStatus (*Initialize)(DriverRef driver, HostRef host);
  OSStatus (*CreateDevice)(DriverRef driver, const void* description, const ClientInfo* client,
                           ObjectID* outDevice);
  OSStatus (*DestroyDevice)(DriverRef driver, ObjectID device);
  OSStatus (*AddDeviceClient)(DriverRef driver, ObjectID device, const ClientInfo* client);
  OSStatus (*RemoveDeviceClient)(DriverRef driver, ObjectID device, const ClientInfo* client);
  OSStatus (*PerformDeviceConfigurationChange)(DriverRef driver, ObjectID device, std::uint64_t action,
                                               void* changeInfo);
  OSStatus (*AbortDeviceConfigurationChange)(DriverRef driver, ObjectID device, std::uint64_t action,
                                             void* changeInfo);
  bool (*HasProperty)(DriverRef driver, ObjectID object, std::int32_t clientProcessID,
                      const PropertyAddress* address);
  OSStatus (*IsPropertySettable)(DriverRef driver, ObjectID object, std::int32_t clientProcessID,
                                 const PropertyAddress* address, bool* outIsSettable);
  OSStatus (*GetPropertyDataSize)(DriverRef driver, ObjectID object, std::int32_t clientProcessID,
                                  const PropertyAddress* address, std::uint32_t qualifierDataSize,
                                  const void* qualifierData, std::uint32_t* outDataSize);
  OSStatus (*GetPropertyData)(DriverRef driver, ObjectID object, std::int32_t clientProcessID,
                              const PropertyAddress* address, std::uint32_t qualifierDataSize,
                              const void* qualifierData, std::uint32_t dataSize, std::uint32_t* outDataSize,
                              void* outData);
  OSStatus (*SetPropertyData)(DriverRef driver, ObjectID object, std::int32_t clientProcessID,
                              const PropertyAddress* address, std::uint32_t qualifierDataSize,
                              const void* qualifierData, std::uint32_t dataSize, const void* data);
  OSStatus (*StartIO)(DriverRef driver, ObjectID device, std::uint32_t clientID);
  OSStatus (*StopIO)(DriverRef driver, ObjectID device, std::uint32_t clientID);
  OSStatus (*GetZeroTimeStamp)(DriverRef driver, ObjectID device, std::uint32_t clientID, double* outSampleTime,
                               std::uint64_t* outHostTime, std::uint64_t* outSeed);
  OSStatus (*WillDoIOOperation)(DriverRef driver, ObjectID device, std::uint32_t clientID, std::uint32_t operation,
                                bool* outWillDo, bool* outWillDoInPlace);
  OSStatus (*BeginIOOperation)(DriverRef driver, ObjectID device, std::uint32_t clientID, std::uint32_t operation,
                               std::uint32_t frameCount, const IOCycleInfo* cycleInfo);
  OSStatus (*DoIOOperation)(DriverRef driver, ObjectID device, ObjectID stream, std::uint32_t clientID,
                            std::uint32_t operation, std::uint32_t frameCount, const IOCycleInfo* cycleInfo,
                            void* mainBuffer, void* secondaryBuffer);
  OSStatus (*EndIOOperation)(DriverRef driver, ObjectID device, std::uint32_t clientID, std::uint32_t operation,
                             std::uint32_t frameCount, const IOCycleInfo* cycleInfo);
};

// The exported factory a bundle's property list names: returns the driver
// reference for the plug-in type, or null for any other type.
using FactoryFunction = void* (*)(cf::AllocatorRef allocator, cf::UUIDRef requestedType);

// Keys of a driver bundle's Contents/Info.plist.
inline constexpr const char* kPlistFactoriesKey = "CFPlugInFactories";
inline constexpr const char* kPlistTypesKey = "CFPlugInTypes";
inline constexpr const char* kPlistExecutableKey = "CFBundleExecutable";
inline constexpr const char* kPlistShortVersionKey = "CFBundleShortVersionString";
// The driver library's folder inside a bundle: <bundle>/Contents/<this>/<executable>.
inline constexpr const char* kBundleExecutableFolder = "Linux";

}  // namespace pelorin::plugin
