#pragma once
// The effect-unit host's chain as the chain panel lists it, in processing
// order: each row's name, manufacturer and bypass, and the row's two
// commands (bypass, remove), which act on the row's position.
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

 public:
  enum Role { UnitIdRole = Qt::UserRole + 1, NameRole, ManufacturerRole, BypassRole };

  explicit EffectChainModel(QObject* parent = nullptr);

  QObject* auHost() const;
  void setAuHost(QObject* host);
  int count() const { return rowCount(); }

  int rowCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QHash<int, QByteArray> roleNames() const override;

  Q_INVOKABLE void toggleBypass(int row);
  Q_INVOKABLE void removeUnit(int row);

 signals:
  void auHostChanged();
  void countChanged();

 private:
  void reload();

  QPointer<audio::AUHostManager> host_;
  QMetaObject::Connection connection_;
  int rows_ = 0;
};

}  // namespace pelorin::ui
