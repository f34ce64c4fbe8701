#pragma once
// What the recording panel shows of the audio and the screen recorder, and
// the actions behind its buttons. The panel keeps only its mode; everything
// else is read from the recorders. Start and stop are guarded: a press while
// a start or a stop is under way (the save panel is open, say) does nothing.
// A screen recording started here shows the floating controls panel; one
// stopped here hides it. Main thread only.
#include <QImage>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <functional>
#include <memory>

#include "ControlsPanel.h"

namespace pelorin::recording {
class AudioRecorder;
class ScreenRecorder;
}  // namespace pelorin::recording

namespace pelorin::ui::recording {

class RecordingPanelModel : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(QObject* recorder READ recorderObject WRITE setRecorderObject NOTIFY recorderChanged)
  Q_PROPERTY(QObject* screenRecorder READ screenRecorderObject WRITE setScreenRecorderObject NOTIFY
                 screenRecorderChanged)
  Q_PROPERTY(bool anyRecording READ anyRecording NOTIFY stateChanged)
  Q_PROPERTY(bool badgeVisible READ badgeVisible NOTIFY stateChanged)
  Q_PROPERTY(QString badgeText READ badgeText NOTIFY stateChanged)
  Q_PROPERTY(bool badgePaused READ badgePaused NOTIFY stateChanged)
  Q_PROPERTY(QString audioFormat READ audioFormat WRITE setAudioFormat NOTIFY audioFormatChanged)
  Q_PROPERTY(QVariantList formatOptions READ formatOptions CONSTANT)
  Q_PROPERTY(QString sourceLabel READ sourceLabel NOTIFY sourcesChanged)
  Q_PROPERTY(QVariantList sourceItems READ sourceItems NOTIFY sourcesChanged)
  Q_PROPERTY(bool hasPreview READ hasPreview NOTIFY previewChanged)
  Q_PROPERTY(QImage previewImage READ previewImage NOTIFY previewChanged)
  Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)

 public:
  using ControlsPanelFactory = std::function<std::unique_ptr<ControlsPanel>(pelorin::recording::ScreenRecorder&)>;

  explicit RecordingPanelModel(QObject* parent = nullptr);
  ~RecordingPanelModel() override;

  QObject* recorderObject() const;
  void setRecorderObject(QObject* recorder);
  QObject* screenRecorderObject() const;
  void setScreenRecorderObject(QObject* recorder);

  bool anyRecording() const;
  // The audio recorder first: with both recording, the badge is the audio take's.
  bool badgeVisible() const { return anyRecording(); }
  QString badgeText() const;
  bool badgePaused() const;

  QString audioFormat() const;
  void setAudioFormat(const QString& format);
  static QVariantList formatOptions();

  QString sourceLabel() const;
  QVariantList sourceItems() const;
  bool hasPreview() const;
  QImage previewImage() const;
  bool busy() const { return audioBusy_ || screenBusy_; }

  // The controls panel of the screen recording started here, if any.
  ControlsPanel* controlsPanel() const { return controlsPanel_.get(); }

  // Seams: the controls panel (a floating window by default) and what opens
  // the privacy settings (the desktop's settings by default).
  void setControlsPanelFactory(ControlsPanelFactory factory) { makeControlsPanel_ = std::move(factory); }
  void setOpenPrivacySettings(std::function<void()> open) { openPrivacySettings_ = std::move(open); }

  // Each appearance: list the sources again, then take a preview.
  Q_INVOKABLE void appear();
  Q_INVOKABLE void startAudioRecording();
  Q_INVOKABLE void stopAudioRecording();
  Q_INVOKABLE void toggleAudioPause();
  // Start and stop run as tasks on the event loop, after the press.
  Q_INVOKABLE void startScreenRecording();
  Q_INVOKABLE void stopScreenRecording();
  Q_INVOKABLE void toggleScreenPause();
  // An index into sourceItems; the divider and indices outside do nothing.
  Q_INVOKABLE void selectSource(int index);
  Q_INVOKABLE void refreshPreview();
  Q_INVOKABLE void openScreenRecordingSettings();

 signals:
  void recorderChanged();
  void screenRecorderChanged();
  void stateChanged();
  void audioFormatChanged();
  void sourcesChanged();
  void previewChanged();
  void busyChanged();

 private:
  void setAudioBusy(bool busy);
  void setScreenBusy(bool busy);
  void runScreenStart();
  void runScreenStop();

  QPointer<pelorin::recording::AudioRecorder> audio_;
  QPointer<pelorin::recording::ScreenRecorder> screen_;
  bool audioBusy_ = false;
  bool screenBusy_ = false;
  bool previewAfterRefresh_ = false;
  std::unique_ptr<ControlsPanel> controlsPanel_;
  ControlsPanelFactory makeControlsPanel_;
  std::function<void()> openPrivacySettings_;
};

}  // namespace pelorin::ui::recording
