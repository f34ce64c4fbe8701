#pragma once
// A system-symbol image drawn from our own vector drawings: `name` picks the
// drawing, `pointSize` sizes it like text of that size, `weight` (a
// Font.Weight value) sets the stroke weight, `color` paints it. An unknown
// name draws nothing and logs once.
#include <QColor>
#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

namespace pelorin::ui {

class SymbolIcon : public QQuickPaintedItem {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(QString name READ name WRITE setName NOTIFY nameChanged)
  Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY colorChanged)
  Q_PROPERTY(double pointSize READ pointSize WRITE setPointSize NOTIFY pointSizeChanged)
  Q_PROPERTY(int weight READ weight WRITE setWeight NOTIFY weightChanged)
  Q_PROPERTY(bool known READ known NOTIFY nameChanged)

 public:
  explicit SymbolIcon(QQuickItem* parent = nullptr);

  QString name() const { return name_; }
  void setName(const QString& name);
  QColor color() const { return color_; }
  void setColor(const QColor& color);
  double pointSize() const { return pointSize_; }
  void setPointSize(double size);
  int weight() const { return weight_; }
  void setWeight(int weight);
  bool known() const;

  // Stroke width on the 24-unit grid for a Font.Weight value.
  static double strokeWidthFor(int weight);

  void paint(QPainter* painter) override;

 signals:
  void nameChanged();
  void colorChanged();
  void pointSizeChanged();
  void weightChanged();

 private:
  void updateImplicitSize();

  QString name_;
  QColor color_ = Qt::black;
  double pointSize_ = 13;
  int weight_ = 400;
};

// The catalogue of drawings, for views that list them (the gallery, tests).
class Symbols : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON

 public:
  using QObject::QObject;
  Q_INVOKABLE QStringList names() const;
  Q_INVOKABLE bool has(const QString& name) const;
};

}  // namespace pelorin::ui
