// The status item, its popover and its menu.
#include "StatusBarController.h"

#include <QCursor>
#include <QGuiApplication>
#include <QMenu>
#include <QScreen>
#include <QTimer>

#include "AppSettings.h"
#include "AppUpdater.h"
#include "AudioEngine.h"
#include "DesktopTrayPresence.h"
#include "FloatingWindowController.h"
#include "MainViewHost.h"
#include "PopoverWindow.h"
#include "StatusIcon.h"
#include "log/Logger.h"

namespace pelorin::shell {

namespace {
const log::Logger& logger() {
  static const log::Logger instance("StatusBarController");
  return instance;
}
}  // namespace

StatusBarController::StatusBarController(audio::AudioEngine& engine, AppUpdater& updater, Services services,
                                         QObject* parent)
    : QObject(parent),
      audioEngine_(engine),
      appUpdater_(updater),
      services_(std::move(services)),
      desktopTray_(services_.tray ? nullptr : std::make_unique<appkit::DesktopTrayPresence>()),
      tray_(services_.tray ? services_.tray : desktopTray_.get()),
      popover_(std::make_unique<PopoverWindow>()),
      contextMenu_(std::make_unique<QMenu>()) {
  wireRecorderCallbacks();

  // The tray shows this menu on a right click; its rows are rebuilt each
  // time it is about to open, so they always show the state of the moment.
  connect(contextMenu_.get(), &QMenu::aboutToShow, this, [this] { fillMenu(*contextMenu_); });
  fillMenu(*contextMenu_);
  if (tray_->isAvailable()) {
    createStatusItem();
  } else {
    // Without a tray an item shows nowhere: the window is the only way in,
    // until a tray appears.
    logger().info("no tray: showing the floating window instead of a status item");
    showFloatingWindow();
    connect(tray_, &appkit::TrayPresence::appeared, this, [this] {
      logger().info("a tray appeared: the status item shows in it");
      createStatusItem();
    });
  }
  // The main view takes a while to build: the item shows first, and the
  // popover's view is built on the next turn of the event loop (or at once
  // when it is asked for sooner).
  QTimer::singleShot(0, this, [this] { popover(); });
}

void StatusBarController::createStatusItem() {
  if (statusItem_) return;
  // Made only once a tray is there: Qt chooses the kind of tray an item
  // uses when the item is made.
  statusItem_ = std::make_unique<QSystemTrayIcon>();
  statusItem_->setIcon(waveformIcon());
  statusItem_->setToolTip(QStringLiteral("Pelorin"));
  statusItem_->setContextMenu(contextMenu_.get());
  connect(statusItem_.get(), &QSystemTrayIcon::activated, this, &StatusBarController::handleClick);
  statusItem_->show();
  // The menu is in the tray now.
  if (floatingWindowController_) floatingWindowController_->setStatusMenu({});
}

PopoverWindow& StatusBarController::popover() {
  if (!popoverLoaded_) {
    popoverLoaded_ = true;
    setupPopover();
  }
  return *popover_;
}

bool StatusBarController::trayAvailable() const { return statusItem_ != nullptr; }

StatusBarController::~StatusBarController() {
  if (statusItem_) statusItem_->hide();
  delete floatingWindowController_.data();
}

void StatusBarController::setupPopover() {
  QPointer<StatusBarController> weak(this);
  MainViewHost::load(*popover_, {.engine = &audioEngine_,
                                 .isFloatingWindow = false,
                                 .onDetachToggle = [weak] {
                                   if (weak) weak->showFloatingWindow();
                                 }});
}

void StatusBarController::wireRecorderCallbacks() {
  QPointer<StatusBarController> weak(this);
  // Filing and opening run on the main queue, after the recorder's stop.
  audioEngine_.screenRecorder().onRecordingFinished = [weak](const QUrl& file) {
    // The recorder calls back before it resets its duration for the next
    // take: read the take's duration now, not on the queue.
    const double duration = weak ? weak->audioEngine_.screenRecorder().duration() : 0;
    QMetaObject::invokeMethod(
        qApp,
        [weak, file, duration] {
          if (!weak) return;
          if (weak->services_.addVideoToHistory) weak->services_.addVideoToHistory(file, duration);
          weak->openEditor(file);
        },
        Qt::QueuedConnection);
  };
  audioEngine_.screenRecorder().onOpenEditor = [weak](const QUrl& file) {
    QMetaObject::invokeMethod(
        qApp,
        [weak, file] {
          if (weak) weak->openEditor(file);
        },
        Qt::QueuedConnection);
  };
  audioEngine_.recorder().onRecordingStopped = [weak](const QUrl& file, double duration) {
    if (weak && weak->services_.addAudioToHistory) weak->services_.addAudioToHistory(file, duration);
  };
}

void StatusBarController::handleClick(QSystemTrayIcon::ActivationReason reason) {
  // Right clicks open the context menu through the tray itself.
  if (reason == QSystemTrayIcon::Context || reason == QSystemTrayIcon::MiddleClick) return;
  togglePopover();
}

void StatusBarController::togglePopover() {
  if (floatingWindowController_ && floatingWindowController_->isShown()) {
    floatingWindowController_->window()->close();
    return;
  }
  // A minimised floating window counts as hidden: the click brings it back.
  if (floatingWindowController_ && floatingWindowController_->window()) {
    floatingWindowController_->show();
    return;
  }
  if (popover().isVisible()) {
    popover().hide();
  } else if (!popover().justClosedByFocusLoss()) {
    popover().showAt(iconRect());
  }
}

QRect StatusBarController::iconRect() const {
  const QRect geometry = statusItem_ ? statusItem_->geometry() : QRect();
  if (geometry.isValid() && !geometry.isEmpty()) return geometry;
  // Trays that do not say where the icon is: open at the pointer, which is
  // where the click happened.
  return QRect(QCursor::pos(), QSize(1, 1));
}

std::unique_ptr<QMenu> StatusBarController::buildMenu() {
  auto menu = std::make_unique<QMenu>();
  fillMenu(*menu);
  return menu;
}

void StatusBarController::popUpMenu(QPoint where) {
  // The menu goes once it closes, whichever row was chosen.
  QMenu* menu = buildMenu().release();
  menu->setAttribute(Qt::WA_DeleteOnClose);
  menu->popup(where);
}

void StatusBarController::fillMenu(QMenu& menu) {
  menu.clear();
  QAction* version = menu.addAction(QStringLiteral("Pelorin v") + AppSettings::appVersion());
  version->setEnabled(false);
  menu.addSeparator();
  QAction* login = menu.addAction(QStringLiteral("Iniciar con el sistema"));
  login->setCheckable(true);
  login->setChecked(services_.settings.launchAtLogin());
  connect(login, &QAction::triggered, this, [this, login] { toggleLaunchAtLogin(login); });
  menu.addSeparator();
  // Always enabled: the updater decides what a check does while it is busy.
  connect(menu.addAction(QStringLiteral("Buscar actualizaciones...")), &QAction::triggered, this,
          &StatusBarController::checkForUpdates);
  menu.addSeparator();
  connect(menu.addAction(QStringLiteral("Reinstalar driver")), &QAction::triggered, this,
          &StatusBarController::reinstallDriver);
  connect(menu.addAction(QStringLiteral("Desinstalar Pelorin...")), &QAction::triggered, this,
          &StatusBarController::uninstallApp);
  menu.addSeparator();
  QAction* quit = menu.addAction(QStringLiteral("Salir"));
  quit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
  connect(quit, &QAction::triggered, this, &StatusBarController::quitApp);
}

void StatusBarController::toggleLaunchAtLogin(QAction* item) {
  AppSettings& settings = services_.settings;
  settings.setLaunchAtLogin(!settings.launchAtLogin());
  if (item) item->setChecked(settings.launchAtLogin());
}

void StatusBarController::checkForUpdates() { appUpdater_.updaterController().checkForUpdates(); }

void StatusBarController::reinstallDriver() {
  if (!services_.installDriver) return;
  QPointer<StatusBarController> weak(this);
  services_.installDriver([weak](InstallResult result) {
    QMetaObject::invokeMethod(
        qApp,
        [weak, result] {
          if (!weak) return;
          appkit::Alert alert;
          if (result) {
            alert.style = appkit::Alert::Style::informational;
            alert.message = QStringLiteral("Driver reinstalado");
            // The accent is a combining mark after the plain vowel.
            alert.informativeText = QStringLiteral("El driver de audio se reinstalo\u0301 correctamente.");
          } else {
            alert.style = appkit::Alert::Style::warning;
            alert.message = QStringLiteral("Error al reinstalar");
            alert.informativeText = result.error();
          }
          weak->services_.alerts.runModal(alert);
        },
        Qt::QueuedConnection);
  });
}

void StatusBarController::uninstallApp() {
  if (services_.uninstall) services_.uninstall();
}

void StatusBarController::quitApp() {
  audioEngine_.stop();
  if (services_.terminate) services_.terminate();
}

void StatusBarController::presentMainView() {
  if ((floatingWindowController_ && floatingWindowController_->window()) || !trayAvailable()) {
    showFloatingWindow();
  } else if (!popover().isVisible()) {
    popover().showAt(iconRect());
  } else {
    popover().raise();
    popover().requestActivate();
  }
}

void StatusBarController::showFloatingWindow() {
  popover_->hide();  // nothing to build for hiding
  if (!floatingWindowController_) {
    auto* controller = new FloatingWindowController(audioEngine_, this);
    QPointer<StatusBarController> weak(this);
    controller->onWindowClose = [weak, controller] {
      if (weak && weak->floatingWindowController_ == controller) weak->floatingWindowController_ = nullptr;
      // Nothing of the program is on screen now: say how it comes back.
      if (weak && !weak->statusItem_)
        logger().info("the floating window was closed and there is no tray: start Pelorin again to show it");
      controller->deleteLater();
    };
    floatingWindowController_ = controller;
  }
  if (!statusItem_) {
    QPointer<StatusBarController> weak(this);
    floatingWindowController_->setStatusMenu([weak](QPoint where) {
      if (weak) weak->popUpMenu(where);
    });
  }
  floatingWindowController_->show();
}

void StatusBarController::openEditor(const QUrl& video) {
  if (!services_.makeEditor) return;
  QPointer<StatusBarController> weak(this);
  auto editor = std::make_shared<EditorWindowHandle*>(nullptr);
  std::unique_ptr<EditorWindowHandle> created = services_.makeEditor(video, [weak, editor] {
    // Each editor goes when its own window closes, released after the
    // closing call returns, never inside it; the others stay open.
    QMetaObject::invokeMethod(
        qApp,
        [weak, editor] {
          if (!weak) return;
          std::erase_if(weak->editorWindowControllers_, [&](const auto& held) { return held.get() == *editor; });
        },
        Qt::QueuedConnection);
  });
  if (!created) return;
  *editor = created.get();
  created->show();
  editorWindowControllers_.push_back(std::move(created));
  logger().info("Opened editor for %s", qPrintable(video.toLocalFile()));
}

}  // namespace pelorin::shell
