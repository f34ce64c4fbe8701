#pragma once
// The shell on a simulated machine with the real driver: scripted alerts,
// settings over scratch defaults, a counting login-item service and a
// keychain in memory, and a status-bar controller whose outside actions
// (install, uninstall, terminate, editor, history) are recorded.
#include <QCoreApplication>
#include <QUrl>
#include <memory>
#include <string>
#include <vector>

#include "AppSettings.h"
#include "AppUpdater.h"
#include "LaunchAtLogin.h"
#include "StatusBarController.h"
#include "support/EngineFixture.h"
#include "support/FakeLoginItems.h"
#include "support/MemoryKeychain.h"
#include "support/ScratchFolder.h"
#include "support/ScriptedAlerts.h"

namespace pelorin::testing {

// An editor that records what happened to it.
struct RecordedEditor final : shell::EditorWindowHandle {
  RecordedEditor(std::vector<std::string>& events, QUrl video) : events(events), video(std::move(video)) {}
  ~RecordedEditor() override { events.push_back("released " + video.fileName().toStdString()); }
  void show() override { events.push_back("editor " + video.fileName().toStdString()); }
  std::vector<std::string>& events;
  QUrl video;
};

class ShellFixture : public EngineFixture {
 protected:
  shell::StatusBarController::Services statusBarServices() {
    return {
        .settings = settings,
        .alerts = alerts,
        .installDriver =
            [this](std::function<void(shell::StatusBarController::InstallResult)> done) {
              events.push_back("install");
              done(installResult);
            },
        .uninstall = [this] { events.push_back("uninstall"); },
        .terminate = [this] { events.push_back("terminate"); },
        .makeEditor =
            [this](const QUrl& video, std::function<void()> onClose) -> std::unique_ptr<shell::EditorWindowHandle> {
          editorClosers.push_back(std::move(onClose));
          return std::make_unique<RecordedEditor>(events, video);
        },
        .addAudioToHistory =
            [this](const QUrl& file, double seconds) {
              events.push_back("audio " + file.fileName().toStdString() + " " + std::to_string(int(seconds)));
            },
        .addVideoToHistory =
            [this](const QUrl& file, double seconds) {
              events.push_back("video " + file.fileName().toStdString() + " " + std::to_string(int(seconds)));
            },
        .tray = &tray(),
    };
  }

  // What the desktop says of its tray at the start: there is one unless the
  // test has set trayAvailable to false.
  appkit::TrayPresence& tray() {
    if (trayAvailable) trayPresence.markAvailable();
    return trayPresence;
  }

  shell::StatusBarController& makeStatusBar() {
    if (!engine) makeEngine();
    controller = std::make_unique<shell::StatusBarController>(*engine, updater, statusBarServices());
    return *controller;
  }

  void TearDown() override {
    controller.reset();
    QCoreApplication::processEvents();
  }

  ScratchFolder scratch;
  ScriptedAlerts alerts;
  FakeLoginItems loginItems;
  shell::LaunchAtLogin loginManager{loginItems};
  MemoryKeychain keychain;
  defaults::UserDefaults defaults{scratch / "defaults.json"};
  shell::AppSettings settings{{defaults, keychain, loginManager}};
  shell::AppUpdater updater;
  std::vector<std::string> events;
  std::vector<std::function<void()>> editorClosers;
  shell::StatusBarController::InstallResult installResult;
  bool trayAvailable = true;  // what the desktop says of its tray at the start
  appkit::TrayPresence trayPresence;
  std::unique_ptr<shell::StatusBarController> controller;
};

}  // namespace pelorin::testing
