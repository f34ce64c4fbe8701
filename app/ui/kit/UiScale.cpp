#include "UiScale.h"

#include <QQuickItem>
#include <QtQml/qqml.h>

namespace pelorin::ui {

UiScale::UiScale(QObject* attachee) : QObject(attachee), item_(qobject_cast<QQuickItem*>(attachee)) {
  if (item_) {
    connect(item_, &QQuickItem::parentChanged, this, &UiScale::followParent);
    followParent();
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
}

}  // namespace pelorin::ui
