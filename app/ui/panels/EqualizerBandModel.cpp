/*
 * Presents the equalizer's bands as rows and turns each bandsChanged into the smallest row change
 * it can recognise. ids_ is the list of rows last announced to the views; sync() compares it with
 * the current bands and replaces it between the matching begin and end calls. The values
 * themselves are not copied: data() reads them from the equalizer on each request.
 */
#include "EqualizerBandModel.h"

#include "Equalizer.h"
#include "NumberFormat.h"

namespace pelorin::ui {
namespace {

std::vector<Uuid> idsOf(const audio::Equalizer* equalizer) {
  std::vector<Uuid> ids;
  if (!equalizer) return ids;
  // Only ids are collected, so a changed gain or frequency leaves the lists equal.
  for (const auto& band : equalizer->bands()) ids.push_back(band.id);
  return ids;
}

// The position at which `before` and `after` differ by exactly one element
// (after having one more, or one fewer), or -1.
int singleDifference(const std::vector<Uuid>& shorter, const std::vector<Uuid>& longer) {
  // For {A, B, C} and {A, X, B, C} the scan stops at 1, the rest matches shifted by one, and the
  // result is 1. An element added at the end gives shorter.size().
  if (longer.size() != shorter.size() + 1) return -1;
  std::size_t i = 0;
  while (i < shorter.size() && shorter[i] == longer[i]) ++i;
  for (std::size_t j = i; j < shorter.size(); ++j) {
    // A second difference, such as a swap along with the insertion, rules out a single row change
    // and leads to a reset.
    if (shorter[j] != longer[j + 1]) return -1;
  }
  return static_cast<int>(i);
}

}  // namespace

EqualizerBandModel::EqualizerBandModel(QObject* parent) : QAbstractListModel(parent) {}

QObject* EqualizerBandModel::equalizer() const { return equalizer_; }

void EqualizerBandModel::setEqualizer(QObject* equalizer) {
  auto* typed = qobject_cast<audio::Equalizer*>(equalizer);
  if (typed == equalizer_) return;
  // The previous equalizer must stop calling sync(), which would otherwise run for bands this
  // model no longer shows.
  disconnect(connection_);
  beginResetModel();
  equalizer_ = typed;
  ids_ = idsOf(typed);
  endResetModel();
  if (typed) connection_ = connect(typed, &audio::Equalizer::bandsChanged, this, &EqualizerBandModel::sync);
  emit equalizerChanged();
}

void EqualizerBandModel::sync() {
  std::vector<Uuid> next = idsOf(equalizer_);
  if (next == ids_) {
    // The ids match, so only values can differ. No roles are named, which tells views that any of
    // them may have changed.
    if (!ids_.empty()) emit dataChanged(index(0), index(static_cast<int>(ids_.size()) - 1));
    return;
  }
  // The argument order picks the case: old list as the shorter one means an insertion, new list as
  // the shorter one a removal. The position counts in the new list for the first and in the old
  // list for the second.
  if (int at = singleDifference(ids_, next); at >= 0) {
    beginInsertRows({}, at, at);
    ids_ = std::move(next);
    endInsertRows();
  } else if (int gone = singleDifference(next, ids_); gone >= 0) {
    beginRemoveRows({}, gone, gone);
    ids_ = std::move(next);
    endRemoveRows();
  } else {
    beginResetModel();
    ids_ = std::move(next);
    endResetModel();
  }
  // Rows after an insertion or removal moved, so their index changed.
  if (!ids_.empty()) emit dataChanged(index(0), index(static_cast<int>(ids_.size()) - 1));
}

int EqualizerBandModel::rowCount(const QModelIndex& parent) const {
  // A flat list: Qt expects no children under a valid parent.
  return parent.isValid() ? 0 : static_cast<int>(ids_.size());
}

QVariant EqualizerBandModel::data(const QModelIndex& index, int role) const {
  // The row is checked against the live bands, not ids_, since the equalizer may already have
  // fewer bands before sync() announces it.
  if (!equalizer_ || !index.isValid() || index.row() >= static_cast<int>(equalizer_->bands().size())) return {};
  const auto& band = equalizer_->bands()[static_cast<std::size_t>(index.row())];
  switch (role) {
    case BandIdRole: return QString::fromStdString(band.id.toString());
    case BandIndexRole: return index.row();
    case FrequencyRole: return band.frequency;
    case GainRole: return band.gain;
    case QRole: return band.q;
    case FilterTypeRole: return static_cast<int>(band.filterType);
    case BypassRole: return band.bypass;
    case FrequencyLabelRole: return QString::fromStdString(frequencyLabel(band.frequency));
    case GainLabelRole: return QString::fromStdString(formatNumber("%+.1f", band.gain));
    case QLabelRole: return QString::fromStdString(formatNumber("Q %.1f", band.q));
    default: return {};
  }
}

QHash<int, QByteArray> EqualizerBandModel::roleNames() const {
  // Delegates bind to these names, so renaming one breaks the QML that uses it.
  return {{BandIdRole, "bandId"},       {BandIndexRole, "bandIndex"},   {FrequencyRole, "frequency"},
          {GainRole, "gain"},           {QRole, "q"},                   {FilterTypeRole, "filterType"},
          {BypassRole, "bypass"},       {FrequencyLabelRole, "frequencyLabel"}, {GainLabelRole, "gainLabel"},
          {QLabelRole, "qLabel"}};
}

void EqualizerBandModel::setGain(int row, double gain) {
  // The model stores no gain; its row refreshes when the equalizer's bandsChanged reaches sync().
  if (equalizer_) equalizer_->setGain(row, gain);
}

}  // namespace pelorin::ui
