#pragma once
// The controller of screen recording: lists what can be recorded and shows a
// preview of the selected source, then records one display or window with
// system audio and the microphone into an MP4 file, with pause, resume and a
// running duration, and writes the cursor track beside it. It owns the
// capture session and the cursor tracker; each take has a writer of its own.
//
// In a Wayland session the desktop's ScreenCast portal chooses what is
// recorded: the lists offer the kinds of source it allows (the screen, a
// window), the desktop shows its own chooser when the user picks one (or
// presses record without a remembered choice), and the preview then shows
// the chosen source's live pictures.
//
// Everything here runs on the thread that owns the object (the main thread),
// except the handle*Sample functions, which the capture queues call; what
// they read is atomic or taken under a lock.
#include <QImage>
#include <QObject>
#include <QString>
#include <QTimer>
#include <QUrl>
#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "CaptureSettings.h"
#include "CursorTracker.h"
#include "DesktopScreenSource.h"
#include "RecordingMessages.h"
#include "ScreenCaptureSession.h"
#include "ScreenRecordingSource.h"
#include "ScreenTakeWriter.h"
#include "log/Logger.h"

namespace pelorin::recording {

class ScreenRecorder : public QObject, public ScreenCaptureSessionDelegate {
  Q_OBJECT
  Q_PROPERTY(bool isRecording READ isRecording NOTIFY isRecordingChanged)
  Q_PROPERTY(bool isPaused READ isPaused NOTIFY isPausedChanged)
  Q_PROPERTY(double duration READ duration NOTIFY durationChanged)
  Q_PROPERTY(bool includeMicrophone READ includeMicrophone WRITE setIncludeMicrophone NOTIFY includeMicrophoneChanged)
  Q_PROPERTY(bool micEnabled READ micEnabled WRITE setMicEnabled NOTIFY micEnabledChanged)
  Q_PROPERTY(float micGain READ micGain WRITE setMicGain NOTIFY micGainChanged)
  Q_PROPERTY(bool hasPermission READ hasPermission NOTIFY hasPermissionChanged)
  Q_PROPERTY(QString errorMessage READ errorMessageText NOTIFY errorMessageChanged)
  Q_PROPERTY(QImage previewImage READ previewImage NOTIFY previewImageChanged)
  Q_PROPERTY(QUrl lastRecordingURL READ lastRecordingURL NOTIFY lastRecordingURLChanged)

 public:
  static constexpr std::uint64_t kMinimumFreeBytes = 524'288'000;  // 500 MiB
  static constexpr const char* kNoSpaceMessage = kNoSpaceText;

  using WriterFactory = std::function<std::shared_ptr<ScreenTakeWriter>()>;
  using FreeSpaceProbe = std::function<std::optional<std::uint64_t>(const std::filesystem::path& folder)>;
  using HostClock = std::function<std::int64_t()>;

  explicit ScreenRecorder(QObject* parent = nullptr);
  ~ScreenRecorder() override;

  // --- state -----------------------------------------------------------------
  bool isRecording() const { return isRecording_; }
  bool isPaused() const { return isPaused_; }
  double duration() const { return duration_; }
  const std::vector<capture::Display>& availableDisplays() const { return availableDisplays_; }
  const std::vector<capture::Window>& availableWindows() const { return availableWindows_; }
  const std::optional<ScreenRecordingSource>& selectedSource() const { return selectedSource_; }
  void setSelectedSource(std::optional<ScreenRecordingSource> source);
  bool includeMicrophone() const { return includeMicrophone_; }
  void setIncludeMicrophone(bool include);
  bool micEnabled() const { return micEnabled_; }
  void setMicEnabled(bool enabled);
  float micGain() const { return micGain_; }
  void setMicGain(float gain);
  const std::optional<QString>& micDeviceUID() const { return micDeviceUID_; }
  void setMicDeviceUID(std::optional<QString> uid);
  bool hasPermission() const { return hasPermission_; }
  const std::optional<QString>& errorMessage() const { return errorMessage_; }
  QString errorMessageText() const { return errorMessage_.value_or(QString()); }
  const QImage& previewImage() const { return previewImage_; }
  QUrl lastRecordingURL() const { return lastRecordingURL_; }
  std::uint32_t overlayWindowNumber() const { return overlayWindowNumber_; }
  void setOverlayWindowNumber(std::uint32_t number) { overlayWindowNumber_ = number; }

  // Called once per finished take with its file; set by the shell.
  std::function<void(const QUrl&)> onRecordingFinished;
  // Held for the Studio window, which opens a recording in the editor.
  std::function<void(const QUrl&)> onOpenEditor;
  // The save panel: the file the user confirmed for the proposed name, or none.
  std::function<std::optional<QUrl>(const QString& proposedName)> runSavePanel;
  // Runs before a display take's filter is built, so the controls panel can
  // exist (hidden) by then and set overlayWindowNumber to be left out.
  std::function<void()> prepareOverlay;

  // --- actions ---------------------------------------------------------------
  void startRecording();
  void pauseRecording();
  void resumeRecording();
  void stopRecording();
  // Fetch off this thread; results arrive later on it.
  void refreshSources();
  void capturePreview();

  QString formattedDuration() const { return formatDuration(duration_); }
  // "mm:ss.t": 75.36 s gives "01:15.3", 3725 s gives "62:05.0".
  static QString formatDuration(double seconds);
  static QString timestamp();
  // The message when the folder of `file` has less than 500 MiB free.
  std::optional<QString> checkFreeSpace(const std::filesystem::path& file) const;

