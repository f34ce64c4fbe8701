#pragma once
// The studio player's tracks as a list for the view's rows: one row per
// track in the player's order, with its name, colour, volume, mute, solo and
// peaks. A change that keeps the same stems updates the rows in place, so a
// slider being dragged is not rebuilt under the user's hand.
#include <QAbstractListModel>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

#include "StemPlayer.h"

namespace pelorin::ui::stems {

class StemTrackList : public QAbstractListModel {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("made by the studio session")

 public:
  enum Role { StemIdRole = Qt::UserRole + 1, NameRole, ColorIndexRole, VolumeRole, MutedRole, SoloedRole, PeaksRole };

  explicit StemTrackList(pelorin::stems::StemPlayer& player, QObject* parent = nullptr);

  int rowCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QHash<int, QByteArray> roleNames() const override;

 private:
  void refresh();

  pelorin::stems::StemPlayer& player_;
  QStringList shownIds_;
};

}  // namespace pelorin::ui::stems
