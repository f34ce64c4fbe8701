// Rendered frames probed by pixel: background kinds, the shadow under the
// video, rounded corners, pillarbox bars and overlays.
#include <gtest/gtest.h>

#include <QPainter>
#include <QTemporaryDir>

#include "FrameComposer.h"

using namespace pelorin::editor;

namespace {
// Composes small solid-colour frames and background images in memory and checks single pixels
// whose colour tells which layer ended up on top. Most tests go through one fixture that owns the
// layout, canvas, white background and composer, and compose again on the same canvas with one
// setting changed, so the second probe shows that setting's effect. Coordinates here are QImage's,
// with row 0 at the top.
QColor at(const QImage& image, int x, int y) { return image.pixelColor(x, y); }

// Compares red, green and blue separately, each within the tolerance, to allow for rounding in
// blending and scaling. Alpha is ignored, so a match says nothing about opacity.
bool near(const QColor& a, const QColor& b, int tolerance = 3) {
  return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
         std::abs(a.blue() - b.blue()) <= tolerance;
}

QImage solid(int w, int h, QColor color) {
  QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
  image.fill(color);
  return image;
}

struct Frame {
  // The canvas below takes its size from this member, so the layout has to stay declared before
  // it. The 160 × 120 video covers columns 20..179 and rows 20..139.
  FrameLayout layout{QSize(200, 160), QSize(160, 120)};  // padding 20
  QImage canvas{layout.canvas, QImage::Format_ARGB32_Premultiplied};
  QImage background = solid(200, 160, Qt::white);
  FrameComposer composer;

  bool compose(const QImage& source, FrameLook look, const std::vector<PreparedOverlay>& overlays = {}) {
    // Magenta is a colour no test expects, so a pixel the composer leaves unpainted fails its
    // check instead of passing on what the previous call drew.
    canvas.fill(Qt::magenta);
    return composer.composeFrame(canvas, source, layout, background, overlays, look);
  }
};
}  // namespace

TEST(FrameComposer, GradientRunsAlongTheDiagonalForEveryPreset) {
  for (const char* id : {"sunset", "ocean", "neon"}) {
    SCOPED_TRACE(id);
    ExportSettings settings;
    for (const auto& preset : GradientPreset::all()) {
      if (preset.id == id) settings.setSelectedGradient(preset);
    }
    const QImage image = FrameComposer::renderBackground(400, 300, settings);
    EXPECT_TRUE(near(at(image, 0, 0), settings.selectedGradient().colors[0]));
    EXPECT_TRUE(near(at(image, 399, 299), settings.selectedGradient().colors[1]));
  }
}

TEST(FrameComposer, BackgroundKinds) {
  ExportSettings settings;
  settings.setBackgroundType(BackgroundType::solidColor);
  settings.setSolidColor(QColor(10, 200, 30));
  EXPECT_TRUE(near(at(FrameComposer::renderBackground(10, 10, settings), 5, 5), QColor(10, 200, 30)));

  const QColor dark = QColor::fromRgbF(0.05f, 0.05f, 0.08f);
  settings.setBackgroundType(BackgroundType::hidden);
  EXPECT_TRUE(near(at(FrameComposer::renderBackground(10, 10, settings), 5, 5), dark));

  settings.setBackgroundType(BackgroundType::image);
  // A picture that can't be loaded gives the same dark fill as the hidden background.
  settings.setBackgroundImageURL(QUrl::fromLocalFile("/nonexistent/picture.png"));
  EXPECT_TRUE(near(at(FrameComposer::renderBackground(10, 10, settings), 5, 5), dark));

  // A picture of another aspect is stretched over the whole canvas.
  QTemporaryDir dir;
  QImage picture(4, 2, QImage::Format_RGB32);
  picture.fill(Qt::blue);
  // Column 0 of 4 becomes columns 0..99 of 400. Both probes depend on the aspect being dropped: a
  // centred crop would scale to 800 × 400 and cut the red away, while fitting would leave rows 10
  // and 390 outside the picture.
  for (int y = 0; y < 2; ++y) picture.setPixelColor(0, y, Qt::red);
  const QString path = dir.filePath("bg.png");
  ASSERT_TRUE(picture.save(path));
  settings.setBackgroundImageURL(QUrl::fromLocalFile(path));
  const QImage stretched = FrameComposer::renderBackground(400, 400, settings);
  EXPECT_TRUE(near(at(stretched, 20, 390), Qt::red));
  EXPECT_TRUE(near(at(stretched, 380, 10), Qt::blue));
}

TEST(FrameComposer, PillarboxBarsAreBlackWithTheShadowAndBackgroundWithout) {
  Frame frame;
  // Scaled by 2 to fill the height, the picture is 80 × 120 and covers columns 60..139, so column
  // 30 falls in the left bar (20..59).
  const QImage source = solid(40, 60, Qt::green);  // 2:3 in a 4:3 video rectangle: bars left and right
  ASSERT_TRUE(frame.compose(source, {.cornerRadius = 0, .shadowEnabled = true}));
  EXPECT_TRUE(near(at(frame.canvas, 100, 80), Qt::green));
  EXPECT_TRUE(near(at(frame.canvas, 30, 80), Qt::black));  // bar inside the video rectangle
  EXPECT_TRUE(near(at(frame.canvas, 5, 5), Qt::white));    // background far from the shadow

  ASSERT_TRUE(frame.compose(source, {.cornerRadius = 0, .shadowEnabled = false}));
  EXPECT_TRUE(near(at(frame.canvas, 30, 80), Qt::white));
}

