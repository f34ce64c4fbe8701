// The plug-in host with the real PelorinDriver bundle, copied into a
// temporary HAL plug-in folder, on a manual clock.
#include "PluginHost.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <fstream>
#include <thread>

#include "PelorinSharedRing.h"
#include "SimulatedPlayer.h"
#include "SimulatedRecorder.h"
#include "log/Logger.h"

namespace pelorin::sim {
namespace {

using namespace plugin;
namespace fs = std::filesystem;

constexpr HostTime kHostPeriod = 10'666'667;  // 512 frames at 48 kHz, rounded up

template <typename Ring>
class Mapped {
 public:
  explicit Mapped(const fs::path& path) {
    const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) return;
    void* data = ::mmap(nullptr, ring::kFileSize, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    ::close(fd);
    if (data != MAP_FAILED) ring_ = static_cast<Ring*>(data);
  }
  ~Mapped() {
    if (ring_) ::munmap(ring_, ring::kFileSize);
  }
  Ring* operator->() const { return ring_; }
  Ring& operator*() const { return *ring_; }
  explicit operator bool() const { return ring_ != nullptr; }

 private:
  Ring* ring_ = nullptr;
};

class PluginHostTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/pelorin-host-test-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    root_ = pattern;
    folder_ = PluginHost::pluginFolderIn(root_ / "system");
    fs::create_directories(folder_);
    fs::create_directories(root_ / "rings");
    ::setenv("PELORIN_RING_DIR", (root_ / "rings").c_str(), 1);
    fs::copy(PELORIN_DRIVER_BUNDLE, folder_ / "PelorinDriver.driver", fs::copy_options::recursive);
    log::setSink(capture_);
  }
  void TearDown() override {
    host_.reset();
    log::setSink(nullptr);
    ::unsetenv("PELORIN_RING_DIR");
    fs::remove_all(root_);
  }
  PluginHost& host() {
    if (!host_) host_ = std::make_unique<PluginHost>(PluginHost::Options{folder_, &clock_});
    return *host_;
  }
  DriverId loadOne() {
    EXPECT_TRUE(host().load().empty());
    const auto drivers = host().drivers();
    EXPECT_EQ(drivers.size(), 1u);
    return drivers.empty() ? 0 : drivers.front().id;
  }
  float volume(DriverId id) {
    float v = -1;
    std::uint32_t size = 0;
    const PropertyAddress a{property::kLevelScalarValue, scope::kGlobal, element::kMain};
    EXPECT_EQ(host().getPropertyData(id, 5, a, {}, 4, &size, &v), status::kNoError);
    return v;
  }
  OSStatus setVolume(DriverId id, float v) {
    const PropertyAddress a{property::kLevelScalarValue, scope::kGlobal, element::kMain};
    return host().setPropertyData(id, 5, a, {}, sizeof v, &v);
  }
  fs::path ringPath(const char* name) const { return root_ / "rings" / name; }

  fs::path root_;
  fs::path folder_;
  ManualAudioClock clock_;
  std::shared_ptr<log::CaptureSink> capture_ = std::make_shared<log::CaptureSink>();
  std::unique_ptr<PluginHost> host_;
};

TEST_F(PluginHostTest, LoadsTheBundleAndDiscoversItsObjects) {
  const DriverId id = loadOne();
  const auto driver = host().driver(id);
  ASSERT_TRUE(driver);
  EXPECT_EQ(driver->factoryName, "Pelorin_Create");
  EXPECT_EQ(driver->bundlePath, folder_ / "PelorinDriver.driver");
  std::vector<std::pair<ObjectID, ClassID>> objects;
  for (const auto& o : driver->objects) objects.push_back({o.id, o.classId});
  const std::vector<std::pair<ObjectID, ClassID>> expected = {
      {1, classid::kPlugIn}, {2, classid::kDevice},        {3, classid::kStream},
      {4, classid::kStream}, {5, classid::kVolumeControl}, {6, classid::kMuteControl}};
  EXPECT_EQ(objects, expected);
  EXPECT_EQ(driver->objects[4].baseClass, classid::kLevelControl);
  EXPECT_EQ(driver->objects[2].owner, 2u);
  EXPECT_EQ(host().getStringProperty(id, 2, {property::kDeviceUID, scope::kGlobal, 0}), "PelorinDevice_UID");
  EXPECT_TRUE(host().hasProperty(id, 2, {property::kNominalSampleRate, scope::kGlobal, 0}));
  // The driver's log lines reach the system log through the host.
  EXPECT_TRUE(capture_->contains("PelorinDriver: Initialize complete, returning noError"));
  EXPECT_TRUE(fs::exists(ringPath("pelorin_audio.shm")));
}

