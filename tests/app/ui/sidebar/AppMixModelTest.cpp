// The mix strip's rows over a real monitor and its files: rows keyed by
// application id, remembered volumes per bundle identifier, and volume
// records written only for clients from the client file.
#include "AppMixModel.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

#include "MixMonitorFixture.h"

namespace pelorin::ui::sidebar {
namespace {

using testing::MixMonitorFixture;

class AppMixModelTest : public ::testing::Test {
 protected:
  MixMonitorFixture fixture;
  AppMixModel model{&fixture.monitor()};

  QString at(int row, int role) const { return model.data(model.index(row), role).toString(); }
};

TEST_F(AppMixModelTest, RowsFollowTheMonitorKeyedById) {
  fixture.playing({{11, "com.spotify.client", 0.4f}, {12, "org.videolan.vlc", 0.2f, true}});
  ASSERT_EQ(model.count(), 2);
  EXPECT_EQ(at(0, AppMixModel::AppIdRole), "com.spotify.client-11");
  EXPECT_EQ(at(0, AppMixModel::BundleIDRole), "com.spotify.client");
  EXPECT_EQ(model.data(model.index(0), AppMixModel::ClientIDRole).toUInt(), 11u);
  EXPECT_FLOAT_EQ(model.data(model.index(0), AppMixModel::PeakRole).toFloat(), 0.4f);
  EXPECT_TRUE(model.data(model.index(1), AppMixModel::MutedRole).toBool());

  // A poll with the same list keeps every row; a changed level updates in place.
  QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
  QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
  QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
  QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
  fixture.playing({{11, "com.spotify.client", 0.9f}, {12, "org.videolan.vlc", 0.2f, true}});
  EXPECT_EQ(inserted.count() + removed.count() + reset.count(), 0);
  EXPECT_EQ(changed.count(), 1);
  EXPECT_FLOAT_EQ(model.data(model.index(0), AppMixModel::PeakRole).toFloat(), 0.9f);

  // One leaves, one arrives in front: only those rows come and go.
  fixture.playing({{13, "io.mpv"}, {12, "org.videolan.vlc", 0.2f, true}});
  EXPECT_EQ(removed.count(), 1);
  EXPECT_EQ(inserted.count(), 1);
  ASSERT_EQ(model.count(), 2);
  EXPECT_EQ(at(0, AppMixModel::AppIdRole), "io.mpv-13");
  EXPECT_EQ(at(1, AppMixModel::AppIdRole), "org.videolan.vlc-12");

  // A change of order moves the kept row.
  QSignalSpy moved(&model, &QAbstractItemModel::rowsMoved);
  fixture.playing({{12, "org.videolan.vlc", 0.2f, true}, {13, "io.mpv"}});
  EXPECT_EQ(moved.count(), 1);
  EXPECT_EQ(at(0, AppMixModel::AppIdRole), "org.videolan.vlc-12");
  EXPECT_EQ(at(1, AppMixModel::AppIdRole), "io.mpv-13");

  QSignalSpy counted(&model, &AppMixModel::countChanged);
  fixture.playing({});
  EXPECT_EQ(model.count(), 0);
  EXPECT_EQ(counted.count(), 1);
}

TEST_F(AppMixModelTest, RemembersPerBundleAndWritesRecordsOnlyForClients) {
  EXPECT_DOUBLE_EQ(model.rememberedVolume("com.spotify.client"), 1.0);
  model.storeVolume("com.spotify.client", 11, 1.5);
  EXPECT_DOUBLE_EQ(model.rememberedVolume("com.spotify.client"), 1.5);
  EXPECT_FLOAT_EQ(fixture.monitor().appVolumes().at("com.spotify.client"), 1.5f);
  model.storeVolume("com.apple.Music", 0, 0.5);  // no client id: the map only
  EXPECT_DOUBLE_EQ(model.rememberedVolume("com.apple.Music"), 0.5);
  const auto records = fixture.volumeRecords();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].first, 11u);
  EXPECT_FLOAT_EQ(records[0].second, 1.5f);
  // The value is kept as a 32-bit float.
  model.storeVolume("io.mpv", 0, 0.1);
  EXPECT_DOUBLE_EQ(model.rememberedVolume("io.mpv"), static_cast<double>(0.1f));
}

}  // namespace
}  // namespace pelorin::ui::sidebar
