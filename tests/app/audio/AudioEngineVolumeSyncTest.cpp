// Volume and mute kept equal between the engine and the virtual device: the
// device's changes reach the engine (listeners debounced 0.05 s, a 0.25 s
// poll), the engine's changes reach the device, and neither echoes back.
#include <QSignalSpy>
#include <chrono>

#include "AudioEngine.h"
#include "support/DeviceFixture.h"

namespace pelorin::audio {
namespace {

using namespace std::chrono_literals;

class AudioEngineVolumeSyncTest : public testing::DeviceFixture {
 protected:
  // The engine running, between two poll ticks (they fall at 0.5 s + k * 0.25 s).
  AudioEngine& start(float deviceVolume = 1.0f) {
    makeSystem();
    setDeviceVolume(deviceVolume);
    setDeviceMute(false);
    system->pluginHost()->flushNotifications();
    AudioEngine& e = makeEngine();
    queue.advance(600ms);
    countWrites();
    return e;
  }
  // Counts the writes of the device's volume: the driver announces each one.
  void countWrites() {
    writes = 0;
    listener = std::make_shared<sim::AudioObjectTable::Listener>(
        [this](sim::AudioObjectID, const std::vector<sim::PropertyAddress>&) { ++writes; });
    ASSERT_EQ(system->addPropertyListener(volumeControl(), at("lcsv"), queue, listener), sim::status::kOk);
  }

