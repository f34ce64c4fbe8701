// Where the parts of an exported frame go, in bottom-left canvas coordinates.
#include <gtest/gtest.h>

#include <cmath>

#include "FrameGeometry.h"

using namespace pelorin::editor;

namespace {
void expectRect(const QRectF& actual, double x, double y, double w, double h) {
  EXPECT_NEAR(actual.x(), x, 1e-9);
  EXPECT_NEAR(actual.y(), y, 1e-9);
  EXPECT_NEAR(actual.width(), w, 1e-9);
  EXPECT_NEAR(actual.height(), h, 1e-9);
}
}  // namespace

TEST(FrameGeometry, CanvasAndVideoRectangle) {
  const QSize output(1920, 1080);
  EXPECT_EQ(canvasSize(output, 40), QSize(2000, 1160));
  expectRect(videoRect(QSize(2000, 1160), output), 40, 40, 1920, 1080);
  // Padding 12.5: twice is 25, odd, so each side gives up a pixel of padding.
  EXPECT_EQ(canvasSize(output, 12.5), QSize(1944, 1104));
  expectRect(videoRect(QSize(1944, 1104), output), 12, 12, 1920, 1080);
  // 1366 × 768 at 1080p is 1920 × 1079: without padding the odd side gains one.
  EXPECT_EQ(canvasSize(QSize(1920, 1079), 0), QSize(1920, 1080));
  expectRect(videoRect(QSize(1920, 1080), QSize(1920, 1079)), 0, 0, 1920, 1079);
}

TEST(FrameGeometry, EveryPaddingPositionGivesEvenSidesWithinOnePixel) {
  // The slider runs continuously from 0 to 120; the outputs are even, odd
  // (1366 × 768 at 1080p) and odd on both sides (a window recording).
  for (const QSize output : {QSize(1920, 1080), QSize(1920, 1079), QSize(1365, 767), QSize(2, 1)}) {
    for (int step = 0; step <= 2400; ++step) {
      const double padding = step * 0.05;
      const int extra = static_cast<int>(std::trunc(2 * padding));
      const QSize canvas = canvasSize(output, padding);
      SCOPED_TRACE(std::to_string(output.width()) + "x" + std::to_string(output.height()) + " padding " +
                   std::to_string(padding));
      ASSERT_EQ(canvas.width() % 2, 0);
      ASSERT_EQ(canvas.height() % 2, 0);
      ASSERT_LE(std::abs(canvas.width() - (output.width() + extra)), 1);
      ASSERT_LE(std::abs(canvas.height() - (output.height() + extra)), 1);
      // The video keeps its size and stays on the canvas.
      const QRectF video = videoRect(canvas, output);
      ASSERT_GE(video.left(), 0);
      ASSERT_GE(video.top(), 0);
      ASSERT_LE(video.right(), canvas.width());
      ASSERT_LE(video.bottom(), canvas.height());
    }
  }
}

TEST(FrameGeometry, LargeSourcesAreDecodedAtTheSizeTheyAreDrawn) {
  struct Case {
    QSize stored;
    int rotation;
    QSizeF bound;
    QSize decoded;  // empty: the source's own size
  } cases[] = {
      {{7680, 4320}, 0, {1920, 1080}, {1920, 1080}},
      {{7680, 4320}, 0, {3840, 2160}, {3840, 2160}},  // the zoom needs more
      {{4320, 7680}, 0, {1920, 1080}, {608, 1080}},   // portrait in a landscape output
      {{7680, 4320}, 90, {1080, 1920}, {1920, 1080}},  // stored landscape, shown portrait
      {{1920, 1080}, 0, {1920, 1080}, {}},
      {{1280, 720}, 0, {1920, 1080}, {}},              // never enlarged
      {{4000, 3}, 0, {100, 100}, {100, 2}},            // at least two pixels
      {{1920, 1080}, 0, {0, 0}, {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(reducedDecodeSize(c.stored, c.rotation, c.bound), c.decoded)
        << c.stored.width() << "x" << c.stored.height() << " " << c.rotation;
  }
}

TEST(FrameGeometry, FittedRectanglePillarboxesOtherAspects) {
  const QRectF video(40, 40, 1920, 1080);
  expectRect(fittedRect(video, QSizeF(1280, 720)), 40, 40, 1920, 1080);
  expectRect(fittedRect(video, QSizeF(640, 480)), 40 + 240, 40, 1440, 1080);
  expectRect(fittedRect(video, QSizeF(0, 480)), 40, 40, 1920, 1080);
}

TEST(FrameGeometry, ZoomedPictureFollowsTheFocusWithoutGaps) {
  const QRectF video(0, 0, 1920, 1080);
  struct Case {
    QPointF focus;
    double x, y;
  } cases[] = {
      {{0.5, 0.5}, -576, -324},
      {{0, 0}, 0, -648},     // top-left corner on the video's top-left corner
      {{1, 1}, -1152, 0},
      {{-3, 9}, 0, 0},       // clamped at the edges
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.focus.x() << "," << c.focus.y());
    expectRect(pictureRect(video, video, 1.6, c.focus), c.x, c.y, 3072, 1728);
  }
  expectRect(pictureRect(video, video, 1.0, {0, 0}), 0, 0, 1920, 1080);
  // A pillarboxed picture narrower than the video even when zoomed is centred.
  const QRectF narrow = fittedRect(video, QSizeF(100, 1080));
  const QRectF zoomed = pictureRect(video, narrow, 1.6, {0, 0});
  EXPECT_NEAR(zoomed.center().x(), 960, 1e-9);
}

TEST(FrameGeometry, OverlayBoxesSitOnTheVideoRectangle) {
  const QRectF video(40, 40, 1920, 1080);
  expectRect(overlayRect(video, QRectF(0, 0, 0.5, 0.5)), 40, 580, 960, 540);
  expectRect(overlayRect(video, QRectF(0, 0, 1, 1)), 40, 40, 1920, 1080);
  expectRect(toTopLeft(QRectF(40, 580, 960, 540), 1160), 40, 40, 960, 540);
}

TEST(FrameGeometry, FocusSmoothingPerFrameRate) {
  EXPECT_NEAR(focusSmoothing(60), 1 - std::exp(-1.0 / 15), 1e-15);
  EXPECT_NEAR(focusSmoothing(60), 0.0645, 1e-4);
  EXPECT_NEAR(focusSmoothing(30), 0.1248, 1e-4);
  EXPECT_NEAR(0.5 * focusSmoothing(60), 0.0322, 1e-4);
}
