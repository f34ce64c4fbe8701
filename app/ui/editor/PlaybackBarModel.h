#pragma once
// The playback bar's own state: what the play button shows, the time at the
// left and on the slider, and the length at the right. It believes its own
// play state (the button and the end of playback change it), follows the
// player's clock through a 0.05 s observer, and starts over each time the
// editor announces a new preview composition.
#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

#include "CompositionPlayer.h"

namespace pelorin::editor {

class PlaybackBarModel : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(pelorin::editor::CompositionPlayer* player READ player WRITE setPlayer NOTIFY playerChanged)
  Q_PROPERTY(int compositionVersion READ compositionVersion WRITE setCompositionVersion NOTIFY compositionVersionChanged)
  Q_PROPERTY(bool isPlaying READ isPlaying NOTIFY stateChanged)
  Q_PROPERTY(double currentTime READ currentTime NOTIFY stateChanged)
  Q_PROPERTY(double duration READ duration NOTIFY stateChanged)
  Q_PROPERTY(double sliderMaximum READ sliderMaximum NOTIFY stateChanged)
  Q_PROPERTY(QString currentText READ currentText NOTIFY stateChanged)
  Q_PROPERTY(QString durationText READ durationText NOTIFY stateChanged)
  Q_PROPERTY(bool observing READ observing NOTIFY stateChanged)

 public:
  explicit PlaybackBarModel(QObject* parent = nullptr);
  ~PlaybackBarModel() override;

  CompositionPlayer* player() const { return player_; }
  void setPlayer(CompositionPlayer* player);
  int compositionVersion() const { return compositionVersion_; }
  void setCompositionVersion(int version);
  bool isPlaying() const { return isPlaying_; }
  double currentTime() const { return currentTime_; }
  double duration() const { return duration_; }
  double sliderMaximum() const;
  QString currentText() const;
  QString durationText() const;
  bool observing() const { return timeObserver_ != 0; }

  Q_INVOKABLE void togglePlayback();
  // The slider moved to `seconds`: shown at once, the player sought exactly.
  Q_INVOKABLE void scrub(double seconds);
  // The bar came on screen / left it.
  Q_INVOKABLE void attach();
  Q_INVOKABLE void detach();

 signals:
  void playerChanged();
  void compositionVersionChanged();
  void stateChanged();

 private:
  void loadDuration();
  void tick(double seconds);

  QPointer<CompositionPlayer> player_;
  int compositionVersion_ = 0;
  bool isPlaying_ = false;
  double currentTime_ = 0;
  double duration_ = 1.0;
  CompositionPlayer::ObserverId timeObserver_ = 0;
};

}  // namespace pelorin::editor
