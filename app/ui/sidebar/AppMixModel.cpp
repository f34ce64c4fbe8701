/*
 * Keeps list rows in step with the monitor's active applications and passes slider values to and
 * from the monitor. Each change signal leads to a merge that reports removals, insertions, moves
 * and updates one by one, so views keep the delegates of rows that stay. Volumes are not part of
 * the rows: they are read from and written to the monitor's map.
 */
#include "AppMixModel.h"

#include <unordered_set>

namespace pelorin::ui::sidebar {

AppMixModel::AppMixModel(audio::NowPlayingMonitor* monitor, QObject* parent)
    : QAbstractListModel(parent), monitor_(monitor) {
  // Without a monitor the model stays empty.
  if (!monitor) return;
  connect(monitor, &audio::NowPlayingMonitor::activeAppsChanged, this,
          [this] { if (monitor_) setApps(monitor_->activeApps()); });
  // The signal reports later changes only, so the present list is taken over here.
  setApps(monitor->activeApps());
}

// A flat list: a valid parent is a row, and rows have no children.
int AppMixModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : count(); }

QVariant AppMixModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() < 0 || index.row() >= count()) return {};
  const audio::AudioApp& app = rows_[static_cast<std::size_t>(index.row())];
  switch (role) {
    case AppIdRole: return QString::fromStdString(app.id);
    case NameRole: return QString::fromStdString(app.name);
    case IconRole: return app.icon ? QString::fromStdString(*app.icon) : QString();
    case BundleIDRole: return QString::fromStdString(app.bundleID);
    case ClientIDRole: return app.clientID;
    case PeakRole: return static_cast<double>(app.peak);
    case MutedRole: return app.muted;
    default: return {};
  }
}

QHash<int, QByteArray> AppMixModel::roleNames() const {
  return {{AppIdRole, "appId"},       {NameRole, "name"},         {IconRole, "icon"},  {BundleIDRole, "bundleID"},
          {ClientIDRole, "clientID"}, {PeakRole, "peak"},         {MutedRole, "muted"}};
}

double AppMixModel::rememberedVolume(const QString& bundleID) const {
  if (!monitor_) return 1.0;
  const auto& volumes = monitor_->appVolumes();
  const auto found = volumes.find(bundleID.toStdString());
  return found == volumes.end() ? 1.0 : static_cast<double>(found->second);
}

void AppMixModel::storeVolume(const QString& bundleID, quint32 clientID, double volume) {
  if (!monitor_) return;
  // The narrowing shows when the value is read back: 0.1 returns as about 0.1000000015.
  const auto value = static_cast<float>(volume);
  monitor_->appVolumes()[bundleID.toStdString()] = value;
  if (clientID != 0) monitor_->setVolume(clientID, value);
}

int AppMixModel::rowOf(const std::string& id, int from) const {
  for (int row = from; row < count(); ++row)
    if (rows_[static_cast<std::size_t>(row)].id == id) return row;
  return -1;
}

// Merges in two passes and relies on each id occurring once in `apps`. Rows A, B, C with the new
// list C, A, D: B is removed, C moves from row 1 to 0, A is already in place at 1, and D is
// inserted at 2.
void AppMixModel::setApps(const std::vector<audio::AudioApp>& apps) {
  const int before = count();
  // Rows whose application left go first.
  std::unordered_set<std::string> ids;
  for (const auto& app : apps) ids.insert(app.id);
  // Runs backwards, so that erasing a row does not shift those still to be checked.
  for (int row = count() - 1; row >= 0; --row) {
    if (ids.count(rows_[static_cast<std::size_t>(row)].id)) continue;
    beginRemoveRows({}, row, row);
    rows_.erase(rows_.begin() + row);
    endRemoveRows();
  }
  // Then each position takes its application: kept, moved up or new.
  for (int position = 0; position < static_cast<int>(apps.size()); ++position) {
    const audio::AudioApp& app = apps[static_cast<std::size_t>(position)];
    // Rows before `position` are already settled, so the search starts there and a match can only
    // lie at or below it.
    const int row = rowOf(app.id, position);
    if (row < 0) {
      beginInsertRows({}, position, position);
      rows_.insert(rows_.begin() + position, app);
      endInsertRows();
      continue;
    }
    if (row != position) {
      // Rows only ever move up, so the destination is simply the target row; a move down would
      // need the row after it.
      beginMoveRows({}, row, row, {}, position);
      auto moved = std::move(rows_[static_cast<std::size_t>(row)]);
      rows_.erase(rows_.begin() + row);
      rows_.insert(rows_.begin() + position, std::move(moved));
      endMoveRows();
    }
    auto& current = rows_[static_cast<std::size_t>(position)];
    // Unchanged rows stay silent, which spares the view needless updates.
    if (!(current == app)) {
      current = app;
      emit dataChanged(index(position), index(position));
    }
  }
  // One application leaving while another arrives keeps the count, so nothing is emitted then.
  if (count() != before) emit countChanged();
}

}  // namespace pelorin::ui::sidebar
