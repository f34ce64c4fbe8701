#pragma once
// The effect-unit host's chain as the chain panel lists it, in processing
// order: each row's name, manufacturer and bypass, and the row's two
// commands (bypass, remove), which act on the row's position. The name of
// the last unit that failed to load stays in failedUnit until a unit loads
// or the user dismisses it.
#include <QAbstractListModel>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

namespace pelorin::audio {
class AUHostManager;
}

namespace pelorin::ui {

class EffectChainModel : public QAbstractListModel {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(QObject* auHost READ auHost WRITE setAuHost NOTIFY auHostChanged)
  Q_PROPERTY(int count READ count NOTIFY countChanged)
  Q_PROPERTY(QString failedUnit READ failedUnit NOTIFY failedUnitChanged)

 public:
  enum Role { UnitIdRole = Qt::UserRole + 1, NameRole, ManufacturerRole, BypassRole };

  explicit EffectChainModel(QObject* parent = nullptr);

  QObject* auHost() const;
  void setAuHost(QObject* host);
  int count() const { return rowCount(); }
  QString failedUnit() const { return failedUnit_; }

  int rowCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QHash<int, QByteArray> roleNames() const override;

  Q_INVOKABLE void toggleBypass(int row);
  Q_INVOKABLE void removeUnit(int row);
  Q_INVOKABLE void dismissFailure();

 signals:
  void auHostChanged();
  void countChanged();
  void failedUnitChanged();

 private:
  void reload();
  void setFailedUnit(const QString& name);

  QPointer<audio::AUHostManager> host_;
  QMetaObject::Connection connection_, failureConnection_;
  int rows_ = 0;
  QString failedUnit_;
};

}  // namespace pelorin::ui
