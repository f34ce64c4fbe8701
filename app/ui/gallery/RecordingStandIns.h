#pragma once
// What the recording pages bind to: the three recording objects under one
// owner, the way the audio engine offers them, with a manual clock for the
// audio recorder, and a screen-take writer that keeps nothing.
#include <QObject>
#include <QTemporaryDir>
#include <memory>

#include "AudioRecorder.h"
#include "RecordingHistory.h"
#include "ScreenRecorder.h"
#include "queue/ManualMainQueue.h"

namespace pelorin::ui::gallery {

class RecordingObjects : public QObject {
  Q_OBJECT
  Q_PROPERTY(QObject* recorder READ recorderObject CONSTANT)
  Q_PROPERTY(QObject* screenRecorder READ screenRecorderObject CONSTANT)
  Q_PROPERTY(QObject* recordingHistory READ historyObject CONSTANT)

 public:
  explicit RecordingObjects(QObject* parent);
  ~RecordingObjects() override;

  QObject* recorderObject() const { return audio.get(); }
  QObject* screenRecorderObject() const { return screen.get(); }
  QObject* historyObject() const { return history.get(); }

  QTemporaryDir folder;
  ManualMainQueue queue;
  std::unique_ptr<pelorin::recording::AudioRecorder> audio;
  std::unique_ptr<pelorin::recording::ScreenRecorder> screen;
  std::unique_ptr<pelorin::recording::RecordingHistory> history;
  std::int64_t screenClock = 0;
};

}  // namespace pelorin::ui::gallery
