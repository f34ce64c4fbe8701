#pragma once
// The control ports of one effect unit as its generic interface shows them:
// a slider over the port's range (by equal ratios for a logarithmic port, in
// whole steps for a whole-number one), a switch for a toggled port, a menu of
// an enumerated port's labels, and the value with its unit. Each edit is
// written to the unit at once and read back, so the row shows what the unit
// took (a value outside the range is clamped).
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
    ValueRole,
    ValueTextRole,  // the value with its unit, as many decimals as it needs
    UnitRole,
    PositionRole,      // where the value sits on the slider, 0 to 1
    PositionStepRole,  // the slider's step between whole values, or 0
    ChoicesRole,
    ChoiceIndexRole,  // the entry nearest the value, or -1 without entries
  };

  explicit UnitParameterModel(std::shared_ptr<units::EffectUnit> unit, QObject* parent = nullptr);

  int count() const { return rowCount(); }
  int rowCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QHash<int, QByteArray> roleNames() const override;

  Q_INVOKABLE void setValue(int row, double value);
  // The value at a slider position (0 to 1).
  Q_INVOKABLE void setPosition(int row, double position);
  Q_INVOKABLE void setChoice(int row, int choice);
  Q_INVOKABLE double value(int row) const;

 private:
  std::shared_ptr<units::EffectUnit> unit_;
  std::vector<units::ParameterInfo> parameters_;
};

}  // namespace pelorin::ui
