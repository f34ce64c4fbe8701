// The editor views' arithmetic as tables: where the video sits on the canvas,
// how new overlays are placed and dragged, the strip's scale, the split
// target, trims and the reorder step, and the texts of times and settings.
#include <gtest/gtest.h>

#include "EditorRules.h"

using namespace pelorin::editor;
using namespace pelorin::editor::rules;
using pelorin::media::MediaTime;

namespace {

VideoClip clip(double asset, double start, double end) {
  return {QUuid::createUuid(), QUrl::fromLocalFile("/m/clip.mp4"), MediaTime::fromSeconds(asset, 600),
          MediaTime::fromSeconds(start, 600), MediaTime::fromSeconds(end, 600), QSizeF(1920, 1080), true};
}

}  // namespace

TEST(EditorRules, FittedVideoSize) {
  struct Case {
    double w, h, padding, aspect, vw, vh;
  } cases[] = {
      {800, 500, 40, 16.0 / 9.0, 720, 405},      // touches the padding left and right
      {800, 500, 40, 0.5625, 236.25, 420},       // portrait: top and bottom
      {70, 500, 40, 16.0 / 9.0, 0, 0},           // narrower than twice the padding
      {1600, 900, 0, 16.0 / 9.0, 1600, 900},     // exactly the video's aspect fills it
      {800, 500, std::nan(""), 1.0, 0, 0},       // not a number counts as nothing left
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " pad " << c.padding << " aspect " << c.aspect);
    const QSizeF size = fittedVideoSize(c.w, c.h, c.padding, c.aspect);
    EXPECT_DOUBLE_EQ(size.width(), c.vw);
    EXPECT_DOUBLE_EQ(size.height(), c.vh);
  }
}

TEST(EditorRules, NewOverlaysAreAThirdWideCentredAndKeepTheirProportions) {
  struct Case {
    double pw, ph, y, h;
  } cases[] = {
      {400, 200, 0.5 - 0.15 * 16 / 9.0, 0.3 / 2 * 16 / 9.0},  // a = 2
      {100, 400, 0.2, 0.6},                                    // capped at 0.6 of the height
      {300, 0, 0.5 - 0.15 * 16 / 9.0, 0.3 * 16 / 9.0 > 0.6 ? 0.6 : 0.3 * 16 / 9.0},  // height 0: a = 1
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.pw << "x" << c.ph);
    const QRectF rect = placeOverlay(c.pw, c.ph, 16.0 / 9.0);
    EXPECT_DOUBLE_EQ(rect.x(), 0.35);
    EXPECT_DOUBLE_EQ(rect.width(), 0.3);
    EXPECT_NEAR(rect.height(), c.h, 1e-12);
    EXPECT_NEAR(rect.y(), 0.5 - c.h / 2, 1e-12);
  }
  EXPECT_NEAR(placeOverlay(400, 200, 16.0 / 9.0).y(), 0.36666666, 1e-6);
}

TEST(EditorRules, OverlayDragFollowsThePointerAndStaysInsideTheVideo) {
  const QSizeF box(0.3, 0.2);
  const QPointF origin(0.35, 0.4);
  struct Case {
    double tx, ty, x, y;
    QSizeF size;
  } cases[] = {
      {72, -81, 0.45, 0.2, box},        // (+72, −81) on 720 × 405
      {5000, 0, 0.7, 0.4, box},         // far right stops at 1 − width
      {0, -5000, 0.35, 0, box},         // far up stops at 0
      {-5000, 0, -0.2, 0.4, {1.2, 0.2}},  // wider than the video: the upper bound wins
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.tx << "," << c.ty);
    const QPointF moved = draggedOverlayOrigin(origin, c.tx, c.ty, 720, 405, c.size);
    EXPECT_NEAR(moved.x(), c.x, 1e-12);
    EXPECT_NEAR(moved.y(), c.y, 1e-12);
  }
}