  int writes = 0;
  sim::AudioObjectTable::ListenerRef listener;
};

TEST_F(AudioEngineVolumeSyncTest, TheSystemVolumeIsAdoptedAfterTheDebounceWithoutWritingBack) {
  AudioEngine& e = start();
  QSignalSpy spy(&e, &AudioEngine::volumeChanged);
  setDeviceVolume(0.4f);  // the volume-down key
  settle();
  queue.advance(30ms);
  setDeviceVolume(0.3f);  // pressed again within 0.05 s: one synchronisation
  settle();
  queue.advance(49ms);
  EXPECT_EQ(e.volume(), 1.0);
  queue.advance(1ms);
  EXPECT_EQ(e.volume(), static_cast<double>(0.3f));
  EXPECT_EQ(spy.count(), 1);
  EXPECT_EQ(e.mirrors().audioVolume.load(), static_cast<double>(0.3f));
  settle();
  EXPECT_EQ(writes, 2);  // the key's two, none from the engine
  EXPECT_EQ(deviceVolume(), 0.3f);
}

TEST_F(AudioEngineVolumeSyncTest, TheEnginesOwnChangeComesBackAsAnEchoAndChangesNothing) {
  AudioEngine& e = start();
  QSignalSpy spy(&e, &AudioEngine::volumeChanged);
  e.setVolume(0.3);
  EXPECT_EQ(deviceVolume(), 0.3f);
  settle();
  queue.advance(500ms);  // the echo's synchronisation and two poll ticks
  EXPECT_EQ(e.volume(), 0.3);  // not the device's 32-bit 0.3
  EXPECT_EQ(spy.count(), 1);
  settle();
  EXPECT_EQ(writes, 1);

  // Mute from the engine reaches the device, and its news changes nothing either.
  e.setMuted(true);
  settle();
  EXPECT_EQ(sim::getProperty<std::uint32_t>(*system, virtualDevice(), at("mute", sim::scope::kOutput)), 1u);
  queue.advance(300ms);
  EXPECT_TRUE(e.isMuted());
}

TEST_F(AudioEngineVolumeSyncTest, TheVolumeLimitCapsTheDevicesVolume) {
  AudioEngine& e = start(0.8f);
  EXPECT_EQ(e.volume(), static_cast<double>(0.8f));  // taken at set-up
  e.setMaxVolume(0.5);
  queue.advance(250ms);  // the next poll tick
  EXPECT_EQ(e.volume(), 0.5);
  EXPECT_EQ(deviceVolume(), 0.8f);  // the device keeps its own
  e.setMaxVolume(1.0);
  queue.advance(250ms);
  EXPECT_EQ(e.volume(), static_cast<double>(0.8f));
  settle();
  EXPECT_EQ(writes, 0);
}

TEST_F(AudioEngineVolumeSyncTest, DifferencesUpToTheThresholdAreNotApplied) {
  const struct {
    double engine;
    double expected;
  } cases[] = {
      {0.7495, 0.7495},  // 0.0005 apart: kept
      {0.7505, 0.7505},
      {0.7494, 0.75},    // just more: the device's value
      {0.7506, 0.75},
  };
  AudioEngine& e = start(0.75f);
  for (const auto& tc : cases) {
    SCOPED_TRACE(tc.engine);
    e.setApplyingFromDriver(true);  // as if it came from the device: no write
    e.setVolume(tc.engine);
    e.setApplyingFromDriver(false);
    queue.advance(250ms);
    EXPECT_EQ(e.volume(), tc.expected);
  }
  settle();
  EXPECT_EQ(writes, 0);
}

TEST_F(AudioEngineVolumeSyncTest, TheSystemMuteKeyMutesAndUnmutesTheEngine) {
  AudioEngine& e = start(0.6f);
  ::testing::internal::CaptureStdout();
  setDeviceMute(true);
  settle();
  EXPECT_TRUE(e.isMuted());
  EXPECT_TRUE(e.mirrors().audioMuted.load());
  EXPECT_EQ(e.preMuteVolume(), static_cast<double>(0.6f));
  const std::string console = ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(console,
            "[Pelorin] Mute listener fired\n"
            "[Pelorin] pollMuteState: mute changed driver=true app=false\n");

  // While muted the system volume does not move the engine's.
  setDeviceVolume(0.2f);
  settle();
  queue.advance(500ms);
  EXPECT_EQ(e.volume(), static_cast<double>(0.6f));

  // Unmuted there: the device's volume is adopted.
  setDeviceMute(false);
  settle();
  EXPECT_FALSE(e.isMuted());
  EXPECT_EQ(e.volume(), static_cast<double>(0.2f));
  EXPECT_EQ(e.preMuteVolume(), static_cast<double>(0.6f));
  settle();
  EXPECT_EQ(writes, 1);  // the test's own
}

TEST_F(AudioEngineVolumeSyncTest, AVolumeAboveOneOutlivesItsEcho) {
  AudioEngine& e = start();
  e.setMaxVolume(1.5);
  e.setVolume(1.3);
  EXPECT_EQ(deviceVolume(), 1.0f);
  settle();
  queue.advance(500ms);
  EXPECT_EQ(e.volume(), 1.3);
  e.setMaxVolume(1.2);
  queue.advance(250ms);
  EXPECT_EQ(e.volume(), 1.2);  // still within the limit
  setDeviceVolume(0.6f);
  settle();
  queue.advance(50ms);
  EXPECT_EQ(e.volume(), static_cast<double>(0.6f));
}

TEST_F(AudioEngineVolumeSyncTest, TheDeviceIsPolledWhenNoNewsArrives) {
  AudioEngine& e = start();
  // A change the listeners never hear of (the news queue dropped it).
  ASSERT_EQ(system->pluginHost()->droppedNotifications(), 0u);
  e.setApplyingFromDriver(true);
  e.setVolume(0.1);
  e.setApplyingFromDriver(false);
  queue.advance(149ms);  // just before the tick at 0.75 s
  EXPECT_EQ(e.volume(), 0.1);
  queue.advance(1ms);
  EXPECT_EQ(e.volume(), 1.0);
  e.stop();  // stopped: the poll does nothing, the listeners still follow the device
  e.setApplyingFromDriver(true);
  e.setVolume(0.1);
  e.setApplyingFromDriver(false);
  queue.advance(1s);
  EXPECT_EQ(e.volume(), 0.1);
  setDeviceVolume(0.5f);
  settle();
  queue.advance(50ms);
  EXPECT_EQ(e.volume(), 0.5);
}

}  // namespace
}  // namespace pelorin::audio
