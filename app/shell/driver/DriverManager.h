#pragma once
// Installs the driver bundle that ships with the program into the audio
// system's plug-in folder with administrator rights, then restarts the audio
// server so that it loads it; finds the virtual device by its UID.
//
// The new bundle is copied to a temporary folder beside the installed one
// and renamed into place only once the copy is complete, so a failed copy
// never leaves the machine without a driver.
#include <QString>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>

#include "PrivilegedShell.h"
#include "hal/AudioTypes.h"

namespace pelorin {
class MainQueue;
}
namespace pelorin::sim {
class AudioSystem;
}

namespace pelorin::shell {

class DriverInstallError {
 public:
  enum class Kind { installFailed, notInstalled, incompatibleVersion };
  static DriverInstallError installFailed(QString detail) { return {Kind::installFailed, std::move(detail)}; }
  Kind kind() const { return kind_; }
  const QString& detail() const { return detail_; }
  QString errorDescription() const;

 private:
  DriverInstallError(Kind kind, QString detail) : kind_(kind), detail_(std::move(detail)) {}
  Kind kind_;
  QString detail_;
};

using DriverInstallResult = std::expected<void, DriverInstallError>;

class DriverManager {
 public:
  static constexpr const char* kBundleName = "PelorinDriver.driver";
  static constexpr const char* kVirtualDeviceUID = "PelorinDevice_UID";

  // `bundledDriver`: the shipped bundle (none when the program has none).
  DriverManager(sim::AudioSystem& system, MainQueue& mainQueue, privileged::PrivilegedShell& shell,
                std::filesystem::path installFolder, std::optional<std::filesystem::path> bundledDriver);

  const std::filesystem::path& driverInstallPath() const { return installPath_; }
  const std::optional<std::filesystem::path>& bundledDriverPath() const { return bundled_; }

  // Runs the privileged command on the calling (main) thread. A failure
  // completes before this returns; success completes 2 s later on the main
  // queue, once the restarted audio server has settled.
  void installDriver(std::function<void(DriverInstallResult)> completion);

  // The shell line that installs the bundle (paths quoted).
  std::string installLine() const;

  std::optional<sim::AudioObjectID> findVirtualDevice() const;

  sim::AudioSystem& audioSystem() { return system_; }
  privileged::PrivilegedShell& shell() { return shell_; }

 private:
  sim::AudioSystem& system_;
  MainQueue& mainQueue_;
  privileged::PrivilegedShell& shell_;
  std::filesystem::path installPath_;
  std::optional<std::filesystem::path> bundled_;
};

}  // namespace pelorin::shell
