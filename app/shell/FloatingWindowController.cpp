// The floating main window.
#include "FloatingWindowController.h"

#include <QGuiApplication>
#include <QPointer>
#include <QQuickItem>
#include <QScreen>

#include "MainViewHost.h"
#include "Palette.h"

namespace pelorin::shell {

FloatingWindowController::FloatingWindowController(audio::AudioEngine& engine, QObject* parent)
    : QObject(parent), engine_(engine) {}

// Disconnecting comes first because hide() emits visibleChanged, which would otherwise run
// windowWillClose() and call onWindowClose while this object is being destroyed.
FloatingWindowController::~FloatingWindowController() {
  if (window_) {
    window_->disconnect(this);
    window_->hide();
  }
}

void FloatingWindowController::show() {
  if (!window_) createWindow();
  // Only the minimised bit is cleared, so a window that was maximised before it was minimised
  // comes back maximised.
  if (window_->windowStates() & Qt::WindowMinimized) window_->setWindowStates(window_->windowStates() & ~Qt::WindowMinimized);
  window_->show();
  window_->raise();
  window_->requestActivate();
}

void FloatingWindowController::setStatusMenu(std::function<void(QPoint)> show) {
  statusMenu_ = std::move(show);
  // A window that is already open takes the change at once; one created later gets the same
  // property in createWindow().
  if (window_ && window_->rootObject()) window_->rootObject()->setProperty("hasStatusMenu", offersStatusMenu());
}

bool FloatingWindowController::isShown() const {
  return window_ && window_->isVisible() && !(window_->windowStates() & Qt::WindowMinimized);
}

void FloatingWindowController::createWindow() {
  window_ = std::make_unique<QQuickView>();
  QPointer<FloatingWindowController> weak(this);
  MainViewHost::load(*window_, {.engine = &engine_,
                                .isFloatingWindow = true,
                                .onDetachToggle =
                                    [weak] {
                                      // close() hides the window, and the visibleChanged
                                      // connection below turns that into windowWillClose(), so the
                                      // detach button and the close button share one path.
                                      if (weak && weak->window_) weak->window_->close();
                                    },
                                .onStatusMenu =
                                    [weak](QPoint where) {
                                      // The callback is looked up at click time, so a later
                                      // setStatusMenu() takes effect without loading the view
                                      // again.
                                      if (weak && weak->statusMenu_) weak->statusMenu_(where);
                                    }});
  if (QQuickItem* root = window_->rootObject()) root->setProperty("hasStatusMenu", offersStatusMenu());
  window_->setTitle(QStringLiteral("Pelorin"));
  window_->setFlags(Qt::Window | Qt::WindowStaysOnTopHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                    Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint);
  // The window's own background follows the palette, dark mode included.
  const ui::Palette& palette = ui::Palette::instance();
  window_->setColor(palette.windowBackground());
  QQuickView* view = window_.get();
  connect(&palette, &ui::Palette::appearanceChanged, view, [view] {
    view->setColor(ui::Palette::instance().windowBackground());
  });
  window_->setMinimumSize(QSize(kWidth, kMinimumHeight));
  window_->resize(kWidth, kMinimumHeight);
  if (QScreen* screen = QGuiApplication::primaryScreen()) {
    const QRect area = screen->availableGeometry();
    // On a free area of 1920 × 1080 at the origin the centre is (959, 539), which puts the top
    // left corner at (529, 209).
    window_->setPosition(area.center() - QPoint(kWidth / 2, kMinimumHeight / 2));
  }
  connect(window_.get(), &QWindow::visibleChanged, this, [this](bool visible) {
    if (!visible) windowWillClose();
  });
}

void FloatingWindowController::windowWillClose() {
  // The window goes once the event that closed it is over.
  if (window_) {
    // This call can come from a handler inside the window's own view, so the window must not be
    // deleted here. Releasing it first leaves window_ null when onWindowClose runs, and a show()
    // from there builds a new window.
    window_->disconnect(this);
    window_.release()->deleteLater();
  }
  if (onWindowClose) onWindowClose();
}

}  // namespace pelorin::shell
