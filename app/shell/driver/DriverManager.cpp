// Driver installation through a privileged shell line, and the virtual
// device's lookup.
#include "DriverManager.h"

#include <chrono>

#include "hal/AudioSystem.h"
#include "log/Logger.h"
#include "queue/MainQueue.h"

namespace pelorin::shell {

namespace {
// Builds one shell command that copies the shipped bundle into place, runs it with privileges and
// restarts the audio server, then reports through a callback. Failures call back from inside
// installDriver(), while success comes later through the main queue. The device lookup is
// independent of all this and only asks the audio system.
const log::Logger& logger() {
  static const log::Logger instance("DriverManager");
  return instance;
}
}  // namespace

QString DriverInstallError::errorDescription() const {
  switch (kind_) {
    case Kind::installFailed: return QStringLiteral("No se pudo instalar el driver: ") + detail_;
    case Kind::notInstalled: return QStringLiteral("El driver de Pelorin no esta instalado");
    case Kind::incompatibleVersion: return QStringLiteral("La version del driver es incompatible");
  }
  // Reached only for a value outside the enum.
  return {};
}

// The audio system, queue and shell are kept as references, so they must outlive this object.
// installFolder is the parent folder; the bundle name is appended here.
DriverManager::DriverManager(sim::AudioSystem& system, MainQueue& mainQueue, privileged::PrivilegedShell& shell,
                             std::filesystem::path installFolder, std::optional<std::filesystem::path> bundledDriver)
    : system_(system),
      mainQueue_(mainQueue),
      shell_(shell),
      installPath_(std::move(installFolder) / kBundleName),
      bundled_(std::move(bundledDriver)) {}

std::string DriverManager::installLine() const {
  using privileged::shellQuote;
  const std::string folder = shellQuote(installPath_.parent_path().string());
  const std::string target = shellQuote(installPath_.string());
  const std::string staging = shellQuote(installPath_.string() + ".installing");
  const std::string source = shellQuote(bundled_ ? bundled_->string() : std::string());
  // With && the first failing step ends the line, so a failed cp leaves the installed bundle
  // untouched. Both rm -rf steps matter: cp -R and mv given an existing directory as destination
  // would put the bundle inside it instead of replacing it.
  return "mkdir -p " + folder + " && rm -rf " + staging + " && cp -R " + source + " " + staging + " && rm -rf " +
         target + " && mv " + staging + " " + target;
}

void DriverManager::installDriver(std::function<void(DriverInstallResult)> completion) {
  if (!bundled_) {
    completion(std::unexpected(DriverInstallError::installFailed(QStringLiteral("Driver bundle not found in app"))));
    return;
  }
  if (const auto ran = shell_.run(installLine()); !ran) {
    logger().error("Driver install failed: %s", ran.error().c_str());
    completion(std::unexpected(DriverInstallError::installFailed(QString::fromStdString(ran.error()))));
    return;
  }
  // The audio server loads the new bundle.
  system_.restartAudioServer();
  logger().info("Driver installed at %s", installPath_.c_str());
  // The lambda owns the callback and does not capture this, so it stays valid if the manager is
  // destroyed during the wait.
  mainQueue_.postAfter(std::chrono::seconds(2), [completion = std::move(completion)] { completion({}); });
}

std::optional<sim::AudioObjectID> DriverManager::findVirtualDevice() const {
  const auto id = system_.deviceForUID(kVirtualDeviceUID);
  // Turns the audio system's sentinel into an empty optional, so callers never compare against it.
  if (id == sim::kUnknownObject) return std::nullopt;
  return id;
}

}  // namespace pelorin::shell
