#pragma once
// The simulated audio system as a client sees it: the object table with the
// system object (device list, default output and input roles, UID lookup),
// the simulated hardware devices of the configuration, the devices of the
// loaded driver plug-ins, the HAL output and input units, and the capture
// authorisation.
//
// Property calls and listener registrations are safe from any thread;
// listeners run on the queue they were registered with. Hardware and
// plug-in changes come from the control thread (main queue or test), or,
// with a real audio server behind the system (Options::server), from the
// server's thread: then the server's devices are the hardware, its default
// roles are the system's, and no simulated hardware or application exists.
#include <expected>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "AudioClock.h"
#include "AudioComponentDescription.h"
#include "CaptureAuthorization.h"
#include "AudioHardwareConfig.h"
#include "AudioObjectTable.h"
#include "AudioServer.h"
#include "HardwareDevice.h"
#include "InputUnit.h"
#include "OutputUnit.h"
#include "PluginBridge.h"
#include "PluginHost.h"
#include "SimulatedApplications.h"

namespace pelorin::sim {

class AudioSystem {
 public:
  struct Options {
    AudioHardwareConfig hardware = AudioHardwareConfig::builtInDefault();
    AudioClock* clock = nullptr;  // RealAudioClock::shared() when null
    // The simulated HAL plug-in folder; empty: no plug-ins are loaded.
    std::filesystem::path pluginFolder;
    // A real audio server instead of the simulated hardware; `hardware` is
    // then not used.
    std::shared_ptr<AudioServer> server;
  };

  // "<XDG_DATA_HOME or ~/.local/share>/Pelorin/system": the simulated system
  // root, whose Library/Audio/Plug-Ins/HAL holds the installed drivers.
  static std::filesystem::path defaultSystemRoot();

  explicit AudioSystem(Options options);
  ~AudioSystem();
  AudioSystem(const AudioSystem&) = delete;
  AudioSystem& operator=(const AudioSystem&) = delete;

  // --- the client interface ----------------------------------------------------------
  bool hasProperty(AudioObjectID object, const PropertyAddress& address) const;
  Status isPropertySettable(AudioObjectID object, const PropertyAddress& address, bool& settable) const;
  Status getPropertyDataSize(AudioObjectID object, const PropertyAddress& address, std::uint32_t& size,
                             Qualifier qualifier = {}) const;
  Status getPropertyData(AudioObjectID object, const PropertyAddress& address, std::uint32_t& ioSize, void* data,
                         Qualifier qualifier = {}) const;
  Status setPropertyData(AudioObjectID object, const PropertyAddress& address, std::uint32_t size, const void* data,
                         Qualifier qualifier = {});
  Status addPropertyListener(AudioObjectID object, const PropertyAddress& address, MainQueue& queue,
                             AudioObjectTable::ListenerRef listener);
  Status removePropertyListener(AudioObjectID object, const PropertyAddress& address,
                                const AudioObjectTable::ListenerRef& listener);

  bool hasComponent(const AudioComponentDescription& description) const;
  // kUnsupportedOperation when the component is not installed.
  std::expected<std::unique_ptr<OutputUnit>, Status> newOutputUnit(const AudioComponentDescription& description);
  // The same HAL component used for input (the platform's unit does both;
  // here each direction is a class of its own).
  std::expected<std::unique_ptr<InputUnit>, Status> newInputUnit(const AudioComponentDescription& description);

  // Whether this program may capture from microphones (the privacy setting).
  CaptureAuthorization& captureAuthorization() { return captureAuthorization_; }

  // --- roles -------------------------------------------------------------------------
  AudioObjectID defaultOutputDevice() const;
  AudioObjectID defaultInputDevice() const;
  std::vector<AudioObjectID> devices() const;
  // Buffers of a device's stream configuration in a scope (0 when unknown).
  std::uint32_t streamBufferCount(AudioObjectID device, FourCC scope) const;

  // --- the simulated hardware, for tests and the program's set-up --------------------
  HardwareDevice& addHardwareDevice(HardwareDeviceConfig config);
  void removeHardwareDevice(AudioObjectID device);
  HardwareDevice* hardwareDevice(AudioObjectID device) const;
  HardwareDevice* hardwareDeviceByUID(const std::string& uid) const;
  std::shared_ptr<HardwareDevice> hardwareDeviceShared(AudioObjectID device) const;
  // A machine without the component (for tests of missing components).
  void removeComponent(const AudioComponentDescription& description);

  AudioObjectTable& objects() { return table_; }
  AudioClock& clock() { return clock_; }

  // --- plug-ins and simulated applications (absent without a plug-in folder) -------
  PluginHost* pluginHost() { return host_.get(); }
  PluginBridge* pluginBridge() { return bridge_.get(); }
  // Stands in for restarting the audio server: every driver is reloaded and
  // its objects come back under new ids.
  std::vector<LoadFailure> restartAudioServer();
  // Starts a simulated application (the configuration's are started at creation).
  std::expected<std::shared_ptr<SimulatedPlayer>, std::string> playApplication(
      const SimulatedApplicationConfig& config);
  SimulatedApplications* applications() { return apps_.get(); }

  // The device whose 'uid ' is `uid` (kUnknownObject when none).
  AudioObjectID deviceForUID(const std::string& uid) const;

  // Real-time blocks of units (on the simulated clock's threads or the
  // server's) that never returned and were let go: the program must not
  // tear down what they use.
  std::size_t blocksLetGo() const;

  // --- a real server behind the system (absent on the simulated one) --------------
  AudioServer* server() { return server_.get(); }
  // A device the server announced; its changes come through the device's setters.
  AudioObjectID addServerDevice(HardwareDeviceConfig config, std::shared_ptr<ServerDevice> server);
  // The server's default role (scope::kOutput or scope::kInput) is now `device`.
  void serverDefaultChanged(FourCC direction, AudioObjectID device);

 private:
  friend class SystemObject;
  Status setDefaultDevice(FourCC role, std::uint32_t size, const void* data);
  void repairRoles(std::vector<PropertyAddress>& changed);
  void devicesChanged();
  void startPlugins(const std::filesystem::path& folder, const std::vector<SimulatedApplicationConfig>& apps);

  AudioClock& clock_;
  AudioObjectTable table_;
  mutable std::mutex mutex_;  // hardware_, roles, components_
  std::map<AudioObjectID, std::shared_ptr<HardwareDevice>> hardware_;
  AudioObjectID defaultOutput_ = kUnknownObject;
  AudioObjectID defaultInput_ = kUnknownObject;
  std::vector<AudioComponentDescription> components_;
  CaptureAuthorization captureAuthorization_;

  std::shared_ptr<AudioServer> server_;
  std::unique_ptr<PluginHost> host_;
  std::unique_ptr<PluginBridge> bridge_;
  std::unique_ptr<SimulatedApplications> apps_;
};

}  // namespace pelorin::sim
