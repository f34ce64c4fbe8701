#pragma once
// What the Stem Studio view shows and does, over one studio model: the
// phase with its progress or message, the song's name and analysis texts,
// the player's transport and tracks, and the user's actions (import a song,
// play, seek, mix, save a stem, export the mix). Main thread only.
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>
#include <memory>

#include "StemStudioDialogs.h"
#include "StemStudioModel.h"
#include "StemTrackList.h"

namespace pelorin::ui::stems {

class StemStudioSession : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("made by the studio window")
  // "idle", "downloadingModel", "preparing", "separating", "ready", "failed".
  Q_PROPERTY(QString phase READ phase NOTIFY phaseChanged)
  Q_PROPERTY(double progress READ progress NOTIFY phaseChanged)
  Q_PROPERTY(QString progressText READ progressText NOTIFY phaseChanged)
  Q_PROPERTY(QString message READ message NOTIFY phaseChanged)
  Q_PROPERTY(bool importEnabled READ importEnabled NOTIFY phaseChanged)
  Q_PROPERTY(QString sourceName READ sourceName NOTIFY sourceNameChanged)
  Q_PROPERTY(bool hasAnalysis READ hasAnalysis NOTIFY analysisChanged)
  Q_PROPERTY(QString bpmText READ bpmText NOTIFY analysisChanged)
  Q_PROPERTY(QString keyText READ keyText NOTIFY analysisChanged)
  Q_PROPERTY(QString lufsText READ lufsText NOTIFY analysisChanged)
  Q_PROPERTY(QString peakText READ peakText NOTIFY analysisChanged)
  Q_PROPERTY(bool isPlaying READ isPlaying NOTIFY isPlayingChanged)
  Q_PROPERTY(double currentTime READ currentTime NOTIFY currentTimeChanged)
  Q_PROPERTY(double duration READ duration NOTIFY durationChanged)
  Q_PROPERTY(QAbstractItemModel* tracks READ tracks CONSTANT)
  // Why the last press of play did not play (empty once playing works).
  Q_PROPERTY(QString playbackMessage READ playbackMessage NOTIFY playbackMessageChanged)

 public:
  StemStudioSession(pelorin::stems::StemStudioModel& model, StemStudioDialogs& dialogs, QObject* parent = nullptr);

  QString phase() const;
  double progress() const { return model_.phase().progress; }
  QString progressText() const;
  QString message() const { return model_.phase().message; }
  bool importEnabled() const;
  QString sourceName() const { return model_.sourceName(); }
  bool hasAnalysis() const { return model_.analysis().has_value(); }
  QString bpmText() const;
  QString keyText() const;
  QString lufsText() const;
  QString peakText() const;
  bool isPlaying() const { return model_.player().isPlaying(); }
  double currentTime() const { return model_.player().currentTime(); }
  double duration() const { return model_.player().duration(); }
  QAbstractItemModel* tracks() { return &tracks_; }
  QString playbackMessage() const { return playbackMessage_; }
  static inline const QString kNoOutputMessage =
      QStringLiteral("No se pudo reproducir: la salida de audio no está disponible.");
  pelorin::stems::StemStudioModel& model() { return model_; }

  // Asks for a song and starts a run with it; only while no run is under way.
  Q_INVOKABLE void importSong();
  Q_INVOKABLE void togglePlay();
  Q_INVOKABLE void seek(double seconds);
  Q_INVOKABLE void setVolume(const QString& stem, double volume);
  Q_INVOKABLE void toggleMute(const QString& stem);
  Q_INVOKABLE void toggleSolo(const QString& stem);
  // Asks for a destination proposed as "mezcla.wav" and writes the audible
  // mix there; a failed export is not reported.
  Q_INVOKABLE void exportMix();
  // Asks for a destination proposed under the stem's name and copies its
  // stem file there, over any file of that name; failures are not reported.
  Q_INVOKABLE void saveStem(const QString& stem);

 signals:
  void phaseChanged();
  void sourceNameChanged();
  void analysisChanged();
  void isPlayingChanged();
  void currentTimeChanged();
  void durationChanged();
  void playbackMessageChanged();

 private:
  void setPlaybackMessage(const QString& message);

  pelorin::stems::StemStudioModel& model_;
  StemStudioDialogs& dialogs_;
  StemTrackList tracks_;
  QString playbackMessage_;
};

}  // namespace pelorin::ui::stems