  // --- capture queues --------------------------------------------------------
  void handleVideoSample(const capture::VideoFrame& frame) override;
  void handleAudioSample(const capture::AudioBuffer& buffer) override;
  void handleMicrophoneSample(const capture::AudioBuffer& buffer) override;
  void handleStreamError(const capture::CaptureError& error) override;

  // --- seams for tests and the program's set-up --------------------------------
  void setWriterFactory(WriterFactory factory) { makeWriter_ = std::move(factory); }
  void setFreeSpaceProbe(FreeSpaceProbe probe) { freeSpace_ = std::move(probe); }
  void setHostClock(HostClock clock) { clock_ = std::move(clock); }
  // Which way capture goes (by default from the session, see CapturePath).
  capture::CapturePath capturePath() const { return capturePath_; }
  void setCapturePath(capture::CapturePath path) { capturePath_ = path; }
  // The desktop's source (made on first use with the default token file).
  DesktopScreenSource& desktopSource();
  void setDesktopSource(std::unique_ptr<DesktopScreenSource> source);
  // How long the live preview keeps the desktop sharing after the panel last
  // asked for it (the desktop shows that it shares the screen meanwhile).
  void setPreviewIdleLimit(std::chrono::milliseconds limit) { previewIdleLimit_ = limit; }
  CursorTracker& cursorTracker() { return *cursorTracker_; }
  // One duration tick (the 0.1 s timer calls it); also ends a take whose
  // writer failed.
  void tick();

 signals:
  void isRecordingChanged();
  void isPausedChanged();
  void durationChanged();
  void availableSourcesChanged();
  void selectedSourceChanged();
  void includeMicrophoneChanged();
  void micEnabledChanged();
  void micGainChanged();
  void micDeviceUIDChanged();
  void hasPermissionChanged();
  void errorMessageChanged();
  void previewImageChanged();
  void lastRecordingURLChanged();

 private:
  struct TakePlan;
  std::optional<TakePlan> planTake(const capture::ShareableContent& content) const;
  std::optional<TakePlan> planDesktopTake();
  void chooseSource(std::optional<ScreenRecordingSource> source);
  void refreshDesktopSources();
  void captureDesktopPreview();
  void publishDesktopPreview(const capture::DesktopSource& chosen);
  void desktopFailed(const DesktopScreenSource::Error& error, const char* logFormat);
  void setHasPermission(bool granted);
  unsigned desktopSourceType() const;
  void failStart(const QString& message, const std::shared_ptr<ScreenTakeWriter>& writer);
  void setErrorMessage(std::optional<QString> message);
  void setDuration(double seconds);
  void setLastRecordingURL(const QUrl& url);
  void finishTake();
  void discardTake(const std::shared_ptr<ScreenTakeWriter>& writer, const QString& message);
  std::shared_ptr<ScreenTakeWriter> currentWriter() const;
  void setCurrentWriter(std::shared_ptr<ScreenTakeWriter> writer);
  double seconds(std::int64_t hostNanos) const { return double(hostNanos) / 1e9; }

  bool isRecording_ = false;
  std::atomic<bool> isPaused_{false};
  double duration_ = 0;
  std::vector<capture::Display> availableDisplays_;
  std::vector<capture::Window> availableWindows_;
  std::optional<ScreenRecordingSource> selectedSource_;
  bool includeMicrophone_ = false;
  std::atomic<bool> micEnabled_{true};
  std::atomic<float> micGain_{1.0f};
  std::optional<QString> micDeviceUID_;
  bool hasPermission_ = false;
  std::optional<QString> errorMessage_;
  QImage previewImage_;
  QUrl lastRecordingURL_;
  std::uint32_t overlayWindowNumber_ = 0;

  std::unique_ptr<ScreenCaptureSession> captureSession_;
  std::unique_ptr<CursorTracker> cursorTracker_;
  mutable std::mutex writerLock_;
  std::shared_ptr<ScreenTakeWriter> exporter_;
  QTimer timer_;
  std::optional<std::int64_t> startTime_;
  double accumulatedTime_ = 0;
  std::optional<std::filesystem::path> outputURL_;
  bool starting_ = false;
  bool stopping_ = false;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);

  capture::CapturePath capturePath_ = capture::sessionCapturePath();
  std::unique_ptr<DesktopScreenSource> desktop_;
  QTimer previewTimer_;           // the chosen source's live preview
  std::int64_t previewAskedAt_ = 0;  // host time of the last capturePreview()
  std::chrono::milliseconds previewIdleLimit_{60000};
  bool userChoseSource_ = false;  // the desktop's chooser only on the user's own action

  WriterFactory makeWriter_;
  FreeSpaceProbe freeSpace_;
  HostClock clock_;
  log::Logger log_{"ScreenRecorder"};
};

// Whether a window is offered for recording: on screen, wider than 200 and
// taller than 100, owned by a named application that is no system surface,
// a normal window (layer 0) with a title.
bool isRecordableWindow(const capture::Window& window);

// The microphone gain applied to a buffer: a scaled copy, or none for a
// negative (or not-a-number) gain.
std::optional<capture::AudioBuffer> scaledAudioSampleBuffer(const capture::AudioBuffer& buffer, float gain);

}  // namespace pelorin::recording
