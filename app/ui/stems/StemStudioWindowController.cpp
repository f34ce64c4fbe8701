/*
 * Owns the single studio window and the objects behind it. configure() stores the environment, the
 * first shared() builds everything from a copy of it, and releaseShared(), also tied to the
 * application's aboutToQuit, tears it down. The constructor goes from dialogs and model to session
 * to view, because the session refers to the first two and the view to the session; destruction
 * runs the other way.
 */
#include "StemStudioWindowController.h"

#include <QGuiApplication>
#include <QQmlEngine>
#include <QScreen>

#include "AudioClock.h"
#include "ModelManager.h"
#include "Palette.h"

namespace pelorin::ui::stems {

namespace {

StemStudioWindowController::Environment& configured() {
  static StemStudioWindowController::Environment environment;
  return environment;
}

StemStudioWindowController* instance = nullptr;

}  // namespace

void StemStudioWindowController::configure(Environment environment) { configured() = std::move(environment); }

StemStudioWindowController& StemStudioWindowController::shared() {
  if (!instance) {
    // The environment is copied here, so a later configure() affects only an instance built after
    // a release.
    instance = new StemStudioWindowController(configured());
    // Torn down while the application still exists; a window must not
    // outlive it.
    QObject::connect(qApp, &QCoreApplication::aboutToQuit, &releaseShared);
  }
  return *instance;
}

bool StemStudioWindowController::exists() { return instance != nullptr; }

void StemStudioWindowController::releaseShared() {
  // Deleting null does nothing, so an explicit release may be followed by the one on aboutToQuit.
  delete instance;
  instance = nullptr;
}

StemStudioWindowController::StemStudioWindowController(Environment environment) {
  sim::AudioClock& clock = environment.clock ? *environment.clock : sim::RealAudioClock::shared();
  pelorin::stems::ModelManager& models = environment.models ? *environment.models : pelorin::stems::ModelManager::shared();
  dialogs_ = environment.dialogs ? environment.dialogs() : std::make_unique<FileDialogs>();
  model_ = std::make_unique<pelorin::stems::StemStudioModel>(models, environment.system, clock);
  session_ = std::make_unique<StemStudioSession>(*model_, *dialogs_);

  window_ = std::make_unique<QQuickView>();
  window_->setObjectName(QStringLiteral("stemStudioWindow"));
  window_->setTitle(QStringLiteral("Stem Studio"));
  window_->resize(kWidth, kHeight);
  window_->setResizeMode(QQuickView::SizeRootObjectToView);
  Palette& palette = Palette::instance();
  window_->setColor(palette.windowBackground());
  // The window is the context object, so the connection ends with it and the lambda cannot run on
  // a destroyed window.
  connect(&palette, &Palette::appearanceChanged, window_.get(),
          [this, &palette] { window_->setColor(palette.windowBackground()); });
  window_->engine()->addImportPath(QStringLiteral("qrc:/"));
  // Has to come before setSource, which creates the root object with these properties.
  window_->setInitialProperties({{QStringLiteral("session"), QVariant::fromValue<QObject*>(session_.get())}});
  window_->setSource(QUrl(QStringLiteral("qrc:/Pelorin/Stems/StemStudioView.qml")));
  // Centred once, when built; later the window stays where the user put it.
  if (QScreen* screen = QGuiApplication::primaryScreen()) {
    const QRect area = screen->availableGeometry();
    // On a 1920 x 1080 area at the origin the centre is (959, 539) and the window lands at (579,
    // 259).
    window_->setPosition(area.center() - QPoint(kWidth / 2, kHeight / 2));
  }
}

StemStudioWindowController::~StemStudioWindowController() {
  window_.reset();  // the view goes before the session it shows
}

void StemStudioWindowController::showWindow() {
  window_->show();
  window_->raise();
  window_->requestActivate();
}

}  // namespace pelorin::ui::stems
