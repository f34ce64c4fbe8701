// The track waveform as painted: one stroke per peak around the middle line,
// the play position, and nothing at all without peaks.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include "StemWaveform.h"

namespace pelorin::ui::stems {
namespace {

// Paints the waveform item into a small transparent image and judges it by the colour of chosen
// pixels. The helper paint fixes the item's size and draws it; inkAt then reads a stroke whose
// antialiased edge may fall on either side of its x. The expected places all follow from this 40
// by 20 size, so changing it moves every sampled point.
constexpr int kWidth = 40;
constexpr int kHeight = 20;

QImage paint(StemWaveform& item) {
  item.setSize(QSizeF(kWidth, kHeight));
  QImage image(kWidth, kHeight, QImage::Format_ARGB32_Premultiplied);
  // Starting from full transparency means that any alpha above 0 was painted by the item.
  image.fill(Qt::transparent);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  item.paint(&painter);
  return image;
}

// The strongest colour of the two pixel columns that a thin vertical line
// at x touches.
QColor inkAt(const QImage& image, int x, int y) {
  // Reads column x - 1, so x must be at least 1; the check at the left edge reads its pixel
  // directly instead.
  const QColor left = image.pixelColor(x - 1, y);
  const QColor right = image.pixelColor(x, y);
  return left.alpha() >= right.alpha() ? left : right;
}


TEST(StemWaveformTest, EachPeakIsAStrokeAroundTheMiddle) {
  // Four peaks over 40 points: strokes at x = 5, 15, 25, 35.
  StemWaveform item;
  item.setPeaks({0, 1, 0.5f, 0});
  item.setColor(QColor(0, 0, 255));
  item.setPositionColor(QColor(255, 0, 0));
  item.setPosition(0.5);
  const QImage image = paint(item);
  EXPECT_GT(inkAt(image, 15, 1).alpha(), 0) << "a full peak spans the height";
  // Half a peak covers 10 of the 20 rows, about 5 to 15: row 2 stays empty and row 8 is inked.
  EXPECT_EQ(inkAt(image, 25, 2).alpha(), 0) << "half a peak stays within the middle half";
  EXPECT_GT(inkAt(image, 25, 8).alpha(), 0);
  EXPECT_GT(inkAt(image, 5, 10).alpha(), 0) << "silence still shows a short stroke";
  EXPECT_EQ(inkAt(image, 5, 8).alpha(), 0);
  EXPECT_EQ(inkAt(image, 10, 10).alpha(), 0) << "nothing between the strokes";
  // 0.5 × 40 = 20, midway between the strokes at 15 and 25, so only the position line can colour
  // this point.
  const QColor position = inkAt(image, 20, 2);
  EXPECT_GT(position.red(), 0) << "the play position at the middle";
  EXPECT_EQ(position.blue(), 0);
}

TEST(StemWaveformTest, MutedStrokesAreFainterAndThePositionFollowsTheSong) {
  StemWaveform loud;
  loud.setPeaks({1, 1, 1, 1});
  loud.setColor(QColor(0, 0, 255));
  StemWaveform quiet;
  quiet.setPeaks({1, 1, 1, 1});
  quiet.setColor(QColor(0, 0, 255));
  quiet.setMuted(true);
  const int loudAlpha = inkAt(paint(loud), 15, 10).alpha();
  const int quietAlpha = inkAt(paint(quiet), 15, 10).alpha();
  EXPECT_GT(loudAlpha, 2 * quietAlpha);
  EXPECT_GT(quietAlpha, 0);

  loud.setPositionColor(QColor(255, 0, 0));
  loud.setPosition(0);
  EXPECT_GT(paint(loud).pixelColor(0, 2).red(), 0) << "position 0 sits at the left edge";
}

TEST(StemWaveformTest, WithoutPeaksNothingIsDrawn) {
  StemWaveform item;
  item.setColor(QColor(0, 0, 255));
  item.setPositionColor(QColor(255, 0, 0));
  // A position is set on purpose: its line must be left out too when there are no peaks.
  item.setPosition(0.5);
  const QImage image = paint(item);
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) ASSERT_EQ(image.pixelColor(x, y).alpha(), 0) << x << "," << y;
}

}  // namespace
}  // namespace pelorin::ui::stems
