#pragma once
// The screen recorder as the engine uses it: the microphone settings it is
// handed, each notifying only when it changes. Capture and writing join it
// later.
#include <QObject>
#include <QString>
#include <QUrl>
#include <functional>
#include <optional>

namespace pelorin::audio {

class ScreenRecorder : public QObject {
  Q_OBJECT
  Q_PROPERTY(bool micEnabled READ micEnabled WRITE setMicEnabled NOTIFY micEnabledChanged)
  Q_PROPERTY(float micGain READ micGain WRITE setMicGain NOTIFY micGainChanged)
  Q_PROPERTY(double duration READ duration NOTIFY durationChanged)

 public:
  explicit ScreenRecorder(QObject* parent = nullptr);

  bool includeMicrophone() const { return includeMicrophone_; }
  bool micEnabled() const { return micEnabled_; }
  void setMicEnabled(bool enabled);
  float micGain() const { return micGain_; }
  void setMicGain(float gain);
  const std::optional<QString>& micDeviceUID() const { return micDeviceUID_; }
  void setMicDeviceUID(std::optional<QString> uid);
  double duration() const { return duration_; }

  std::function<void(const QUrl&)> onRecordingFinished;
  std::function<void(const QUrl&)> onOpenEditor;

 signals:
  void micEnabledChanged();
  void micGainChanged();
  void micDeviceUIDChanged();
  void durationChanged();

 private:
  bool includeMicrophone_ = false;
  bool micEnabled_ = true;
  float micGain_ = 1.0f;
  std::optional<QString> micDeviceUID_;
  double duration_ = 0;
};

}  // namespace pelorin::audio
