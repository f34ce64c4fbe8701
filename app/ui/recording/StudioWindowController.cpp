/*
 * Creates the Studio window on demand, loads its QML view and hands the edit action on to the
 * history and the screen recorder. A single controller pointer is shared by the C++ entry points
 * and the QML singleton, whose methods only forward to them. The first show must come before the
 * window can be asked for; until then the lookups return null.
 */
#include "StudioWindowController.h"

#include <QGuiApplication>
#include <QQmlEngine>
#include <QScreen>

#include "RecordingHistory.h"
#include "ScreenRecorder.h"

namespace pelorin::ui::recording {

using pelorin::recording::RecordingHistory;
using pelorin::recording::ScreenRecorder;

namespace {
// Never released: the window lives as long as the program.
StudioWindowController* sharedController = nullptr;
}  // namespace

// Import path and initial properties must be in place before setSource(), which loads the QML and
// creates the root object with them. The position is worked out from the default size set just
// before.
StudioWindowController::StudioWindowController(QObject* audioEngine) : window_(std::make_unique<QQuickView>()) {
  QQuickView& view = *window_;
  view.setTitle(QStringLiteral("Estudio"));
  view.engine()->addImportPath(QStringLiteral("qrc:/"));
  view.setInitialProperties({{QStringLiteral("audioEngine"), QVariant::fromValue(audioEngine)}});
  view.setResizeMode(QQuickView::SizeRootObjectToView);
  view.setSource(QUrl(QStringLiteral("qrc:/Pelorin/Recording/StudioView.qml")));
  view.setMinimumSize(QSize(820, 560));
  view.resize(kWidth, kHeight);
  // The available area leaves out desktop bars. For one of 1920 x 1040 at the origin the centre is
  // (959, 519), which puts the corner at (519, 209).
  if (const QScreen* screen = QGuiApplication::primaryScreen())
    view.setPosition(screen->availableGeometry().center() - QPoint(kWidth / 2, kHeight / 2));
}

StudioWindowController& StudioWindowController::show(QObject* audioEngine) {
  if (!sharedController) sharedController = new StudioWindowController(audioEngine);
  QQuickView& view = sharedController->window();
  // show() alone would not bring forward a window that is already visible, hence the raise and the
  // request for focus.
  view.show();
  view.raise();
  view.requestActivate();
  return *sharedController;
}

StudioWindowController* StudioWindowController::shared() { return sharedController; }

void editVideoFromStudio(RecordingHistory& history, ScreenRecorder& screenRecorder, const QUrl& url) {
  const auto& entries = history.entries();
  // Entries are matched by URL alone, so editing the same video again adds no second entry.
  const bool listed = std::any_of(entries.begin(), entries.end(), [&](const auto& entry) { return entry.url == url; });
  if (!listed) history.addVideo(url, 0);
  if (screenRecorder.onOpenEditor) screenRecorder.onOpenEditor(url);
}

void StudioWindows::show(QObject* audioEngine) { StudioWindowController::show(audioEngine); }

QObject* StudioWindows::window() const {
  auto* controller = StudioWindowController::shared();
  return controller ? &controller->window() : nullptr;
}

void StudioWindows::editVideo(QObject* history, QObject* screenRecorder, const QUrl& url) {
  auto* h = qobject_cast<RecordingHistory*>(history);
  auto* r = qobject_cast<ScreenRecorder*>(screenRecorder);
  // A null object or one of another type casts to null, and then neither the history nor the
  // editor is touched.
  if (h && r) editVideoFromStudio(*h, *r, url);
}

}  // namespace pelorin::ui::recording
