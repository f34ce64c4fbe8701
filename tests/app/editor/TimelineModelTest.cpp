// The timeline's derived values and what notifies.
#include <gtest/gtest.h>

#include <QSignalSpy>
#include <cmath>

#include "TimelineModel.h"

using namespace pelorin::editor;
using pelorin::media::MediaTime;

namespace {
// Checks the values a timeline model derives from its clips, namely total lengths and source size,
// and which setters emit a signal. The clips are built in memory with times in 600ths of a second,
// and the tests read nothing from the file they name. Each model is given a pointer to settings
// declared before it, so the settings outlive the model.
VideoClip clip(double start, double end, double duration, QSizeF size = {1280, 720}) {
  return VideoClip{QUuid::createUuid(),
                   QUrl::fromLocalFile("/tmp/a.mp4"),
                   MediaTime::fromSeconds(duration, 600),
                   MediaTime::fromSeconds(start, 600),
                   MediaTime::fromSeconds(end, 600),
                   size,
                   true};
}
}  // namespace

TEST(TimelineModel, DurationsSkipNegativeAndUndefinedLengths) {
  ExportSettings settings;
  TimelineModel empty({}, {}, &settings);
  EXPECT_EQ(empty.totalDuration(), 0);
  EXPECT_EQ(empty.totalSourceDuration(), 0);

  VideoClip broken = clip(0, 1, 4);
  broken.trimEnd = MediaTime::invalid();
  broken.assetDuration = MediaTime::invalid();
  TimelineModel model({clip(1, 3, 10), clip(0, 0.5, 2), clip(2, 5, 6), clip(4, 3, 5), broken}, {}, &settings);
  // The trimmed lengths are 2 + 0.5 + 3. The clip trimmed from 4 to 3 adds nothing rather than
  // taking 1 away, and the one with an invalid end is skipped.
  EXPECT_DOUBLE_EQ(model.totalDuration(), 5.5);
  // The reversed clip still counts here with its 5 seconds, since its source length is valid
  // whatever its trim.
  EXPECT_DOUBLE_EQ(model.totalSourceDuration(), 10 + 2 + 6 + 5);
}

TEST(TimelineModel, SourceSizeIsTheFirstClipsWhenItHasAnArea) {
  ExportSettings settings;
  TimelineModel model({}, {}, &settings);
  EXPECT_EQ(model.sourceSize(), QSizeF(1920, 1080));
  model.setClips({clip(0, 1, 1, {0, 720}), clip(0, 1, 1, {640, 480})});
  // A first clip without width gives the default size; the second clip's 640 × 480 is not used
  // instead.
  EXPECT_EQ(model.sourceSize(), QSizeF(1920, 1080));
  model.setClips({clip(0, 1, 1, {1080, 1920}), clip(0, 1, 1, {640, 480})});
  EXPECT_EQ(model.sourceSize(), QSizeF(1080, 1920));
}

TEST(TimelineModel, EveryListWriteNotifiesAndTheSameSettingsDoNot) {
  ExportSettings settings;
  ExportSettings other;
  TimelineModel model({}, {}, &settings);
  QSignalSpy clips(&model, &TimelineModel::clipsChanged);
  QSignalSpy overlays(&model, &TimelineModel::overlaysChanged);
  QSignalSpy settingsSpy(&model, &TimelineModel::settingsChanged);
  model.setClips({});
  model.setClips({});
  model.setOverlays({});
  EXPECT_EQ(clips.count(), 2);
  EXPECT_EQ(overlays.count(), 1);
  model.setSettings(&settings);
  EXPECT_EQ(settingsSpy.count(), 0);
  // Both settings objects are default-constructed, so it is the change of object that notifies,
  // not a difference in values.
  model.setSettings(&other);
  EXPECT_EQ(settingsSpy.count(), 1);
}
