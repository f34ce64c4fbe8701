#pragma once
// The one "Estudio" window of the program: the recording panel on the left,
// the recent recordings on the right. Made on the first show and kept for
// the program's lifetime; later shows bring the same window to the front.
// Main thread only.
#include <QObject>
#include <QPointer>
#include <QQuickView>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

namespace pelorin::recording {
class RecordingHistory;
class ScreenRecorder;
}  // namespace pelorin::recording

namespace pelorin::ui::recording {

class StudioWindowController {
 public:
  static constexpr int kWidth = 880;
  static constexpr int kHeight = 620;

  // `audioEngine` offers the properties recorder, screenRecorder and
  // recordingHistory. The window keeps the engine of its first show.
  static StudioWindowController& show(QObject* audioEngine);
  // None before the first show.
  static StudioWindowController* shared();

  QQuickView& window() { return *window_; }

 private:
  explicit StudioWindowController(QObject* audioEngine);
  std::unique_ptr<QQuickView> window_;
};

// The Studio's edit action: a video not yet in the history is added with
// duration 0, then the screen recorder's editor callback (when set) opens it.
void editVideoFromStudio(pelorin::recording::RecordingHistory& history,
                         pelorin::recording::ScreenRecorder& screenRecorder, const QUrl& url);

// QML's way to the above: StudioWindows.show(engine), and the edit action.
class StudioWindows : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON

 public:
  using QObject::QObject;
  Q_INVOKABLE void show(QObject* audioEngine);
  // The Studio window, or null before the first show.
  Q_INVOKABLE QObject* window() const;
  Q_INVOKABLE void editVideo(QObject* history, QObject* screenRecorder, const QUrl& url);
};

}  // namespace pelorin::ui::recording
