/*
 * Drives a NowPlayingMonitor on a hand-run queue, so that poll timing, application listing, track
 * data and volume writes can be checked without real waiting. Time moves only through the queue:
 * runPending runs what is already posted, and advance also moves the clock that the poll timer
 * follows. The fixture feeds the monitor from a fake workspace, a fake track source whose answers
 * travel through the same queue, and two files in a temporary directory. Tests change those inputs
 * between polls, then read the monitor's state and count its signals.
 */
#include "NowPlayingMonitor.h"

#include <QSignalSpy>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>

#include "queue/ManualMainQueue.h"
#include "ClientRecordBytes.h"
#include "FakeWorkspace.h"

namespace pelorin::audio {
namespace {

namespace fs = std::filesystem;
using workspace::RunningApplication;

using testing::FakeWorkspace;

// Answers each query only when the test releases it, like a bus reply.
class FakeSource : public nowplaying::NowPlayingSource {
 public:
  explicit FakeSource(MainQueue& queue) : queue_(queue) {}
  nowplaying::NowPlayingInfo next;
  int queries = 0;
  // The answer is posted, not given inside the call, so the monitor finishes its poll before the
  // completion runs. A copy of next is taken at the time of the query; changing next afterwards
  // affects only later queries.
  void getNowPlayingInfo(Completion completion) override {
    ++queries;
    queue_.post([completion, info = next] { completion(info); });
  }

 private:
  MainQueue& queue_;
};

std::string clientRecord(std::uint32_t id, std::int32_t pid, const std::string& name) {
  return testing::clientRecordBytes(id, pid, name, 0.5f);
}

class NowPlayingMonitorTest : public ::testing::Test {
 protected:
  // The process ID and the test name keep tests that run in parallel out of each other's files. It
  // must stay declared above files, whose paths are built from it.
  fs::path dir = fs::temp_directory_path() / ("pelorin-nowplaying-" + std::to_string(::getpid()) + "-" +
                                              ::testing::UnitTest::GetInstance()->current_test_info()->name());
  NowPlayingFiles files{(dir / "clients.bin").string(), (dir / "volumes.bin").string()};
  ManualMainQueue queue;
  FakeWorkspace workspace;
  // Not owned: make hands the object to the monitor. Stays null after make(false), and must not be
  // used once the monitor is gone.
  FakeSource* source = nullptr;

  void SetUp() override { fs::create_directories(dir); }
  void TearDown() override { fs::remove_all(dir); }

