/*
 * Offers a searchable list of effect components and loads the chosen one through the host. A new
 * host, a new search text or a changed component list all end in refilter, which rebuilds the rows
 * from the host's full list. select hands a row to the host and returns; the result arrives in a
 * callback.
 */
#include "EffectPickerModel.h"

#include <cstdio>

#include "AUHostManager.h"

namespace pelorin::ui {

std::vector<units::EffectComponent> filterComponents(const std::vector<units::EffectComponent>& components,
                                                     const QString& searchText) {
  if (searchText.isEmpty()) return components;
  std::vector<units::EffectComponent> matches;
  for (const auto& c : components) {
    // The text may stand anywhere in either field: "ver" finds "Reverb" whoever makes it.
    if (QString::fromStdString(c.name).contains(searchText, Qt::CaseInsensitive) ||
        QString::fromStdString(c.manufacturerName).contains(searchText, Qt::CaseInsensitive))
      matches.push_back(c);
  }
  return matches;
}

EffectPickerModel::EffectPickerModel(QObject* parent) : QAbstractListModel(parent) {}

QObject* EffectPickerModel::auHost() const { return host_; }

void EffectPickerModel::setAuHost(QObject* host) {
  auto* typed = qobject_cast<audio::AUHostManager*>(host);
  if (typed == host_) return;
  disconnect(connection_);
  host_ = typed;
  if (typed)
    connection_ = connect(typed, &audio::AUHostManager::availableComponentsChanged, this, &EffectPickerModel::refilter);
  refilter();
  emit auHostChanged();
}

void EffectPickerModel::setSearchText(const QString& text) {
  if (text == searchText_) return;
  searchText_ = text;
  refilter();
  emit searchTextChanged();
}

void EffectPickerModel::refilter() {
  const int before = rowCount();
  beginResetModel();
  // The rows are copies, so they stay readable even if the host goes away; without a host the list
  // is empty.
  rows_ = host_ ? filterComponents(host_->availableComponents(), searchText_) : std::vector<units::EffectComponent>{};
  endResetModel();
  // A reset with the same number of rows still refreshes the views but sends no countChanged.
  if (rowCount() != before) emit countChanged();
}

int EffectPickerModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

QVariant EffectPickerModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= rowCount()) return {};
  const auto& c = rows_[static_cast<std::size_t>(index.row())];
  switch (role) {
    case NameRole: return QString::fromStdString(c.name);
    case ManufacturerRole: return QString::fromStdString(c.manufacturerName);
    default: return {};
  }
}

QHash<int, QByteArray> EffectPickerModel::roleNames() const {
  return {{NameRole, "name"}, {ManufacturerRole, "manufacturer"}};
}

void EffectPickerModel::select(int row) {
  // A row of -1, a usual sign for no selection, is ignored, as is any row beyond the filtered
  // list.
  if (!host_ || row < 0 || row >= rowCount()) return;
  // The picker may be closed before loading finishes. The guarded pointer is then null and no
  // signal is sent, while a failure is still printed.
  QPointer<EffectPickerModel> self(this);
  host_->loadUnit(rows_[static_cast<std::size_t>(row)], [self](audio::AUHostManager::LoadResult result) {
    if (!result) {
      const audio::HostError& e = result.error();
      std::printf("Failed to load AU: Error Domain=%s Code=%d \"%s\"\n", e.domain.c_str(), e.code,
                  e.description.c_str());
      // Standard output may be buffered; flushing makes the message appear at once.
      std::fflush(stdout);
      return;
    }
    if (self) emit self->loaded();
  });
}

}  // namespace pelorin::ui
