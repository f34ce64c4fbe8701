/*
 * Presents the player's tracks as a flat list model with one row per track. Values are read from
 * the player on demand; only the ids are remembered, so that refresh(), run on tracksChanged, can
 * tell a change of values from a change of the track set.
 */
#include "StemTrackList.h"

#include "StemTexts.h"

namespace pelorin::ui::stems {

StemTrackList::StemTrackList(pelorin::stems::StemPlayer& player, QObject* parent)
    : QAbstractListModel(parent), player_(player) {
  for (const auto& track : player_.tracks()) shownIds_.push_back(track.id);
  connect(&player_, &pelorin::stems::StemPlayer::tracksChanged, this, &StemTrackList::refresh);
}

void StemTrackList::refresh() {
  QStringList ids;
  for (const auto& track : player_.tracks()) ids.push_back(track.id);
  // With the same ids in the same order, announcing new values keeps the view's rows alive; a
  // reset would rebuild them, even in the middle of a volume drag.
  if (ids == shownIds_) {
    if (!ids.isEmpty()) emit dataChanged(index(0), index(static_cast<int>(ids.size()) - 1));
    return;
  }
  beginResetModel();
  // Must change between begin and end of the reset, because rowCount() reads it.
  shownIds_ = ids;
  endResetModel();
}

int StemTrackList::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(shownIds_.size());
}

QVariant StemTrackList::data(const QModelIndex& index, int role) const {
  const auto& tracks = player_.tracks();
  // Rows are counted from shownIds_, so until refresh() runs the player may already hold fewer
  // tracks than that.
  if (!index.isValid() || index.row() >= static_cast<int>(tracks.size())) return {};
  const auto& track = tracks[static_cast<std::size_t>(index.row())];
  switch (role) {
    case StemIdRole:
      return track.id;
    case NameRole:
      return displayName(track.id);
    case ColorIndexRole:
      return studioStemColorIndex(track.id);
    case VolumeRole:
      return static_cast<double>(track.volume);
    case MutedRole:
      return track.muted;
    case SoloedRole:
      return track.soloed;
    case PeaksRole:
      return QVariant::fromValue(QList<float>(track.peaks.begin(), track.peaks.end()));
    default:
      return {};
  }
}

QHash<int, QByteArray> StemTrackList::roleNames() const {
  return {{StemIdRole, "stemId"},   {NameRole, "name"},     {ColorIndexRole, "colorIndex"}, {VolumeRole, "volume"},
          {MutedRole, "muted"},     {SoloedRole, "soloed"}, {PeaksRole, "peaks"}};
}

}  // namespace pelorin::ui::stems
