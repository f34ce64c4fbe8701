#pragma once
// The audio recorder: takes the engine's processed output into a WAV, M4A or
// AIFF file that the user names in a save panel, times the take without its
// pauses, and on stop hands the finished file and its duration on and shows
// it in the file manager.
//
// Frames reach the file through the recording tap (armed while recording
// and not paused) and a writer thread. Free space is checked at the start
// only; during a take only a failed write (a full disk, say) ends it, with a
// message. A take is reported once its file is closed and still
// there; one whose writing failed is reported (with the length that plays)
// when the file plays back, saying it was cut short, and removed otherwise.
// Main thread only.
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <functional>
#include <memory>
#include <optional>

#include "RecordingFormat.h"
#include "RecordingMessages.h"
#include "RecordingTap.h"
#include "log/Logger.h"
#include "queue/MainQueue.h"

namespace pelorin::recording {

class TapFileWriter;

// What the save panel is asked to show.
struct SavePanelOptions {
  QString proposedFileName;
  QStringList nameFilters;  // audio files
  bool canCreateDirectories = true;
};

class AudioRecorder : public QObject {
  Q_OBJECT
  Q_PROPERTY(bool isRecording READ isRecording NOTIFY isRecordingChanged)
  Q_PROPERTY(bool isPaused READ isPaused NOTIFY isPausedChanged)
  Q_PROPERTY(double duration READ duration NOTIFY durationChanged)
  Q_PROPERTY(QUrl outputURL READ outputURL NOTIFY outputURLChanged)
  Q_PROPERTY(QString errorMessage READ errorMessage NOTIFY errorMessageChanged)

 public:
  static constexpr qint64 kMinimumFreeBytes = 209'715'200;  // 200 MiB
  static inline const QString kNoSpaceMessage = QString::fromUtf8(kNoSpaceText);
  static inline const QString kStartFailedMessage =
      QStringLiteral("No se pudo iniciar la grabacion. Intentalo de nuevo.");
  static inline const QString kWriteFailedMessage = QString::fromUtf8(kSaveFailedText);

  explicit AudioRecorder(MainQueue& mainQueue, QObject* parent = nullptr);
  ~AudioRecorder() override;

  bool isRecording() const { return isRecording_; }
  bool isPaused() const { return isPaused_; }
  double duration() const { return duration_; }
  RecordingFormat selectedFormat() const { return selectedFormat_; }
  void setSelectedFormat(RecordingFormat format);
  const QUrl& outputURL() const { return outputURL_; }
  // Empty when there is no message.
  QString errorMessage() const { return errorMessage_.value_or(QString()); }
  bool hasErrorMessage() const { return errorMessage_.has_value(); }

  // The render thread pushes the processed output here.
  RecordingTap& recordingTap() { return tap_; }

  // Called with the finished file and the take's duration in seconds.
  std::function<void(const QUrl&, double)> onRecordingStopped;
  // The modal save panel: the confirmed file, or none when cancelled.
  std::function<std::optional<QUrl>(const SavePanelOptions&)> runSavePanel;
  // Bytes available to the user in a folder, none when unknown. Defaults to
  // the file system's figure.
  std::function<std::optional<qint64>(const QString& folder)> availableSpace;
  // Shows the file selected in the file manager. Defaults to the desktop's
  // file manager over D-Bus.
  std::function<void(const QUrl&)> revealInFileManager;

  void startRecording();
  // The start after a confirmed panel: the space check, the file, the timer.
  void beginTake(const QUrl& file);
  void pauseRecording();
  void resumeRecording();
  void stopRecording();
  void tick();

  static QString timestamp();
  std::optional<QString> checkFreeSpace(const QUrl& file) const;
  QString formattedDuration() const;
  static QString formattedDuration(double seconds);

 signals:
  void isRecordingChanged();
  void isPausedChanged();
  void durationChanged();
  void selectedFormatChanged();
  void outputURLChanged();
  void errorMessageChanged();

 private:
  double now() const;
  void setDuration(double d);
  void setRecording(bool recording, bool paused);
  void setErrorMessage(std::optional<QString> message);
  // Ends the take and files what can be kept (see above). Returns the
  // message for the user, if any.
  std::optional<QString> endTake();

  MainQueue& mainQueue_;
  log::Logger log_{"AudioRecorder"};
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  bool isRecording_ = false;
  bool isPaused_ = false;
  double duration_ = 0;
  RecordingFormat selectedFormat_ = RecordingFormat::m4a;
  QUrl outputURL_;
  std::optional<QString> errorMessage_;
  RecordingTap tap_;
  std::unique_ptr<TapFileWriter> writer_;
  MainQueue::TimerId timer_ = 0;
  std::optional<double> startTime_;
  double accumulatedTime_ = 0;
};

}  // namespace pelorin::recording
