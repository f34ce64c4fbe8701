#pragma once
// The interface zoom handed down the view tree: `UiScale.value` set on an item
// holds for it and every item below it, until a nearer ancestor sets its own.
// An item with no ancestor that sets it reads 1.0. Setting the value it
// already has notifies nothing.
#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>
#include <optional>

class QQuickItem;

namespace pelorin::ui {

class UiScale : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("UiScale is an attached property")
  QML_ATTACHED(UiScale)
  Q_PROPERTY(double value READ value WRITE setValue RESET resetValue NOTIFY valueChanged)

 public:
  explicit UiScale(QObject* attachee);
  static UiScale* qmlAttachedProperties(QObject* object);

  double value() const { return value_; }
  void setValue(double value);
  void resetValue();

 signals:
  void valueChanged();

 private:
  void followParent();
  void recompute();

  QQuickItem* item_;
  QPointer<UiScale> parentScale_;
  QMetaObject::Connection parentConnection_;
  std::optional<double> own_;
  double value_ = 1.0;
};

}  // namespace pelorin::ui
