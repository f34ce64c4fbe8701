// The timeline strip's model: its scale and blocks, seeking, the split at the
// playhead, trims frozen at the drag's start, and reorder by half steps.
#include <gtest/gtest.h>

#include <QSignalSpy>

#include "TimelineStripModel.h"

using namespace pelorin::editor;
using pelorin::media::MediaTime;

namespace {

VideoClip clip(const char* name, double asset, double start = 0, double end = -1) {
  return {QUuid::createUuid(), QUrl::fromLocalFile(QString("/m/%1.mp4").arg(name)), MediaTime::fromSeconds(asset, 600),
          MediaTime::fromSeconds(start, 600), MediaTime::fromSeconds(end < 0 ? asset : end, 600),
          QSizeF(1920, 1080), false};
}

QString idOf(const VideoClip& c) { return c.id.toString(QUuid::WithoutBraces); }

struct StripTest : ::testing::Test {
  ExportSettings settings;
  TimelineModel timeline{{}, {}, &settings};
  TimelineStripModel strip;
  QSignalSpy trimmed{&strip, &TimelineStripModel::trimChanged};

  void SetUp() override { strip.setTimeline(&timeline); }
  std::vector<QString> names() const {
    std::vector<QString> list;
    for (const auto& c : timeline.clips()) list.push_back(c.url.fileName());
    return list;
  }
};

}  // namespace

TEST_F(StripTest, ScaleBlocksAndSeeking) {
  timeline.setClips({clip("a", 10), clip("b", 30)});
  strip.setContentWidth(444);
  EXPECT_DOUBLE_EQ(strip.pixelsPerSecond(), 9.6);
  const QVariantList blocks = strip.blocks();
  ASSERT_EQ(blocks.size(), 2);
  EXPECT_DOUBLE_EQ(blocks[0].toMap()["width"].toDouble(), 96);
  EXPECT_DOUBLE_EQ(blocks[1].toMap()["width"].toDouble(), 288);
  EXPECT_EQ(blocks[0].toMap()["name"].toString(), "a");
  EXPECT_EQ(blocks[1].toMap()["label"].toString(), "0:30.0");
  strip.seekToLocation(192);
  EXPECT_DOUBLE_EQ(strip.currentTime(), 20);
  EXPECT_DOUBLE_EQ(strip.playheadX(), 192);
  // Trimming the second clip to 20 s keeps the scale; seeks stop at the total.
  auto clips = timeline.clips();
  clips[1].trimEnd = MediaTime::fromSeconds(20, 600);
  timeline.setClips(clips);
  EXPECT_DOUBLE_EQ(strip.pixelsPerSecond(), 9.6);
  EXPECT_DOUBLE_EQ(strip.blocks()[1].toMap()["width"].toDouble(), 192);
  strip.seekToLocation(380);
  EXPECT_DOUBLE_EQ(strip.currentTime(), 30);
  strip.seekToLocation(-20);
  EXPECT_DOUBLE_EQ(strip.currentTime(), 0);
  // Narrower than the tools: seeking is ignored.
  strip.seekToLocation(50);
  strip.setContentWidth(40);
  strip.seekToLocation(10);
  EXPECT_NEAR(strip.currentTime(), 50 / 9.6, 1e-12);
}

TEST_F(StripTest, NoClipsSeeksLandOnZeroAndNothingSplits) {
  strip.setContentWidth(444);
  strip.seekToLocation(200);
  EXPECT_DOUBLE_EQ(strip.currentTime(), 0);
  EXPECT_FALSE(strip.canSplit());
  strip.splitAtPlayhead();
  EXPECT_EQ(trimmed.count(), 0);
}

TEST_F(StripTest, SplitAtThePlayheadNarrowsEveryBlock) {
  timeline.setClips({clip("a", 10), clip("b", 10)});
  strip.setContentWidth(660);
  EXPECT_DOUBLE_EQ(strip.pixelsPerSecond(), 600 / 20.0);
  strip.seekToLocation(13 * 30);  // 13 s: 3 s into b
  ASSERT_TRUE(strip.canSplit());
  const QUuid b = timeline.clips()[1].id;
  strip.splitAtPlayhead();
  ASSERT_EQ(timeline.clips().size(), 3u);
  EXPECT_EQ(timeline.clips()[1].id, b);
  EXPECT_DOUBLE_EQ(timeline.clips()[1].trimEnd.seconds(), 3);
  EXPECT_DOUBLE_EQ(timeline.clips()[2].trimStart.seconds(), 3);
  EXPECT_NE(timeline.clips()[2].id, b);
  EXPECT_EQ(trimmed.count(), 1);
  EXPECT_DOUBLE_EQ(strip.pixelsPerSecond(), 600 / 30.0);
}

