#pragma once
// The main view's two stored values, "uiScale" and "sidebarWidth", read and
// written through a key-value store handed in by the program, so the view
// works the same over the user defaults, a test's memory or anything else.
// Both notify only when the value changes; defaults 1.0 and 280.
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>
#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <variant>

#include "UserDefaults.h"

namespace pelorin::ui {

class MainViewSettings : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("made by the program")
  Q_PROPERTY(double uiScale READ uiScale WRITE setUiScale NOTIFY uiScaleChanged)
  Q_PROPERTY(double sidebarWidth READ sidebarWidth WRITE setSidebarWidth NOTIFY sidebarWidthChanged)

 public:
  using Read = std::function<std::optional<double>(const QString& key)>;
  using Write = std::function<void(const QString& key, double value)>;

  MainViewSettings(Read read, Write write, QObject* parent = nullptr)
      : QObject(parent), read_(std::move(read)), write_(std::move(write)) {}

  // A store that lives as long as the object (tests, the gallery).
  static std::unique_ptr<MainViewSettings> inMemory() {
    auto values = std::make_shared<std::map<QString, double>>();
    return std::make_unique<MainViewSettings>(
        [values](const QString& key) -> std::optional<double> {
          const auto found = values->find(key);
          return found == values->end() ? std::nullopt : std::optional(found->second);
        },
        [values](const QString& key, double value) { (*values)[key] = value; });
  }

  // Over the program's user defaults (a value of another type reads as
  // absent, so the default shows). The file is outside input: a stored value
  // is brought into its range, "uiScale" 0.8 … 1.6 and "sidebarWidth"
  // 220 … 520.
  static std::unique_ptr<MainViewSettings> userDefaults(
      defaults::UserDefaults& store = defaults::UserDefaults::standard()) {
    return std::make_unique<MainViewSettings>(
        [&store](const QString& key) -> std::optional<double> {
          const auto value = store.value(key.toStdString());
          if (!value || !std::holds_alternative<double>(*value)) return std::nullopt;
          const double stored = std::get<double>(*value);
          if (std::isnan(stored)) return std::nullopt;
          if (key == QLatin1String("uiScale")) return std::clamp(stored, 0.8, 1.6);
          if (key == QLatin1String("sidebarWidth")) return std::clamp(stored, 220.0, 520.0);
          return stored;
        },
        [&store](const QString& key, double value) { store.set(key.toStdString(), value); });
  }

  double uiScale() const { return read_(QStringLiteral("uiScale")).value_or(1.0); }
  void setUiScale(double value) { store(QStringLiteral("uiScale"), uiScale(), value, &MainViewSettings::uiScaleChanged); }
  double sidebarWidth() const { return read_(QStringLiteral("sidebarWidth")).value_or(280.0); }
  void setSidebarWidth(double value) {
    store(QStringLiteral("sidebarWidth"), sidebarWidth(), value, &MainViewSettings::sidebarWidthChanged);
  }

 signals:
  void uiScaleChanged();
  void sidebarWidthChanged();

 private:
  void store(const QString& key, double before, double value, void (MainViewSettings::*changed)()) {
    write_(key, value);
    const bool same = before == value || (std::isnan(before) && std::isnan(value));
    if (!same) emit(this->*changed)();
  }

  Read read_;
  Write write_;
};

}  // namespace pelorin::ui
