/*
 * Checks how MprisNowPlaying picks a title and artist from the media players on a session bus.
 * FakePlayer puts a player on the bus, and ask() turns the source's callback into a return value
 * by pumping both Qt events and the main queue. main hands over to runOnPrivateSessionBus, which
 * runs the tests.
 */
#include "MprisNowPlaying.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QTest>
#include <QVariantMap>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <vector>

#include "../support/PrivateSessionBusMain.h"
#include "queue/ManualMainQueue.h"

namespace pelorin::nowplaying {

// A media player on its own bus connection, as a separate program would be.
class FakePlayer : public QObject {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.mpris.MediaPlayer2.Player")
  Q_PROPERTY(QString PlaybackStatus READ playbackStatus)
  Q_PROPERTY(QVariantMap Metadata READ metadata)

 public:
  // `name` is also the Qt connection name, and connectToBus returns the existing connection for a
  // name already in use, so players alive together need different names. The object is registered
  // before the service name, so whoever sees the name on the bus finds the object already there.
  FakePlayer(const QString& name, QString status, QVariantMap metadata)
      : status_(std::move(status)), metadata_(std::move(metadata)),
        connection_(QDBusConnection::connectToBus(QDBusConnection::SessionBus, name)), name_(name) {
    EXPECT_TRUE(connection_.registerObject("/org/mpris/MediaPlayer2", this, QDBusConnection::ExportAllProperties));
    EXPECT_TRUE(connection_.registerService("org.mpris.MediaPlayer2." + name));
  }
  ~FakePlayer() override {
    // The name is given up explicitly because connection_ still holds a reference here, and Qt
    // closes a connection only when the last reference is gone.
    connection_.unregisterService("org.mpris.MediaPlayer2." + name_);
    QDBusConnection::disconnectFromBus(name_);
  }
  QString playbackStatus() const { return status_; }
  QVariantMap metadata() const { return metadata_; }

 private:
  QString status_;
  QVariantMap metadata_;
  QDBusConnection connection_;
  QString name_;
};

namespace {

std::optional<NowPlayingInfo> ask(MprisNowPlaying& source, ManualMainQueue& queue) {
  std::optional<NowPlayingInfo> answer;
  source.getNowPlayingInfo([&](NowPlayingInfo info) { answer = std::move(info); });
  EXPECT_FALSE(answer.has_value());  // the answer comes later, on the main queue
  // qWaitFor processes Qt events between polls, and runPending runs what was posted to the main
  // queue. After ten seconds without an answer the result stays empty, which the callers assert
  // on.
  QTest::qWaitFor([&] {
    queue.runPending();
    return answer.has_value();
  }, 10000);
  return answer;
}

// The title is a QVariant so that a test can send one that is not a string.
QVariantMap song(const QVariant& title, const QStringList& artists) {
  return {{"xesam:title", title}, {"xesam:artist", artists}, {"mpris:length", qlonglong(1000)}};
}

TEST(MprisNowPlaying, NoBusMeansNoSource) {
  ManualMainQueue queue;
  auto bus = QDBusConnection::connectToBus("unix:path=/nonexistent/pelorin-no-bus", "nobus");
  EXPECT_EQ(MprisNowPlaying::load(queue, bus), nullptr);
}

TEST(MprisNowPlaying, NoPlayerMeansNoTitle) {
  ManualMainQueue queue;
  auto source = MprisNowPlaying::load(queue);
  ASSERT_NE(source, nullptr);
  const auto info = ask(*source, queue);
  ASSERT_TRUE(info.has_value());
  EXPECT_FALSE(info->title.has_value());
  EXPECT_FALSE(info->artist.has_value());
}

TEST(MprisNowPlaying, ThePlayingPlayerGivesTitleAndFirstArtist) {
  ManualMainQueue queue;
  // The paused player has the alphabetically first name, so taking the first player by name would
  // give "Paused Song".
  FakePlayer paused("aaa", "Paused", song("Paused Song", {"Nobody"}));
  FakePlayer playing("zzz", "Playing", song("Canción", {"Primera", "Segunda"}));
  auto source = MprisNowPlaying::load(queue);
  ASSERT_NE(source, nullptr);
  const auto info = ask(*source, queue);
  ASSERT_TRUE(info.has_value());
  EXPECT_EQ(info->title, "Canción");
  EXPECT_EQ(info->artist, "Primera");
}

TEST(MprisNowPlaying, ATitleThatIsNoTextIsNoTitle) {
  ManualMainQueue queue;
  // The number 42 as title and an empty artist list must both come back as absent values.
  FakePlayer odd("odd", "Playing", song(42, {}));
  auto source = MprisNowPlaying::load(queue);
  const auto info = ask(*source, queue);
  ASSERT_TRUE(info.has_value());
  EXPECT_FALSE(info->title.has_value());
  EXPECT_FALSE(info->artist.has_value());
}

}  // namespace
}  // namespace pelorin::nowplaying

int main(int argc, char** argv) { return pelorin::testing::runOnPrivateSessionBus(argc, argv); }

#include "MprisNowPlayingTest.moc"
