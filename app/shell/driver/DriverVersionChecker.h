#pragma once
// Whether the installed driver is older than the one that ships with the
// program, by the bundles' short version strings in numeric order ("1.0.9"
// before "1.0.10"). An installed bundle whose version cannot be read counts
// as old; no installed bundle, or no shipped version, needs no update.
#include <QObject>
#include <QString>
#include <filesystem>
#include <optional>

#include "DriverManager.h"

namespace pelorin::shell {

// The short version string of the bundle at `bundle` (none when unreadable).
std::optional<std::string> bundleShortVersion(const std::filesystem::path& bundle);

// Numeric string order: digit runs by value, other characters by code, a
// text that ends first while equal so far orders first. Negative, 0 or
// positive like strcmp.
int compareVersions(const std::string& a, const std::string& b);

class DriverVersionChecker : public QObject {
  Q_OBJECT
  Q_PROPERTY(bool needsUpdate READ needsUpdate NOTIFY needsUpdateChanged)

 public:
  // Runs the first check at once.
  explicit DriverVersionChecker(DriverManager& manager, QObject* parent = nullptr);

  std::optional<std::string> installedVersion() const;
  std::optional<std::string> bundledVersion() const;
  bool needsUpdate() const { return needsUpdate_; }
  void checkForUpdate();

  // Installs; after a success the check runs again before `completion`.
  void updateDriver(std::function<void(DriverInstallResult)> completion);

 signals:
  void needsUpdateChanged(bool value);

 private:
  DriverManager& manager_;
  bool needsUpdate_ = false;
};

}  // namespace pelorin::shell
