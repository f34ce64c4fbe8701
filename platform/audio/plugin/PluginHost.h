#pragma once
// The plug-in half of the simulated audio server. It loads every driver
// bundle in the simulated HAL plug-in folder (reads Contents/Info.plist, opens
// the library, calls the factory for the plug-in type, queries the driver
// interface, calls Initialize with a host interface), forwards property calls,
// delivers the drivers' property-change news on a thread of its own, and runs
// one paced I/O activity per device that has clients: zero time stamp at the
// device's period, will-do, begin, read-input for consuming clients,
// write-mix with the mix of producing clients, end.
//
// Threads: load/unloadAll/restart and the listener registrations from one
// control thread (the main queue). Property calls and attach/detach from any
// thread. Property listeners run on the host's notification thread with no
// host lock held; drivers listeners run on the thread that loads or unloads.
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "AudioClock.h"
#include "IOClient.h"
#include "PluginInterface.h"

namespace pelorin::sim {

// Unique for each load of a driver; stale (every call fails) once the driver
// is unloaded, for example by restart().
using DriverId = std::uint64_t;
// The client id the host passes to the driver's StartIO/StopIO.
using IOClientId = std::uint32_t;
using ListenerToken = std::uint64_t;

// One object a driver publishes, in the driver's own (host-local) ids.
struct DriverObject {
  plugin::ObjectID id;
  plugin::ClassID classId;
  plugin::ClassID baseClass;
  plugin::ObjectID owner;
};

struct LoadedDriver {
  DriverId id;
  std::filesystem::path bundlePath;
  std::string factoryName;
  // Valid until the driver is unloaded; call it only between a drivers
  // listener's Loaded and WillUnload events, or use the forwarding calls below.
  plugin::DriverRef driver;
  // The plug-in object (kPlugInObject) first, then what each object owns,
  // depth first, as the driver reported them when it was loaded.
  std::vector<DriverObject> objects;
};

struct LoadFailure {
  std::filesystem::path bundlePath;
  std::string reason;
};

enum class DriversEvent { Loaded, WillUnload };

class PluginHostState;

class PluginHost {
 public:
  struct Options {
    std::filesystem::path pluginFolder;  // <system root>/Library/Audio/Plug-Ins/HAL
    AudioClock* clock = nullptr;         // RealAudioClock::shared() when null
  };

  explicit PluginHost(Options options);
  ~PluginHost();  // detaches every client and unloads every driver
  PluginHost(const PluginHost&) = delete;
  PluginHost& operator=(const PluginHost&) = delete;

  // "<systemRoot>/Library/Audio/Plug-Ins/HAL".
  static std::filesystem::path pluginFolderIn(const std::filesystem::path& systemRoot);

  // Loads every "*.driver" bundle of the folder that is not loaded yet, in
  // name order. A bundle that fails is skipped and reported.
  std::vector<LoadFailure> load();
  // Detaches every client (stopping I/O), releases and unloads every driver.
  void unloadAll();
  // Stands in for restarting the audio server: unloadAll(), then load().
  std::vector<LoadFailure> restart();

  std::vector<LoadedDriver> drivers() const;
  std::optional<LoadedDriver> driver(DriverId id) const;

  // Forwarded to the driver; kBadObject for an unknown or unloaded driver.
  // The client process id passed on is this process's.
  bool hasProperty(DriverId id, plugin::ObjectID object, const plugin::PropertyAddress& address) const;
  plugin::OSStatus isPropertySettable(DriverId id, plugin::ObjectID object, const plugin::PropertyAddress& address,
                                      bool* outSettable) const;
  plugin::OSStatus getPropertyDataSize(DriverId id, plugin::ObjectID object, const plugin::PropertyAddress& address,
                                       std::span<const std::byte> qualifier, std::uint32_t* outSize) const;
  plugin::OSStatus getPropertyData(DriverId id, plugin::ObjectID object, const plugin::PropertyAddress& address,
                                   std::span<const std::byte> qualifier, std::uint32_t dataSize,
                                   std::uint32_t* outSize, void* outData) const;
  plugin::OSStatus setPropertyData(DriverId id, plugin::ObjectID object, const plugin::PropertyAddress& address,
                                   std::span<const std::byte> qualifier, std::uint32_t dataSize, const void* data);
  // A string property copied out (the driver's reference is released).
  std::expected<std::string, plugin::OSStatus> getStringProperty(DriverId id, plugin::ObjectID object,
                                                                 const plugin::PropertyAddress& address) const;

  // News from the drivers' PropertiesChanged, in the order each driver
  // thread sent it, on the host's notification thread.
  using PropertiesChanged =
      std::function<void(DriverId, plugin::ObjectID, const std::vector<plugin::PropertyAddress>&)>;
  ListenerToken addPropertyListener(PropertiesChanged listener);
  // Loaded after load()/restart() loaded at least one driver; WillUnload
  // before any driver is unloaded (its I/O already stopped).
  ListenerToken addDriversListener(std::function<void(DriversEvent)> listener);
  // Removes a listener of either kind; when it returns, the listener is not running and never runs again.
  void removeListener(ListenerToken token);
  // Returns once everything the drivers sent before the call has been delivered.
  void flushNotifications();
  // Notifications sent from an I/O thread while the queue was full.
  std::uint64_t droppedNotifications() const;

  // Registers `client` with the device (AddDeviceClient), starts the driver's
  // I/O for it (StartIO) and runs the device's I/O activity while any client
  // is attached. kBadObject for an unknown driver, kBadDevice for an object
  // that is not one of its devices, the driver's status when StartIO fails.
  std::expected<IOClientId, plugin::OSStatus> attachClient(DriverId id, plugin::ObjectID device,
                                                           std::shared_ptr<IOClient> client);
  // A client of the device that lives outside this process (an application
  // playing to the device through a real server, whose sound reaches the
  // driver in the server's mix): AddDeviceClient with its process id and
  // name, and StartIO. Errors as attachClient's.
  std::expected<IOClientId, plugin::OSStatus> attachExternalClient(DriverId id, plugin::ObjectID device,
                                                                   std::int32_t processId, const std::string& name);
  // StopIO and RemoveDeviceClient; the client is not called again once this
  // returns. kBadObject for an unknown client.
  plugin::OSStatus detachClient(IOClientId client);
  // Devices whose I/O activity runs now.
  std::size_t runningDeviceCount() const;

 private:
  std::unique_ptr<PluginHostState> impl_;
};

}  // namespace pelorin::sim
