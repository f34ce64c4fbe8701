/*
 * Presents an effect unit's parameters as a list model with one row each. The parameter
 * descriptions are taken once at construction, while values are read from the unit on every
 * request. Position and choice edits are converted and passed to setValue(), which writes to the
 * unit and announces the changed row. A null unit gives zero rows, so the row checks also keep
 * unit_ from being dereferenced.
 */
#include "UnitParameterModel.h"

#include <cmath>

#include "UnitParameterScale.h"
#include "UnitValueText.h"

namespace pelorin::ui {

UnitParameterModel::UnitParameterModel(std::shared_ptr<units::EffectUnit> unit, QObject* parent)
    : QAbstractListModel(parent), unit_(std::move(unit)), parameters_(unit_ ? unit_->parameters() : decltype(parameters_){}) {}

int UnitParameterModel::rowCount(const QModelIndex& parent) const {
  // A flat list: rows have no children.
  return parent.isValid() ? 0 : static_cast<int>(parameters_.size());
}

double UnitParameterModel::value(int row) const {
  if (row < 0 || row >= rowCount()) return NAN;
  const auto v = unit_->parameter(parameters_[std::size_t(row)].id);
  // NaN stands for a value the unit does not return.
  return v ? *v : NAN;
}

namespace {

int nearestChoice(const units::ParameterInfo& p, double v) {
  int best = -1;
  for (std::size_t i = 0; i < p.valueNames.size(); ++i)
    if (best < 0 || std::fabs(p.valueNames[i].value - v) < std::fabs(p.valueNames[std::size_t(best)].value - v))
      best = static_cast<int>(i);
  return best;
}

}  // namespace

QVariant UnitParameterModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= rowCount()) return {};
  const auto& p = parameters_[std::size_t(index.row())];
  const double v = value(index.row());
  const UnitParameterScale scale = UnitParameterScale::of(p);
  switch (role) {
    case NameRole: return QString::fromStdString(p.name.empty() ? p.symbol : p.name);
    case SymbolRole: return QString::fromStdString(p.symbol);
    // Enumeration is tested first, so a parameter that is both becomes a menu.
    case KindRole: return p.enumeration ? QStringLiteral("menu") : p.toggled ? QStringLiteral("toggle") : QStringLiteral("slider");
    case MinimumRole: return scale.low;
    case MaximumRole: return scale.high;
    case ValueRole: return v;
    case ValueTextRole: return QString::fromStdString(unitValueText(p, v));
    case UnitRole: return QString::fromStdString(p.unit);
    case PositionRole: return scale.position(v);
    case PositionStepRole: return scale.step();
    case ChoicesRole: {
      QStringList labels;
      for (const auto& n : p.valueNames) labels << QString::fromStdString(n.label);
      return labels;
    }
    case ChoiceIndexRole: return nearestChoice(p, v);
    default: return {};
  }
}

QHash<int, QByteArray> UnitParameterModel::roleNames() const {
  return {{NameRole, "name"},         {SymbolRole, "symbol"},     {KindRole, "kind"},
          {MinimumRole, "minimum"},   {MaximumRole, "maximum"},   {ValueRole, "value"},
          {ValueTextRole, "valueText"}, {UnitRole, "unit"},       {PositionRole, "position"},
          {PositionStepRole, "positionStep"}, {ChoicesRole, "choices"}, {ChoiceIndexRole, "choiceIndex"}};
}

void UnitParameterModel::setValue(int row, double value) {
  if (row < 0 || row >= rowCount()) return;
  const auto& p = parameters_[std::size_t(row)];
  // Rounding here covers slider positions too: 2.6 is sent as 3.
  if (p.integer) value = std::round(value);
  unit_->setParameter(p.id, units::Scope::global, 0, static_cast<float>(value));
  // Without a role list every role counts as changed, so text, position and choice index refresh
  // together.
  emit dataChanged(index(row), index(row));
}

void UnitParameterModel::setPosition(int row, double position) {
  if (row < 0 || row >= rowCount()) return;
  setValue(row, UnitParameterScale::of(parameters_[std::size_t(row)]).value(position));
}

void UnitParameterModel::setChoice(int row, int choice) {
  if (row < 0 || row >= rowCount()) return;
  const auto& names = parameters_[std::size_t(row)].valueNames;
  if (choice < 0 || choice >= static_cast<int>(names.size())) return;
  setValue(row, names[std::size_t(choice)].value);
}

}  // namespace pelorin::ui
