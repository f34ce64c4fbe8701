#pragma once
// The basic editor's three values (bass, mids, treble) over one equalizer.
// Held in C++ so that a drag ending between -0.25 and 0 dB keeps its negative
// zero ("-0.0 dB"): QML properties treat -0 and 0 as the same value and would
// keep the old one. A change asked for by a fader writes every band of every
// group; loadFromBands() takes the groups' means.
#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace pelorin::audio {
class Equalizer;
}

namespace pelorin::ui {

class BasicEqualizerModel : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(QObject* equalizer READ equalizer WRITE setEqualizer NOTIFY equalizerChanged)
  Q_PROPERTY(double bass READ bass NOTIFY valuesChanged)
  Q_PROPERTY(double mids READ mids NOTIFY valuesChanged)
  Q_PROPERTY(double treble READ treble NOTIFY valuesChanged)
  Q_PROPERTY(QString bassReadout READ bassReadout NOTIFY valuesChanged)
  Q_PROPERTY(QString midsReadout READ midsReadout NOTIFY valuesChanged)
  Q_PROPERTY(QString trebleReadout READ trebleReadout NOTIFY valuesChanged)

 public:
  enum Group { Bass, Mids, Treble };
  Q_ENUM(Group)

  explicit BasicEqualizerModel(QObject* parent = nullptr);

  QObject* equalizer() const;
  void setEqualizer(QObject* equalizer);
  double bass() const { return values_[Bass]; }
  double mids() const { return values_[Mids]; }
  double treble() const { return values_[Treble]; }
  QString bassReadout() const { return readout(Bass); }
  QString midsReadout() const { return readout(Mids); }
  QString trebleReadout() const { return readout(Treble); }

  // A fader's new value: stored, then every group written into the bands.
  Q_INVOKABLE void request(int group, double value);
  // The groups' mean gains; nothing changes when the equalizer has no bands.
  Q_INVOKABLE void loadFromBands();

 signals:
  void equalizerChanged();
  void valuesChanged();

 private:
  QString readout(int group) const;

  QPointer<audio::Equalizer> equalizer_;
  double values_[3] = {0, 0, 0};
};

}  // namespace pelorin::ui
