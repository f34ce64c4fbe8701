#include "UiScale.h"

#include <QQuickItem>
#include <QQuickWindow>
#include <QtQml/qqml.h>
#include <algorithm>
#include <cmath>

namespace pelorin::ui {

UiScale::UiScale(QObject* attachee) : QObject(attachee), item_(qobject_cast<QQuickItem*>(attachee)) {
  if (item_) {
    connect(item_, &QQuickItem::parentChanged, this, &UiScale::followParent);
    connect(item_, &QQuickItem::windowChanged, this, &UiScale::followWindow);
    followParent();
    followWindow();
  }
}

UiScale* UiScale::qmlAttachedProperties(QObject* object) { return new UiScale(object); }

void UiScale::setValue(double value) {
  own_ = value;
  recompute();
}

void UiScale::resetValue() {
  own_.reset();
  recompute();
}

// Every ancestor gets an attached object of its own, so a value set anywhere
// above reaches this item through the chain of parents.
void UiScale::followParent() {
  disconnect(parentConnection_);
  parentScale_ = nullptr;
  if (QQuickItem* parent = item_->parentItem()) {
    parentScale_ = qobject_cast<UiScale*>(qmlAttachedPropertiesObject<UiScale>(parent, true));
    if (parentScale_) parentConnection_ = connect(parentScale_, &UiScale::valueChanged, this, &UiScale::recompute);
  }
  recompute();
}

void UiScale::recompute() {
  const double next = own_ ? *own_ : (parentScale_ ? parentScale_->value() : 1.0);
  if (next == value_) return;
  value_ = next;
  emit valueChanged();
  emit pixelsChanged();
}

void UiScale::followWindow() {
  disconnect(windowConnection_);
  QQuickWindow* window = item_ ? item_->window() : nullptr;
  const auto update = [this, window] {
    const double ratio = window ? window->effectiveDevicePixelRatio() : 1.0;
    if (ratio == devicePixelRatio_) return;
    devicePixelRatio_ = ratio;
    emit pixelsChanged();
  };
  if (window) windowConnection_ = connect(window, &QWindow::screenChanged, this, update);
  update();
}

double UiScale::pixelsPerPoint() const {
  const double perPoint = (value_ > 0 ? value_ : 1.0) * devicePixelRatio_;
  return perPoint > 0 ? perPoint : 1.0;
}

double UiScale::whole(double points) const {
  const double perPoint = pixelsPerPoint();
  // A hair over the whole number: n / zoom x zoom may come out a rounding
  // error short of n pixels (1 / 0.9 x 0.9), and a stroke that starts on a
  // half pixel then rounds to nothing.
  constexpr double kOver = 1e-6;
  return (std::max(1.0, std::round(points * perPoint)) + kOver) / perPoint;
}

}  // namespace pelorin::ui
