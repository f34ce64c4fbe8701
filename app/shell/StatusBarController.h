#pragma once
// The program's item in the desktop's status area (tray). A left click opens
// or closes the popover with the main view (a visible floating window is
// closed instead); a right click shows the menu, built afresh each time:
// version, launch at login, update check, driver reinstallation,
// uninstallation and quit. It also opens the floating window and the video
// editor, and files finished recordings in the history. On a desktop without
// a tray the floating window is the way in: it is shown at start instead,
// with the status item's menu in it; a tray that appears later (a panel
// starting after the program) gets the status item then.
#include <QObject>
#include <QPointer>
#include <QSystemTrayIcon>
#include <QUrl>
#include <expected>
#include <functional>
#include <memory>
#include <vector>

#include "Alert.h"
#include "EditorWindowHandle.h"
#include "FloatingWindowController.h"
#include "TrayPresence.h"

class QAction;
class QMenu;

namespace pelorin::audio {
class AudioEngine;
}

namespace pelorin::shell {

class AppSettings;
class AppUpdater;
class PopoverWindow;

class StatusBarController : public QObject {
  Q_OBJECT

 public:
  using InstallResult = std::expected<void, QString>;  // failure: the error's description

  struct Services {
    AppSettings& settings;
    appkit::AlertPresenter& alerts;
    // Copies the driver into place; the completion gets the result.
    std::function<void(std::function<void(InstallResult)>)> installDriver;
    // Runs the uninstaller (which ends the program itself).
    std::function<void()> uninstall;
    // Asks the application to end (its termination stops the engine again).
    std::function<void()> terminate;
    EditorFactory makeEditor;
    // Files a finished recording (file, duration in seconds) in the history.
    std::function<void(const QUrl&, double)> addAudioToHistory;
    std::function<void(const QUrl&, double)> addVideoToHistory;
    // Whether the desktop has a tray, and when one appears; unset: the
    // desktop's (DesktopTrayPresence).
    appkit::TrayPresence* tray = nullptr;
  };

  StatusBarController(audio::AudioEngine& engine, AppUpdater& updater, Services services,
                      QObject* parent = nullptr);
  ~StatusBarController() override;

  void togglePopover();
  // Brings the main view forward without toggling (another start of the
  // program): the floating window when there is one or no tray, else the popover.
  Q_INVOKABLE void presentMainView();
  // A new menu with the rows of the moment; the caller owns it.
  std::unique_ptr<QMenu> buildMenu();
  void showFloatingWindow();
  void openEditor(const QUrl& video);

  // Menu actions.
  void toggleLaunchAtLogin(QAction* item);
  void checkForUpdates();
  void reinstallDriver();
  void uninstallApp();
  void quitApp();

  // None while the desktop has no tray.
  QSystemTrayIcon* statusItem() { return statusItem_.get(); }
  // The popover, its main view built on first use.
  PopoverWindow& popover();
  QMenu& contextMenu() { return *contextMenu_; }
  FloatingWindowController* floatingWindowController() const { return floatingWindowController_.data(); }
  // The newest editor whose window is still open.
  EditorWindowHandle* editorWindowController() const {
    return editorWindowControllers_.empty() ? nullptr : editorWindowControllers_.back().get();
  }
  std::size_t openEditorCount() const { return editorWindowControllers_.size(); }

 private:
  void setupPopover();
  void wireRecorderCallbacks();
  // Puts the item into the tray that is there.
  void createStatusItem();
  // Shows the status item's menu at `where` (the floating window's menu button).
  void popUpMenu(QPoint where);
  void handleClick(QSystemTrayIcon::ActivationReason reason);
  void fillMenu(QMenu& menu);
  QRect iconRect() const;
  bool trayAvailable() const;

  audio::AudioEngine& audioEngine_;
  AppUpdater& appUpdater_;
  Services services_;
  std::unique_ptr<appkit::TrayPresence> desktopTray_;  // when none was given
  appkit::TrayPresence* tray_;
  std::unique_ptr<QSystemTrayIcon> statusItem_;
  std::unique_ptr<PopoverWindow> popover_;
  bool popoverLoaded_ = false;
  std::unique_ptr<QMenu> contextMenu_;
  QPointer<FloatingWindowController> floatingWindowController_;
  // Every editor lives until its own window closes, oldest first.
  std::vector<std::unique_ptr<EditorWindowHandle>> editorWindowControllers_;
};

}  // namespace pelorin::shell
