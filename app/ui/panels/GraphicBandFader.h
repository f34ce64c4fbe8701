#pragma once
// One band's fader in the graphic equalizer: the well, the zero tick, the gain
// bar from 0 dB to the gain and the knob, painted in C++ in a 40-point-wide
// frame. A vertical drag asks for start gain + (dy / -80) x 48 dB, limited to
// +-24 dB; a double click asks for 0 dB. The gain itself belongs to the
// equalizer: the fader only emits gainRequested.
#include <QColor>
#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

namespace pelorin::ui {

// The drag law: 80 points of travel span the whole 48 dB.
double graphicFaderDragGain(double startGain, double dy);

class GraphicBandFader : public QQuickPaintedItem {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(double gain READ gain WRITE setGain NOTIFY gainChanged)
  Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY colorChanged)
  Q_PROPERTY(double trackHeight READ trackHeight WRITE setTrackHeight NOTIFY trackHeightChanged)
  Q_PROPERTY(bool dragging READ dragging NOTIFY draggingChanged)
  Q_PROPERTY(double dragStartGain READ dragStartGain NOTIFY draggingChanged)

 public:
  explicit GraphicBandFader(QQuickItem* parent = nullptr);

  double gain() const { return gain_; }
  void setGain(double gain);
  QColor color() const { return color_; }
  void setColor(const QColor& color);
  double trackHeight() const { return trackHeight_; }
  void setTrackHeight(double height);
  bool dragging() const { return dragging_; }
  double dragStartGain() const { return dragStartGain_; }

  // Knob width: 18 points, 22 while dragging.
  double knobWidth() const { return dragging_ ? 22 : 18; }

  void paint(QPainter* painter) override;

 signals:
  void gainChanged();
  void colorChanged();
  void trackHeightChanged();
  void draggingChanged();
  void gainRequested(double gain);

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;

 private:
  void setDragging(bool dragging);

  double gain_ = 0;
  QColor color_ = Qt::red;
  double trackHeight_ = 80;
  bool dragging_ = false;
  double dragStartGain_ = 0;
  QPointF pressAt_;
  bool pressed_ = false;
};

}  // namespace pelorin::ui
