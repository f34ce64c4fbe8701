#pragma once
// The interface zoom handed down the view tree: `UiScale.value` set on an item
// holds for it and every item below it, until a nearer ancestor sets its own.
// An item with no ancestor that sets it reads 1.0. Setting the value it
// already has notifies nothing.
//
// Drawn zoomed, a 1-point outline would cover a fraction of a device pixel
// (0.8 of one at zoom 0.8) and a side of it could vanish; `line` and
// `whole()` give the lengths, in the item's own points, that cover whole
// device pixels at its zoom and its window's pixel ratio.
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
  // The width of a 1-point line on whole device pixels.
  Q_PROPERTY(double line READ line NOTIFY pixelsChanged)

 public:
  explicit UiScale(QObject* attachee);
  static UiScale* qmlAttachedProperties(QObject* object);

  double value() const { return value_; }
  void setValue(double value);
  void resetValue();

  double line() const { return whole(1.0); }
  // The length nearest `points` that covers a whole number of device
  // pixels, at least one.
  Q_INVOKABLE double whole(double points) const;

 signals:
  void valueChanged();
  // The size of a device pixel in the item's points changed: a new zoom or
  // a window with another pixel ratio.
  void pixelsChanged();

 private:
  void followParent();
  void recompute();
  void followWindow();
  double pixelsPerPoint() const;

  QQuickItem* item_;
  QPointer<UiScale> parentScale_;
  QMetaObject::Connection parentConnection_;
  std::optional<double> own_;
  double value_ = 1.0;
  double devicePixelRatio_ = 1.0;
  QMetaObject::Connection windowConnection_;
};

}  // namespace pelorin::ui