TEST(FrameComposer, ShadowFallsBelowTheVideoRectangle) {
  Frame frame;
  ASSERT_TRUE(frame.compose(solid(160, 120, Qt::green), {.cornerRadius = 0, .shadowEnabled = true}));
  // The video rectangle spans rows 20..139 on screen; the shadow is offset 8
  // pixels down, so just below the bottom edge it is darker than just above the
  // top edge.
  const int below = at(frame.canvas, 100, 143).red();
  // Rows 143 and 16 both lie 4 pixels beyond the video's outermost rows, 139 and 20, so a shadow
  // without an offset would darken them equally.
  const int above = at(frame.canvas, 100, 16).red();
  EXPECT_LT(below, 200);
  EXPECT_LT(below, above);
  ASSERT_TRUE(frame.compose(solid(160, 120, Qt::green), {.cornerRadius = 0, .shadowEnabled = false}));
  EXPECT_TRUE(near(at(frame.canvas, 100, 143), Qt::white));
}

TEST(FrameComposer, RoundedCornersCutThePictureAndSquareOnesDoNot) {
  Frame frame;
  const QImage source = solid(160, 120, Qt::green);
  ASSERT_TRUE(frame.compose(source, {.cornerRadius = 30, .shadowEnabled = false}));
  // The corner's arc is centred on (50, 50) with radius 30. This pixel is about 40 away from that
  // centre, outside the arc, so the background shows.
  EXPECT_TRUE(near(at(frame.canvas, 21, 21), Qt::white));
  EXPECT_TRUE(near(at(frame.canvas, 100, 80), Qt::green));
  ASSERT_TRUE(frame.compose(source, {.cornerRadius = 0, .shadowEnabled = false}));
  EXPECT_TRUE(near(at(frame.canvas, 21, 21), Qt::green));
}

TEST(FrameComposer, ZoomShowsTheFocusedCorner) {
  Frame frame;
  QImage source = solid(160, 120, Qt::green);
  // The temporary painter is destroyed at the end of this statement, which finishes the painting
  // before the image is read.
  QPainter(&source).fillRect(0, 0, 40, 30, Qt::red);  // the source's top-left corner
  ASSERT_TRUE(frame.compose(source, {.cornerRadius = 0, .zoom = 2, .focus = {0, 0}}));
  // At zoom 2 the 40 × 30 red patch becomes 80 × 60 and reaches column 99 and row 79. Unzoomed it
  // would end at column 59 and row 49, and this pixel would be green.
  EXPECT_TRUE(near(at(frame.canvas, 90, 70), Qt::red));   // the red corner now fills the top-left half
  ASSERT_TRUE(frame.compose(source, {.cornerRadius = 0, .zoom = 2, .focus = {1, 1}}));
  // Focused on the opposite corner, the frame shows source columns 80..159 and rows 60..119, which
  // hold no red. Unzoomed, this pixel would be red.
  EXPECT_TRUE(near(at(frame.canvas, 30, 30), Qt::green));
}

TEST(FrameComposer, OverlaysAreDrawnOnTheVideoRectangleWithTheirOpacity) {
  Frame frame;
  const auto overlays = FrameComposer::prepareOverlays(
      {ImageOverlay{QUuid::createUuid(), {}, solid(10, 10, Qt::blue), QRectF(0, 0, 0.5, 0.5), 1.0},
       ImageOverlay{QUuid::createUuid(), {}, QImage(), QRectF(0, 0, 1, 1), 1.0},
       ImageOverlay{QUuid::createUuid(), {}, solid(10, 10, Qt::blue), QRectF(0.5, 0.5, 0.5, 0.5), 0.5}});
  ASSERT_EQ(overlays.size(), 2u);  // the one without a picture is left out
  ASSERT_TRUE(frame.compose(solid(160, 120, Qt::black), {.cornerRadius = 0, .zoom = 1.6}, overlays));
  EXPECT_TRUE(near(at(frame.canvas, 25, 25), Qt::blue));        // top-left quarter of the video
  EXPECT_TRUE(near(at(frame.canvas, 135, 125), QColor(0, 0, 128), 2));  // half-opaque over black
  // The two boxes cover columns 20..99 by rows 20..79 and columns 100..179 by rows 80..139, so
  // this pixel lies in neither and keeps the video's black.
  EXPECT_TRUE(near(at(frame.canvas, 135, 25), Qt::black));
}

TEST(FrameComposer, RefusesACanvasOfAnotherSizeOrNoSource) {
  Frame frame;
  QImage wrong(10, 10, QImage::Format_ARGB32_Premultiplied);
  // Calls the composer directly because the fixture's helper would pass its own canvas, which
  // matches the layout.
  EXPECT_FALSE(frame.composer.composeFrame(wrong, solid(4, 4, Qt::red), frame.layout, frame.background, {}, {}));
  EXPECT_FALSE(frame.compose(QImage(), {}));
}