TEST_F(PluginHostTest, PropertyNewsReachListenersInOrderOnTheNotificationThread) {
  const DriverId id = loadOne();
  std::mutex mutex;
  std::vector<std::pair<ObjectID, std::vector<PropertyAddress>>> got;
  std::thread::id thread;
  const ListenerToken token = host().addPropertyListener([&](DriverId from, ObjectID object, const std::vector<PropertyAddress>& addresses) {
    EXPECT_EQ(from, id);
    std::lock_guard lock(mutex);
    got.push_back({object, addresses});
    thread = std::this_thread::get_id();
  });
  ASSERT_EQ(setVolume(id, 0.5f), status::kNoError);
  host().flushNotifications();
  host().removeListener(token);
  std::lock_guard lock(mutex);
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].first, 5u);
  EXPECT_EQ(got[0].second.size(), 2u);
  EXPECT_EQ(got[1].first, 2u);
  EXPECT_EQ(got[1].second[0].selector, property::kVolumeScalar);
  EXPECT_NE(thread, std::this_thread::get_id());
}

TEST_F(PluginHostTest, APlayersToneLandsBitForBitInTheOutputRingAtThePacedRate) {
  const DriverId id = loadOne();
  Mapped<ring::PelorinSharedAudio> out(ringPath("pelorin_audio.shm"));
  ASSERT_TRUE(out);
  auto player = SimulatedPlayer::tone(1000.0, 0.5f);
  const auto client = host().attachClient(id, 2, player);
  ASSERT_TRUE(client);
  EXPECT_EQ(host().runningDeviceCount(), 1u);
  clock_.advance(1'000'000'000);

  const std::int64_t written = ring::atomicField(out->writeHead).load(std::memory_order_acquire);
  EXPECT_NEAR(static_cast<double>(written), 48000.0, 480.0);
  for (std::int64_t k = 0; k < written; ++k) {
    const float expected = SimulatedPlayer::toneSample(1000.0, 0.5f, 48000.0, static_cast<std::uint64_t>(k));
    ASSERT_EQ(out->samples[k * 2], expected) << k;
    ASSERT_EQ(out->samples[k * 2 + 1], expected) << k;
  }
  EXPECT_EQ(host().detachClient(*client), status::kNoError);
  EXPECT_EQ(host().runningDeviceCount(), 0u);
  clock_.advance(1'000'000'000);
  EXPECT_EQ(ring::atomicField(out->writeHead).load(), written);
  EXPECT_EQ(host().detachClient(*client), status::kBadObject);
}

TEST_F(PluginHostTest, AMicrophoneRampComesBackBitForBitThroughARecorder) {
  const DriverId id = loadOne();
  Mapped<ring::PelorinSharedMic> mic(ringPath("pelorin_mic.shm"));
  ASSERT_TRUE(mic);
  std::int64_t head = 0;
  auto writeBlock = [&] {  // the program's microphone writer, one period ahead
    for (int i = 0; i < 512; ++i, ++head) {
      const auto slot = static_cast<std::size_t>(head % 65536);
      mic->samples[slot * 2] = mic->samples[slot * 2 + 1] = static_cast<float>(head) * 1e-3f;
    }
    ring::atomicField(mic->writeHead).store(head, std::memory_order_release);
  };

  // A player alone reads no input.
  const auto player = host().attachClient(id, 2, SimulatedPlayer::tone(440, 0.1f));
  ASSERT_TRUE(player);
  clock_.advance(10 * kHostPeriod);
  EXPECT_EQ(ring::atomicField(mic->readCycles).load(), 0);

  auto recorder = std::make_shared<SimulatedRecorder>(48000);
  const auto client = host().attachClient(id, 2, recorder);
  ASSERT_TRUE(client);
  for (int cycle = 0; cycle < 40; ++cycle) {
    writeBlock();
    clock_.advance(kHostPeriod);
  }
  const auto frames = recorder->frames();
  ASSERT_EQ(frames.size(), 40u * 512 * 2);
  for (std::size_t k = 0; k < frames.size() / 2; ++k) {
    ASSERT_EQ(frames[k * 2], static_cast<float>(k) * 1e-3f) << k;
    ASSERT_EQ(frames[k * 2 + 1], static_cast<float>(k) * 1e-3f) << k;
  }
  EXPECT_EQ(ring::atomicField(mic->readCycles).load(), 40);

  EXPECT_EQ(host().detachClient(*client), status::kNoError);
  clock_.advance(20 * kHostPeriod);
  EXPECT_EQ(ring::atomicField(mic->readCycles).load(), 40);
  EXPECT_EQ(host().detachClient(*player), status::kNoError);
}

TEST_F(PluginHostTest, RestartReloadsTheDriverFromItsInitialState) {
  const DriverId id = loadOne();
  std::vector<DriversEvent> events;
  const ListenerToken token = host().addDriversListener([&](DriversEvent e) { events.push_back(e); });
  ASSERT_EQ(setVolume(id, 0.25f), status::kNoError);
  const auto client = host().attachClient(id, 2, SimulatedPlayer::tone(1000, 0.5f));
  ASSERT_TRUE(client);
  clock_.advance(5 * kHostPeriod);
  Mapped<ring::PelorinSharedAudio> out(ringPath("pelorin_audio.shm"));
  EXPECT_GT(ring::atomicField(out->writeHead).load(), 0);

  EXPECT_TRUE(host().restart().empty());
  EXPECT_EQ(events, (std::vector<DriversEvent>{DriversEvent::WillUnload, DriversEvent::Loaded}));
  const auto drivers = host().drivers();
  ASSERT_EQ(drivers.size(), 1u);
  EXPECT_NE(drivers[0].id, id);
  EXPECT_EQ(volume(drivers[0].id), 1.0f);
  EXPECT_EQ(host().setPropertyData(id, 5, {property::kLevelScalarValue, scope::kGlobal, 0}, {}, 4, &events),
            status::kBadObject);
  // Clients went with the old load; the ring file is the same one, reset.
  EXPECT_EQ(host().runningDeviceCount(), 0u);
  EXPECT_EQ(host().detachClient(*client), status::kBadObject);
  EXPECT_EQ(ring::atomicField(out->writeHead).load(), 0);
  host().removeListener(token);
}

TEST_F(PluginHostTest, AttachRefusesUnknownDriversAndObjectsThatAreNotDevices) {
  const DriverId id = loadOne();
  auto player = SimulatedPlayer::tone(1000, 0.5f);
  EXPECT_EQ(host().attachClient(id + 100, 2, player).error(), status::kBadObject);
  EXPECT_EQ(host().attachClient(id, 3, player).error(), status::kBadDevice);
  EXPECT_EQ(host().attachClient(id, 42, player).error(), status::kBadDevice);
  EXPECT_EQ(host().attachClient(id, 2, nullptr).error(), status::kParamError);
  EXPECT_EQ(host().runningDeviceCount(), 0u);
}

TEST_F(PluginHostTest, BundlesThatCannotLoadAreSkippedAndReported) {
  // A copy whose property list names a factory the library lacks.
  const fs::path renamed = folder_ / "Broken.driver";
  fs::copy(folder_ / "PelorinDriver.driver", renamed, fs::copy_options::recursive);
  std::ifstream in(renamed / "Contents" / "Info.plist");
  std::string plist((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  plist.replace(plist.find("<string>Pelorin_Create</string>"), 31, "<string>Missing_Create</string>");
  std::ofstream(renamed / "Contents" / "Info.plist") << plist;
  fs::create_directories(folder_ / "Empty.driver");
  fs::create_directories(folder_ / "NotABundle");

  const auto failures = host().load();
  ASSERT_EQ(failures.size(), 2u);
  EXPECT_EQ(failures[0].bundlePath, renamed);
  EXPECT_NE(failures[0].reason.find("Missing_Create"), std::string::npos);
  EXPECT_EQ(failures[1].bundlePath, folder_ / "Empty.driver");
  EXPECT_EQ(host().drivers().size(), 1u);
  EXPECT_TRUE(host().load().size() == 2u);  // loaded ones are not loaded twice
  EXPECT_EQ(host().drivers().size(), 1u);
}

}  // namespace
}  // namespace pelorin::sim
