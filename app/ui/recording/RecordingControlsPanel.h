#pragma once
// The floating controls of a running screen recording: a 220 x 40 frameless
// tool window at the top centre of the main screen that stays above other
// windows on every workspace and never takes the keyboard focus, with the
// recording dot, the running time, pause/resume and stop. Its window id goes
// to the screen recorder, which leaves the window out of display captures.
// It hides itself whenever the recording stops, for whatever reason.
// Main thread only.
#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QQuickView>
#include <QRect>
#include <QString>
#include <memory>

#include "ControlsPanel.h"

namespace pelorin::recording {
class ScreenRecorder;
}

namespace pelorin::ui::recording {

class RecordingControlsPanel : public QObject, public ControlsPanel {
  Q_OBJECT
  Q_PROPERTY(QString timeText READ timeText NOTIFY timeTextChanged)
  Q_PROPERTY(bool isPaused READ isPaused NOTIFY isPausedChanged)

 public:
  static constexpr int kWidth = 220;
  static constexpr int kHeight = 40;
  // The top edge sits this far below the top of the screen.
  static constexpr int kTopInset = 40;

  explicit RecordingControlsPanel(pelorin::recording::ScreenRecorder& recorder, QObject* parent = nullptr);
  ~RecordingControlsPanel() override;

  // Shows the panel (once: a shown panel stays as it is) and hands its
  // window id to the recorder.
  void show() override;
  void hide() override;
  bool isShown() const override { return window_ != nullptr; }
  QQuickWindow* window() const { return window_.get(); }

  // Horizontally centred, kTopInset below the top of `screen`.
  static QPoint topCentre(const QRect& screen);

  QString timeText() const;
  bool isPaused() const;
  Q_INVOKABLE void togglePause();
  // Stops the recording, then hides the panel; nothing once the panel is gone.
  Q_INVOKABLE void stop();

 signals:
  void timeTextChanged();
  void isPausedChanged();

 private:
  QPointer<pelorin::recording::ScreenRecorder> recorder_;
  std::unique_ptr<QQuickView> window_;
};

}  // namespace pelorin::ui::recording
