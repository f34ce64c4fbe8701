#pragma once
// The waveform of one studio track: one thin vertical stroke per peak,
// centred on the middle line, and the play position as a vertical rule.
// Painted in C++ from the player's peak overview (about 700 values).
#include <QColor>
#include <QList>
#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

namespace pelorin::ui::stems {

class StemWaveform : public QQuickPaintedItem {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(QList<float> peaks READ peaks WRITE setPeaks NOTIFY peaksChanged)
  Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY appearanceChanged)
  Q_PROPERTY(QColor positionColor READ positionColor WRITE setPositionColor NOTIFY appearanceChanged)
  Q_PROPERTY(bool muted READ muted WRITE setMuted NOTIFY appearanceChanged)
  // The play position as a fraction of the song, 0 at the left edge.
  Q_PROPERTY(double position READ position WRITE setPosition NOTIFY positionChanged)

 public:
  explicit StemWaveform(QQuickItem* parent = nullptr);

  QList<float> peaks() const { return peaks_; }
  void setPeaks(const QList<float>& peaks);
  QColor color() const { return color_; }
  void setColor(const QColor& color);
  QColor positionColor() const { return positionColor_; }
  void setPositionColor(const QColor& color);
  bool muted() const { return muted_; }
  void setMuted(bool muted);
  double position() const { return position_; }
  void setPosition(double position);

  void paint(QPainter* painter) override;

 signals:
  void peaksChanged();
  void appearanceChanged();
  void positionChanged();

 private:
  QList<float> peaks_;
  QColor color_;
  QColor positionColor_;
  bool muted_ = false;
  double position_ = 0;
};

}  // namespace pelorin::ui::stems
