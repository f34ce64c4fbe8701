#pragma once
// The control ports of one effect unit as its generic interface shows them:
// a slider over the port's range, a switch for a toggled port, a menu for an
// enumerated one. Each edit is written to the unit at once and read back, so
// the row shows what the unit took (a value outside the range is clamped).
#include <QAbstractListModel>
#include <QStringList>
#include <QtQml/qqmlregistration.h>
#include <memory>
#include <vector>

#include "EffectUnit.h"

namespace pelorin::ui {

class UnitParameterModel : public QAbstractListModel {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("made by the unit interface windows")
  Q_PROPERTY(int count READ count CONSTANT)

 public:
  enum Role {
    NameRole = Qt::UserRole + 1,
    SymbolRole,
    KindRole,  // "slider", "toggle" or "menu"
    MinimumRole,
    MaximumRole,
    StepRole,  // 1 for whole-number ports, else 0
    ValueRole,
    ValueTextRole,
    ChoicesRole,
    ChoiceIndexRole,
  };

  explicit UnitParameterModel(std::shared_ptr<units::EffectUnit> unit, QObject* parent = nullptr);

  int count() const { return rowCount(); }
  int rowCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QHash<int, QByteArray> roleNames() const override;

  Q_INVOKABLE void setValue(int row, double value);
  Q_INVOKABLE void setChoice(int row, int choice);
  Q_INVOKABLE double value(int row) const;

  // The slider's range: the port's, or around the default where the port
  // gives no finite bound.
  static std::pair<float, float> sliderRange(const units::ParameterInfo& info);

 private:
  std::shared_ptr<units::EffectUnit> unit_;
  std::vector<units::ParameterInfo> parameters_;
};

}  // namespace pelorin::ui
