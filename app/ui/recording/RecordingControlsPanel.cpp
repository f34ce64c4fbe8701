#include "RecordingControlsPanel.h"

#include <QGuiApplication>
#include <QQmlEngine>
#include <QScreen>
#include <QTimer>

#include "ScreenRecorder.h"
#include "X11WindowStates.h"

namespace pelorin::ui::recording {

using pelorin::recording::ScreenRecorder;

RecordingControlsPanel::RecordingControlsPanel(ScreenRecorder& recorder, QObject* parent)
    : QObject(parent), recorder_(&recorder) {
  connect(&recorder, &ScreenRecorder::durationChanged, this, &RecordingControlsPanel::timeTextChanged);
  connect(&recorder, &ScreenRecorder::isPausedChanged, this, &RecordingControlsPanel::isPausedChanged);
  // However the take ends (here, in the recording panel, by a full disk or a
  // stream that stopped by itself), the controls go with it.
  connect(&recorder, &ScreenRecorder::isRecordingChanged, this, [this] {
    if (recorder_ && !recorder_->isRecording()) hide();
  });
}

RecordingControlsPanel::~RecordingControlsPanel() = default;

QPoint RecordingControlsPanel::topCentre(const QRect& screen) {
  return QPoint(screen.x() + screen.width() / 2 - kWidth / 2, screen.y() + kTopInset);
}

void RecordingControlsPanel::show() {
  if (window_ || !recorder_) return;
  auto view = std::make_unique<QQuickView>();
  view->setFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus);
  view->setTitle(QStringLiteral("Pelorin"));
  view->setColor(Qt::transparent);
  view->engine()->addImportPath(QStringLiteral("qrc:/"));
  view->setInitialProperties({{QStringLiteral("controller"), QVariant::fromValue<QObject*>(this)}});
  view->setResizeMode(QQuickView::SizeRootObjectToView);
  view->setSource(QUrl(QStringLiteral("qrc:/Pelorin/Recording/RecordingControlsView.qml")));
  const QSize size(kWidth, kHeight);
  view->resize(size);
  view->setMinimumSize(size);
  view->setMaximumSize(size);
  if (const QScreen* screen = QGuiApplication::primaryScreen()) view->setPosition(topCentre(screen->geometry()));
  view->create();
  keepOnEveryWorkspaceAbove(*view);
  view->show();
  // Mapped before anyone lists the windows: a display take that starts next
  // must find it to leave it out.
  syncWithWindowSystem();
  recorder_->setOverlayWindowNumber(std::uint32_t(view->winId()));
  window_ = std::move(view);
}

void RecordingControlsPanel::hide() {
  if (!window_) return;
  window_->hide();
  syncWithWindowSystem();
  // The press that asked for this may still be running in the window.
  window_.release()->deleteLater();
}

QString RecordingControlsPanel::timeText() const { return recorder_ ? recorder_->formattedDuration() : QString(); }

bool RecordingControlsPanel::isPaused() const { return recorder_ && recorder_->isPaused(); }

void RecordingControlsPanel::togglePause() {
  if (!recorder_) return;
  if (recorder_->isPaused())
    recorder_->resumeRecording();
  else
    recorder_->pauseRecording();
}

void RecordingControlsPanel::stop() {
  QPointer<RecordingControlsPanel> self(this);
  QTimer::singleShot(0, this, [self] {
    if (!self) return;
    if (self->recorder_) self->recorder_->stopRecording();
    if (self) self->hide();
  });
}

}  // namespace pelorin::ui::recording
