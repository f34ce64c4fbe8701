#pragma once
// The audio recorder as the engine uses it: whether a take runs, and ending
// it. The save panel and the file writer join it later; beginTake() is where
// a confirmed panel hands over the file.
#include <QObject>
#include <QUrl>
#include <functional>
#include <optional>

namespace pelorin::audio {

class AudioRecorder : public QObject {
  Q_OBJECT
  Q_PROPERTY(bool isRecording READ isRecording NOTIFY isRecordingChanged)
  Q_PROPERTY(bool isPaused READ isPaused NOTIFY isPausedChanged)
  Q_PROPERTY(double duration READ duration NOTIFY durationChanged)

 public:
  explicit AudioRecorder(QObject* parent = nullptr);

  bool isRecording() const { return isRecording_; }
  bool isPaused() const { return isPaused_; }
  double duration() const { return duration_; }
  QUrl fileUrl() const { return fileUrl_; }

  // Called synchronously by stopRecording() with the file and its duration.
  std::function<void(const QUrl&, double)> onRecordingStopped;

  // The modal save panel: the file the user confirmed, or none when the
  // panel was cancelled. Without a panel nothing can be recorded.
  std::function<std::optional<QUrl>()> runSavePanel;

  // Asks for the file in the save panel and starts a take into it; a
  // cancelled panel changes nothing.
  void startRecording();
  // Starts a take into `file` (the file chosen in the save panel).
  void beginTake(const QUrl& file);
  // Ends the take: clears the recording and paused flags and reports the file.
  void stopRecording();

 signals:
  void isRecordingChanged();
  void isPausedChanged();
  void durationChanged();

 private:
  bool isRecording_ = false;
  bool isPaused_ = false;
  double duration_ = 0;
  QUrl fileUrl_;
};

}  // namespace pelorin::audio
