#pragma once
// The equalizer's bands as a list model keyed by band id: an edit in place
// (a gain, a frequency) changes the row's data and keeps its delegate alive,
// so a fader being dragged is not rebuilt under the pointer. Added and removed
// bands insert and remove rows; anything else resets the list.
#include <QAbstractListModel>
#include <QPointer>
#include <QtQml/qqmlregistration.h>
#include <vector>

#include "core/Uuid.h"

namespace pelorin::audio {
class Equalizer;
}

namespace pelorin::ui {

class EqualizerBandModel : public QAbstractListModel {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(QObject* equalizer READ equalizer WRITE setEqualizer NOTIFY equalizerChanged)

 public:
  enum Role {
    BandIdRole = Qt::UserRole + 1,
    BandIndexRole,
    FrequencyRole,
    GainRole,
    QRole,
    FilterTypeRole,
    BypassRole,
    FrequencyLabelRole,
    GainLabelRole,
    QLabelRole,
  };
  Q_ENUM(Role)

  explicit EqualizerBandModel(QObject* parent = nullptr);

  QObject* equalizer() const;
  void setEqualizer(QObject* equalizer);

  int rowCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QHash<int, QByteArray> roleNames() const override;

  // Sets the gain of the band at `row` through the equalizer.
  Q_INVOKABLE void setGain(int row, double gain);

 signals:
  void equalizerChanged();

 private:
  void sync();

  QPointer<audio::Equalizer> equalizer_;
  QMetaObject::Connection connection_;
  std::vector<Uuid> ids_;
};

}  // namespace pelorin::ui