TEST(EditorRules, Texts) {
  struct Case {
    QString got, want;
  } cases[] = {
      {playbackTime(0), "00:00"},       {playbackTime(59.9), "00:59"},   {playbackTime(61.2), "01:01"},
      {playbackTime(6000), "100:00"},   {playbackTime(1.0), "00:01"},    {playbackTime(std::nan("")), "00:00"},
      {durationLabel(65.97), "1:05.9"}, {durationLabel(0), "0:00.0"},    {durationLabel(600), "10:00.0"},
      {durationLabel(3.45), "0:03.4"},  {sliderValueText(40, "px"), "40px"},
      {sliderValueText(37.8, "px"), "37px"},  {zoomLevelText(1.6), "1.6x"}, {zoomLevelText(2.5), "2.5x"},
      {percentText(0.425), "42 %"},     {percentText(0.999), "99 %"},    {percentText(0), "0 %"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.got, c.want);
}

TEST(EditorRules, StripScaleAndBlockWidths) {
  // 444 pt of content, clips of 10 s and 30 s.
  const double pps = pixelsPerSecond(444, 56, 4, 40);
  EXPECT_DOUBLE_EQ(pps, 9.6);
  EXPECT_DOUBLE_EQ(blockWidth(10, pps), 96);
  EXPECT_DOUBLE_EQ(blockWidth(30, pps), 288);
  EXPECT_DOUBLE_EQ(blockWidth(0, pps), 40);  // a zero-length clip keeps 40 pt
  EXPECT_DOUBLE_EQ(pixelsPerSecond(50, 56, 4, 40), 0);  // narrower than the tools
  EXPECT_DOUBLE_EQ(pixelsPerSecond(444, 56, 4, 0), 384 / 0.01);  // no clips
}

TEST(EditorRules, SplitTarget) {
  const std::vector<VideoClip> clips{clip(4, 0, 4), clip(6, 0, 6)};
  struct Case {
    double t;
    bool found;
    std::size_t index;
    double local;
  } cases[] = {{4.3, false, 0, 0}, {5.0, true, 1, 1.0}, {4.5, false, 0, 0}, {0.5, false, 0, 0},
               {0.51, true, 0, 0.51}, {9.6, false, 0, 0}, {2, true, 0, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.t);
    const auto target = splitTarget(clips, c.t, 0.5);
    ASSERT_EQ(target.has_value(), c.found);
    if (!target) continue;
    EXPECT_EQ(target->index, c.index);
    EXPECT_NEAR(target->localSeconds, c.local, 1e-12);
  }
  for (double t : {0.3, 0.45, 0.6}) EXPECT_FALSE(splitTarget({clip(0.9, 0, 0.9)}, t, 0.5)) << t;
}

TEST(EditorRules, SplitKeepsTheIdForTheFirstPartAndGivesTheSecondANewOne) {
  const VideoClip original = clip(10, 2, 8);
  const auto parts = splitClips({original}, {0, 1.0});
  ASSERT_EQ(parts.size(), 2u);
  EXPECT_EQ(parts[0].id, original.id);
  EXPECT_NE(parts[1].id, original.id);
  EXPECT_FALSE(parts[1].id.isNull());
  EXPECT_DOUBLE_EQ(parts[0].trimStart.seconds(), 2);
  EXPECT_DOUBLE_EQ(parts[0].trimEnd.seconds(), 3);
  EXPECT_DOUBLE_EQ(parts[1].trimStart.seconds(), 3);
  EXPECT_DOUBLE_EQ(parts[1].trimEnd.seconds(), 8);
  EXPECT_EQ(parts[1].url, original.url);
  EXPECT_EQ(parts[1].assetDuration, original.assetDuration);
  EXPECT_EQ(parts[1].hasAudio, original.hasAudio);
}

TEST(EditorRules, TrimsStayInsideTheSourceAndKeepTheMinimumLength) {
  const VideoClip c = clip(10, 2, 8);
  struct Case {
    TrimEdge edge;
    double delta, start, end;
  } cases[] = {
      {TrimEdge::trailing, 50, 2, 10},    // past the source's end
      {TrimEdge::trailing, -50, 2, 2.5},  // the start + 0.5
      {TrimEdge::trailing, 3.5, 2, 10},   // +35 pt at 10 pt/s, until the end
      {TrimEdge::trailing, 1, 2, 9},
      {TrimEdge::leading, -50, 0, 8},     // stops at 0
      {TrimEdge::leading, 50, 7.5, 8},    // the end − 0.5
      {TrimEdge::leading, 0, 2, 8},       // back where it began
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << int(k.edge) << " " << k.delta);
    const VideoClip t = trimmedClip(c, k.edge, 2, 8, k.delta, 0.5);
    EXPECT_NEAR(t.trimStart.seconds(), k.start, 1e-9);
    EXPECT_NEAR(t.trimEnd.seconds(), k.end, 1e-9);
  }
  // A source shorter than the minimum: the trim never leaves the source.
  const VideoClip tiny = clip(0.3, 0, 0.3);
  for (double delta : {-1.0, 0.0, 1.0}) {
    SCOPED_TRACE(delta);
    const VideoClip end = trimmedClip(tiny, TrimEdge::trailing, 0, 0.3, delta, 0.5);
    EXPECT_LE(end.trimEnd.seconds(), 0.3);
    const VideoClip start = trimmedClip(tiny, TrimEdge::leading, 0, 0.3, delta, 0.5);
    EXPECT_GE(start.trimStart.seconds(), 0);
  }
}

TEST(EditorRules, ReorderStepIsTheNeighboursWidthPlusOneGap) {
  EXPECT_DOUBLE_EQ(reorderStep(2, 10, 4), 44);
  EXPECT_DOUBLE_EQ(reorderStep(10, 10, 4), 104);
  EXPECT_DOUBLE_EQ(reorderStep(0, 10, 4), 44);
}