TEST_F(StripTest, TrimIsFrozenAtTheDragsStartAndEndsWithOneChange) {
  timeline.setClips({clip("a", 20, 2, 8)});
  strip.setContentWidth(1000);
  const QString a = idOf(timeline.clips()[0]);
  strip.trimDragChanged(a, TimelineStripModel::Trailing, 10, 10);
  EXPECT_DOUBLE_EQ(strip.pixelsPerSecond(), 10);  // the scale is frozen while the drag runs
  strip.setContentWidth(2000);
  strip.trimDragChanged(a, TimelineStripModel::Trailing, 35, 55);
  EXPECT_NEAR(timeline.clips()[0].trimEnd.seconds(), 11.5, 1e-9);  // +3.5 s at the frozen 10 pt/s
  strip.trimDragChanged(a, TimelineStripModel::Trailing, 0, 55);
  EXPECT_NEAR(timeline.clips()[0].trimEnd.seconds(), 8, 1e-9);  // back where it began
  EXPECT_EQ(trimmed.count(), 0);
  strip.trimDragEnded();
  EXPECT_EQ(trimmed.count(), 1);
  EXPECT_NE(strip.pixelsPerSecond(), 10);
  // The other edge, the other limits.
  strip.trimDragChanged(a, TimelineStripModel::Leading, -500, 10);
  EXPECT_DOUBLE_EQ(timeline.clips()[0].trimStart.seconds(), 0);
  strip.trimDragChanged(a, TimelineStripModel::Leading, 500, 10);
  EXPECT_DOUBLE_EQ(timeline.clips()[0].trimStart.seconds(), 7.5);
  EXPECT_DOUBLE_EQ(timeline.clips()[0].trimEnd.seconds(), 8);
  strip.trimDragEnded();
  EXPECT_EQ(trimmed.count(), 2);
  // A clip gone from the list: the change does nothing, the end still reports.
  strip.trimDragChanged(idOf(clip("gone", 5)), TimelineStripModel::Trailing, 30, 10);
  EXPECT_DOUBLE_EQ(timeline.clips()[0].trimEnd.seconds(), 8);
  strip.trimDragEnded();
  EXPECT_EQ(trimmed.count(), 3);
}

TEST_F(StripTest, ReorderSwapsPastHalfTheNeighboursStep) {
  timeline.setClips({clip("a", 4), clip("b", 2), clip("c", 10)});
  const QString a = idOf(timeline.clips()[0]);
  // b is 2 s at 10 pt/s: step 44, swap past 22.
  strip.reorderDragChanged(a, 22, 10);
  EXPECT_EQ(names(), (std::vector<QString>{"a.mp4", "b.mp4", "c.mp4"}));
  EXPECT_DOUBLE_EQ(strip.reorderOffset(), 22);
  EXPECT_EQ(strip.reorderClipId(), a);
  strip.reorderDragChanged(a, 23, 10);
  EXPECT_EQ(names(), (std::vector<QString>{"b.mp4", "a.mp4", "c.mp4"}));
  EXPECT_DOUBLE_EQ(strip.reorderOffset(), 23 - 44);
  // c is 10 s: step 104, the next swap past 44 + 52.
  strip.reorderDragChanged(a, 96, 10);
  EXPECT_EQ(names()[1], "a.mp4");
  strip.reorderDragChanged(a, 97, 10);
  EXPECT_EQ(names(), (std::vector<QString>{"b.mp4", "c.mp4", "a.mp4"}));
  // The last clip cannot move right.
  strip.reorderDragChanged(a, 1000, 10);
  EXPECT_EQ(names()[2], "a.mp4");
  EXPECT_EQ(trimmed.count(), 0);
  strip.reorderDragEnded();
  EXPECT_EQ(trimmed.count(), 1);
  EXPECT_EQ(strip.reorderClipId(), "");
  EXPECT_DOUBLE_EQ(strip.reorderOffset(), 0);
  // The first clip cannot move left; a drag that swaps nothing still reports.
  const QString b = idOf(timeline.clips()[0]);
  strip.reorderDragChanged(b, -300, 10);
  EXPECT_EQ(names()[0], "b.mp4");
  strip.reorderDragEnded();
  EXPECT_EQ(trimmed.count(), 2);
  // An end without a drag under way reports nothing.
  strip.reorderDragEnded();
  EXPECT_EQ(trimmed.count(), 2);
}

TEST_F(StripTest, ANewCompositionReturnsThePlayheadToZero) {
  timeline.setClips({clip("a", 10)});
  strip.setContentWidth(444);
  strip.seekToLocation(100);
  ASSERT_GT(strip.currentTime(), 0);
  strip.setCompositionVersion(1);
  EXPECT_DOUBLE_EQ(strip.currentTime(), 0);
}
