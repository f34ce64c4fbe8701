#include "UnitParameterModel.h"

#include <algorithm>
#include <cmath>

#include "NumberFormat.h"

namespace pelorin::ui {

UnitParameterModel::UnitParameterModel(std::shared_ptr<units::EffectUnit> unit, QObject* parent)
    : QAbstractListModel(parent), unit_(std::move(unit)), parameters_(unit_ ? unit_->parameters() : decltype(parameters_){}) {}

std::pair<float, float> UnitParameterModel::sliderRange(const units::ParameterInfo& info) {
  float lo = info.minimum, hi = info.maximum;
  if (!std::isfinite(lo)) lo = std::min(info.defaultValue, 0.0f);
  if (!std::isfinite(hi)) hi = std::max(info.defaultValue, lo + 1.0f);
  if (!(hi > lo)) hi = lo + 1.0f;
  return {lo, hi};
}

int UnitParameterModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(parameters_.size());
}

double UnitParameterModel::value(int row) const {
  if (row < 0 || row >= rowCount()) return NAN;
  const auto v = unit_->parameter(parameters_[std::size_t(row)].id);
  return v ? *v : NAN;
}

QVariant UnitParameterModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= rowCount()) return {};
  const auto& p = parameters_[std::size_t(index.row())];
  const double v = value(index.row());
  const auto [lo, hi] = sliderRange(p);
  switch (role) {
    case NameRole: return QString::fromStdString(p.name.empty() ? p.symbol : p.name);
    case SymbolRole: return QString::fromStdString(p.symbol);
    case KindRole: return p.enumeration ? QStringLiteral("menu") : p.toggled ? QStringLiteral("toggle") : QStringLiteral("slider");
    case MinimumRole: return lo;
    case MaximumRole: return hi;
    case StepRole: return p.integer ? 1.0 : 0.0;
    case ValueRole: return v;
    case ValueTextRole: return QString::fromStdString(formatNumber(p.integer ? "%.0f" : "%.2f", v));
    case ChoicesRole: {
      QStringList labels;
      for (const auto& n : p.valueNames) labels << QString::fromStdString(n.label);
      return labels;
    }
    case ChoiceIndexRole: {
      for (std::size_t i = 0; i < p.valueNames.size(); ++i)
        if (p.valueNames[i].value == v) return static_cast<int>(i);
      return -1;
    }
    default: return {};
  }
}

QHash<int, QByteArray> UnitParameterModel::roleNames() const {
  return {{NameRole, "name"},   {SymbolRole, "symbol"},       {KindRole, "kind"},       {MinimumRole, "minimum"},
          {MaximumRole, "maximum"}, {StepRole, "step"},       {ValueRole, "value"},     {ValueTextRole, "valueText"},
          {ChoicesRole, "choices"}, {ChoiceIndexRole, "choiceIndex"}};
}

void UnitParameterModel::setValue(int row, double value) {
  if (row < 0 || row >= rowCount()) return;
  const auto& p = parameters_[std::size_t(row)];
  if (p.integer) value = std::round(value);
  unit_->setParameter(p.id, units::Scope::global, 0, static_cast<float>(value));
  emit dataChanged(index(row), index(row));
}

void UnitParameterModel::setChoice(int row, int choice) {
  if (row < 0 || row >= rowCount()) return;
  const auto& names = parameters_[std::size_t(row)].valueNames;
  if (choice < 0 || choice >= static_cast<int>(names.size())) return;
  setValue(row, names[std::size_t(choice)].value);
}

}  // namespace pelorin::ui
