// The onboarding window and its completion.
#include "OnboardingWindowController.h"

#include <QGuiApplication>
#include <QQmlContext>
#include <QQmlEngine>
#include <QScreen>
#include <QtQml/qqmlextensionplugin.h>

#include "SettingsKeys.h"
#include "UserDefaults.h"

// The view is drawn with the kit's controls.
Q_IMPORT_QML_PLUGIN(Pelorin_KitPlugin)

namespace pelorin::shell {

OnboardingWindowController::OnboardingWindowController(DriverManager& driver, MainQueue& mainQueue,
                                                       defaults::UserDefaults& defaults)
    : defaults_(defaults), model_(driver, mainQueue) {
  model_.onFinish = [this] { complete(); };
}

OnboardingWindowController::~OnboardingWindowController() {
  if (window_) {
    // Disconnected before hiding, because the visibility change would otherwise be taken for the
    // user closing the window.
    window_->disconnect(this);
    window_->hide();
  }
}

void OnboardingWindowController::show() {
  // The window is reused while it exists; after a close window_ is null and a new one is built
  // around the same model.
  if (!window_) createWindow();
  window_->show();
  window_->raise();
  window_->requestActivate();
}

void OnboardingWindowController::createWindow() {
  window_ = std::make_unique<QQuickView>();
  window_->setTitle(QStringLiteral("Pelorin"));
  window_->setFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
  window_->setMinimumSize(QSize(kWidth, kHeight));
  window_->setMaximumSize(QSize(kWidth, kHeight));
  window_->engine()->addImportPath(QStringLiteral("qrc:/"));  // the kit module
  window_->setResizeMode(QQuickView::SizeRootObjectToView);
  // Has to come before setSource, which creates the root object and gives it these properties.
  window_->setInitialProperties({{QStringLiteral("model"), QVariant::fromValue(static_cast<QObject*>(&model_))}});
  window_->setSource(QUrl(QStringLiteral("qrc:/pelorin/shell/OnboardingView.qml")));
  window_->resize(kWidth, kHeight);
  if (QScreen* screen = QGuiApplication::primaryScreen()) {
    // The position is the top left corner: with an available area of 1920 × 1080 at the origin the
    // centre is (959, 539), so the window goes to (699, 299).
    window_->setPosition(screen->availableGeometry().center() - QPoint(kWidth / 2, kHeight / 2));
  }
  connect(window_.get(), &QWindow::visibleChanged, this, [this](bool visible) {
    if (visible || completing_) return;
    // Closed with its close button: onboarding is not complete.
    window_->disconnect(this);
    // This runs inside the window's own signal, so ownership is given up and deletion waits for
    // the event loop.
    window_.release()->deleteLater();
    if (onClosedWithoutFinishing) onClosedWithoutFinishing();
  });
}

void OnboardingWindowController::complete() {
  // Recorded before the window goes and before onComplete runs, so whatever that callback starts
  // already finds onboarding complete.
  defaults_.set(keys::kOnboardingCompleted, true);
  completing_ = true;
  if (window_) {
    window_->disconnect(this);
    window_->hide();
    // Deletion is deferred because the call can come from the view inside this very window.
    window_.release()->deleteLater();
  }
  if (onComplete) onComplete();
}

}  // namespace pelorin::shell