  std::unique_ptr<NowPlayingMonitor> make(bool withSource = true) {
    std::unique_ptr<nowplaying::NowPlayingSource> s;
    if (withSource) {
      auto fake = std::make_unique<FakeSource>(queue);
      source = fake.get();
      s = std::move(fake);
    }
    return std::make_unique<NowPlayingMonitor>(queue, workspace, std::move(s), files);
  }
};

TEST_F(NowPlayingMonitorTest, PollsAtOnceThenEveryTwoSeconds) {
  auto monitor = make();
  // Construction only queues the first poll; it does not run inside the constructor.
  EXPECT_EQ(source->queries, 0);
  queue.runPending();
  EXPECT_EQ(source->queries, 1);
  queue.advance(std::chrono::milliseconds(1999));
  EXPECT_EQ(source->queries, 1);
  queue.advance(std::chrono::milliseconds(1));
  EXPECT_EQ(source->queries, 2);
  // Polls fall due at 4 s and 6 s, which brings the count from 2 to 4.
  queue.advance(std::chrono::seconds(4));
  EXPECT_EQ(source->queries, 4);
  const int listings = workspace.listings;
  EXPECT_GT(listings, 0);
  monitor.reset();
  EXPECT_EQ(queue.pendingCount(), 0u);  // the poll timer went with it
  // Only the workspace's count is compared from here on, because the source was given to the
  // monitor that has just been destroyed.
  queue.advance(std::chrono::seconds(10));
  EXPECT_EQ(workspace.listings, listings);  // nothing ran for a monitor that is gone
}


TEST_F(NowPlayingMonitorTest, RestsWhileNothingLooksAndPollsAtOnceWhenSomethingDoes) {
  auto monitor = make();
  QSignalSpy appsSpy(monitor.get(), &NowPlayingMonitor::activeAppsChanged);
  queue.runPending();  // the first poll at creation
  monitor->setObserved(false);
  EXPECT_FALSE(monitor->isPolling());
  const int listings = workspace.listings;
  queue.advance(std::chrono::seconds(10));
  EXPECT_EQ(source->queries, 1);
  EXPECT_EQ(workspace.listings, listings) << "no listing of the running applications while nothing looks";
  EXPECT_EQ(appsSpy.count(), 1);
  monitor->setObserved(false);  // twice: still resting
  EXPECT_EQ(queue.pendingCount(), 0u);

  monitor->setObserved(true);
  EXPECT_TRUE(monitor->isPolling());
  // The queue has not been run since setObserved(true), so this query was made inside that call.
  EXPECT_EQ(source->queries, 2) << "what plays now, at once";
  EXPECT_EQ(appsSpy.count(), 2);
  monitor->setObserved(true);  // twice: no second timer, no extra poll
  EXPECT_EQ(source->queries, 2);
  // One more query in two seconds shows that the repeated call left a single timer; two would have
  // made it 4.
  queue.advance(std::chrono::seconds(2));
  EXPECT_EQ(source->queries, 3);
  queue.advance(std::chrono::seconds(2));
  EXPECT_EQ(source->queries, 4);
}
TEST_F(NowPlayingMonitorTest, FallbackListsKnownRunningApplications) {
  // The third application is running but not one the monitor knows, so two of the three are
  // listed.
  workspace.apps = {{.processIdentifier = 10, .bundleIdentifier = "com.apple.Music", .localizedName = "Rhythmbox"},
                    {.processIdentifier = 11, .bundleIdentifier = "org.mozilla.firefox", .localizedName = "Firefox"},
                    {.processIdentifier = 12, .bundleIdentifier = "org.example.notes"}};
  auto monitor = make(false);
  QSignalSpy apps(monitor.get(), &NowPlayingMonitor::activeAppsChanged);
  queue.runPending();
  ASSERT_EQ(monitor->activeApps().size(), 2u);
  EXPECT_EQ(monitor->activeApps()[1].name, "Firefox");
  EXPECT_EQ(monitor->activeApps()[1].clientID, 0u);
  EXPECT_EQ(monitor->activeApps()[1].volume, 1.0f);
  EXPECT_TRUE(monitor->isPlaying());
  queue.advance(std::chrono::seconds(2));
  EXPECT_EQ(apps.count(), 2);  // notified on every poll

  workspace.apps.clear();
  queue.advance(std::chrono::seconds(2));
  EXPECT_TRUE(monitor->activeApps().empty());
  EXPECT_FALSE(monitor->isPlaying());
  EXPECT_TRUE(monitor->trackTitle().isEmpty());  // no source: never a title
}

TEST_F(NowPlayingMonitorTest, ClientFileWinsOverTheFallback) {
  workspace.apps = {{.processIdentifier = 70, .bundleIdentifier = "com.spotify.client", .localizedName = "Spotify"}};
  // The stream is a temporary, closed at the end of this statement, so the records are on disk
  // before the first poll. Of the three, only client 7 is listed: client 9 repeats the name under
  // process 71, which the workspace does not have, and client 3 has process 0.
  std::ofstream(files.clients, std::ios::binary)
      << clientRecord(7, 70, "com.spotify.client") + clientRecord(9, 71, "com.spotify.client") +
             clientRecord(3, 0, "coreaudiod");
  auto monitor = make();
  queue.runPending();
  ASSERT_EQ(monitor->activeApps().size(), 1u);
  EXPECT_EQ(monitor->activeApps()[0].id, "com.spotify.client-7");
  EXPECT_EQ(monitor->activeApps()[0].name, "Spotify");
  // The volume comes from the record; the fallback list reports 1.0 instead.
  EXPECT_EQ(monitor->activeApps()[0].volume, 0.5f);
  EXPECT_TRUE(monitor->isPlaying());
}

TEST_F(NowPlayingMonitorTest, TitleAndArtistFromTheSourceNotifyOnlyWhenChanged) {
  auto monitor = make();
  QSignalSpy title(monitor.get(), &NowPlayingMonitor::trackTitleChanged);
  QSignalSpy artist(monitor.get(), &NowPlayingMonitor::artistChanged);
  source->next = {"Song", "Singer"};
  queue.runPending();  // poll, then its answer
  EXPECT_EQ(monitor->trackTitle(), QString("Song"));
  EXPECT_EQ(monitor->artist(), QString("Singer"));
  // No application listed: playing follows the title as it stood before the answer.
  EXPECT_FALSE(monitor->isPlaying());
  // This poll finds the title left by the first answer and so counts as playing. Its own answer
  // repeats the same song, hence still one signal each.
  queue.advance(std::chrono::seconds(2));
  EXPECT_TRUE(monitor->isPlaying());
  EXPECT_EQ(title.count(), 1);
  EXPECT_EQ(artist.count(), 1);

  // A missing title clears the old one and signals; the unchanged artist stays silent.
  source->next = {std::nullopt, "Singer"};
  queue.advance(std::chrono::seconds(2));
  EXPECT_TRUE(monitor->trackTitle().isEmpty());
  EXPECT_EQ(title.count(), 2);
  EXPECT_EQ(artist.count(), 1);
}

// Each entry takes 8 bytes, the client ID and then the volume as a float. Setting client 5 again
// replaces its entry in place, so three calls leave 16 bytes with 5 still ahead of 8. The file is
// read without running the queue, so setVolume must write before it returns.
TEST_F(NowPlayingMonitorTest, SetVolumeWritesTheVolumeFile) {
  auto monitor = make(false);
  monitor->setVolume(5, 0.5f);
  monitor->setVolume(8, 0.25f);
  monitor->setVolume(5, 0.75f);
  std::ifstream in(files.volumes, std::ios::binary);
  const std::string bytes{std::istreambuf_iterator<char>(in), {}};
  ASSERT_EQ(bytes.size(), 16u);
  float v;
  std::uint32_t id;
  std::memcpy(&id, bytes.data(), 4);
  std::memcpy(&v, bytes.data() + 4, 4);
  EXPECT_EQ(id, 5u);
  EXPECT_EQ(v, 0.75f);
  std::memcpy(&id, bytes.data() + 8, 4);
  std::memcpy(&v, bytes.data() + 12, 4);
  EXPECT_EQ(id, 8u);
  EXPECT_EQ(v, 0.25f);
}

}  // namespace
}  // namespace pelorin::audio
