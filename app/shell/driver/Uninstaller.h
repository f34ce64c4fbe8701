#pragma once
// Removes the program from the machine after a confirmation: the installed
// driver (with administrator rights), the preferences and the control-API
// token, the login item and the output ring file; then offers to move the
// program itself to the Trash, and ends the program in every case.
#include <QString>
#include <filesystem>
#include <functional>

#include "Alert.h"

namespace pelorin::shell {

class AppSettings;
class DriverManager;
class LaunchAtLogin;

class Uninstaller {
 public:
  struct Services {
    DriverManager& driver;
    AppSettings& settings;
    LaunchAtLogin& launchAtLogin;
    appkit::AlertPresenter& alerts;
    std::filesystem::path outputRingFile;
    // Moves the program to the Trash; false when that failed.
    std::function<bool()> moveToTrash;
    std::function<void()> terminate;
  };

  explicit Uninstaller(Services services) : services_(std::move(services)) {}

  void confirmUninstall();

 private:
  // True when the driver is gone (or was never installed).
  bool removeDriver(QString& failure);
  void removeSharedMemoryFile();
  void offerMoveToTrash(bool driverRemoved);

  Services services_;
};

}  // namespace pelorin::shell
