#pragma once
// The mix strip's rows: the monitor's playing applications, one row per
// application id. A new list from the monitor is merged into the rows (rows
// whose id stays are updated in place and keep their chip), so a chip's
// slider lives as long as its application stays in the list.
//
// The slider positions are remembered per bundle identifier in the monitor's
// in-memory map; a change reaches the per-client volume record only for rows
// that came from the driver's client file (client id not 0).
#include <QAbstractListModel>
#include <QPointer>
#include <QtQml/qqmlregistration.h>
#include <vector>

#include "AudioApp.h"
#include "NowPlayingMonitor.h"

namespace pelorin::ui::sidebar {

class AppMixModel : public QAbstractListModel {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("made by the program with its monitor")
  Q_PROPERTY(int count READ count NOTIFY countChanged)
  Q_PROPERTY(QObject* monitor READ monitor CONSTANT)

 public:
  enum Role { AppIdRole = Qt::UserRole + 1, NameRole, IconRole, BundleIDRole, ClientIDRole, PeakRole, MutedRole };

  explicit AppMixModel(audio::NowPlayingMonitor* monitor, QObject* parent = nullptr);

  int rowCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QHash<int, QByteArray> roleNames() const override;
  int count() const { return static_cast<int>(rows_.size()); }
  QObject* monitor() const { return monitor_; }

  // The remembered slider value of a bundle identifier, 1.0 when none.
  Q_INVOKABLE double rememberedVolume(const QString& bundleID) const;
  // Remembers `volume` (as a 32-bit float) and, for a client id other than
  // 0, writes it to that client's volume record.
  Q_INVOKABLE void storeVolume(const QString& bundleID, quint32 clientID, double volume);

  // Merges `apps` into the rows, keyed by id and in the list's order.
  void setApps(const std::vector<audio::AudioApp>& apps);

 signals:
  void countChanged();

 private:
  int rowOf(const std::string& id, int from) const;

  QPointer<audio::NowPlayingMonitor> monitor_;
  std::vector<audio::AudioApp> rows_;
};

}  // namespace pelorin::ui::sidebar
