// The canvas's painted layers on plain images: the checkerboard's cells and
// the player view's fitted, letterboxed, round-cornered picture.
#include <gtest/gtest.h>

#include <QPainter>

#include "CanvasPictures.h"
#include "PlayerView.h"

using namespace pelorin::editor;

TEST(Checkerboard, TenPointCellsCoverTheEdgesAndStartLight) {
  QImage canvas(95, 42, QImage::Format_ARGB32);
  canvas.fill(Qt::magenta);
  {
    QPainter painter(&canvas);
    CheckerboardItem::draw(painter, 95, 42);
  }
  const int light = qRound(0.15 * 255), dark = qRound(0.10 * 255);
  struct Case {
    int x, y, level;
  } cases[] = {{5, 5, light}, {15, 5, dark}, {5, 15, dark}, {15, 15, light}, {94, 41, dark}, {85, 41, light}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
    const QColor pixel = canvas.pixelColor(c.x, c.y);
    EXPECT_NEAR(pixel.red(), c.level, 1);
    EXPECT_EQ(pixel.red(), pixel.blue());
  }
}

TEST(PlayerViewPicture, FitsTheFrameLetterboxedWithRoundedCorners) {
  QImage frame(200, 100, QImage::Format_ARGB32_Premultiplied);
  frame.fill(Qt::red);
  const QImage picture = PlayerView::compose(frame, QSize(100, 100), 20);
  EXPECT_EQ(picture.size(), QSize(100, 100));
  EXPECT_EQ(picture.pixelColor(50, 50), QColor(Qt::red));   // the picture, centred
  EXPECT_EQ(picture.pixelColor(50, 10), QColor(Qt::black)); // a bar above it
  EXPECT_EQ(picture.pixelColor(50, 90), QColor(Qt::black)); // and below
  EXPECT_EQ(picture.pixelColor(0, 0).alpha(), 0);           // the corner is cut
  EXPECT_EQ(PlayerView::compose(frame, QSize(100, 100), 0).pixelColor(0, 0), QColor(Qt::black));
  // No frame yet: an empty (black) player frame.
  EXPECT_EQ(PlayerView::compose(QImage(), QSize(40, 30), 0).pixelColor(20, 15), QColor(Qt::black));
}
