/*
 * Lists an effect host's units as rows for a view and passes row commands back to the host. Only
 * the row count and the last failed name are kept here; the row contents are read from the host on
 * request. Signals from the host lead to a full reload or to a new failed name, and commands
 * change nothing in the model themselves.
 */
#include "EffectChainModel.h"

#include "AUHostManager.h"

namespace pelorin::ui {

EffectChainModel::EffectChainModel(QObject* parent) : QAbstractListModel(parent) {}

QObject* EffectChainModel::auHost() const { return host_; }

void EffectChainModel::setAuHost(QObject* host) {
  // An object of another type casts to null and is treated like no host.
  auto* typed = qobject_cast<audio::AUHostManager*>(host);
  if (typed == host_) return;
  disconnect(connection_);
  disconnect(failureConnection_);
  host_ = typed;
  if (typed) {
    connection_ = connect(typed, &audio::AUHostManager::hostedUnitsChanged, this, &EffectChainModel::reload);
    failureConnection_ = connect(typed, &audio::AUHostManager::loadFailed, this, &EffectChainModel::setFailedUnit);
  }
  // A failure reported by the former host says nothing about the new one.
  setFailedUnit({});
  reload();
  emit auHostChanged();
}

// Rows hold no state of their own, so a change of the chain simply lists it again.
void EffectChainModel::reload() {
  const int before = rows_;
  beginResetModel();
  // The count changes between the begin and end calls, so views drop their old rows before they
  // ask for new ones.
  rows_ = host_ ? host_->unitCount() : 0;
  endResetModel();
  if (rows_ > before) setFailedUnit({});  // a unit has loaded since
  if (rows_ != before) emit countChanged();
}

void EffectChainModel::setFailedUnit(const QString& name) {
  if (name == failedUnit_) return;
  failedUnit_ = name;
  emit failedUnitChanged();
}

void EffectChainModel::dismissFailure() { setFailedUnit({}); }

// A flat list: a valid parent is a row, and rows have no children.
int EffectChainModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : rows_; }

QVariant EffectChainModel::data(const QModelIndex& index, int role) const {
  // Checked against the host's present count, not rows_, because the next line indexes the host's
  // own list.
  if (!host_ || !index.isValid() || index.row() >= host_->unitCount()) return {};
  const auto& unit = host_->hostedUnits()[static_cast<std::size_t>(index.row())];
  switch (role) {
    case UnitIdRole: return QString::fromStdString(unit.id.toString());
    case NameRole: return QString::fromStdString(unit.name);
    case ManufacturerRole: return QString::fromStdString(unit.manufacturer);
    case BypassRole: return unit.bypass;
    default: return {};
  }
}

QHash<int, QByteArray> EffectChainModel::roleNames() const {
  return {{UnitIdRole, "unitId"}, {NameRole, "name"}, {ManufacturerRole, "manufacturer"}, {BypassRole, "bypass"}};
}

void EffectChainModel::toggleBypass(int row) {
  if (host_) host_->toggleBypass(row);
}

void EffectChainModel::removeUnit(int row) {
  if (host_) host_->removeUnit(row);
}

}  // namespace pelorin::ui
