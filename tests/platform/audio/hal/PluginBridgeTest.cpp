// The real PelorinDriver bundle seen through the audio system's client side.
#include "PluginBridge.h"

#include <gtest/gtest.h>

#include "AudioSystem.h"
#include "PropertyAccess.h"
#include "log/Logger.h"
#include "queue/ManualMainQueue.h"
#include "support/InstalledDriver.h"

namespace pelorin::sim {
namespace {

// The tests find the device by this UID because its object id is handed out at run time and
// changes when the audio server restarts.
constexpr const char* kVirtualUID = "PelorinDevice_UID";

// Runs a whole audio system against the installed driver on a manual clock. Driver notifications
// pass through two stages before a test sees them: the plugin host's flush, then the queue on
// which listeners run.
class PluginBridgeTest : public ::testing::Test {
 protected:
  // options() reads installed and clock, so both are declared before system and exist by now. The
  // driver folder and PELORIN_RING_DIR are thus in place before the system is built, and are
  // removed after it is gone.
  PluginBridgeTest() : system(options()) {}

  AudioSystem::Options options() {
    AudioSystem::Options o;
    o.clock = &clock;
    o.pluginFolder = installed.pluginFolder();
    return o;
  }
  // Builds an address from a four-character selector; without further arguments it means the
  // global scope and element 0.
  static PropertyAddress at(const char* selector, FourCC scope = scope::kGlobal, std::uint32_t element = 0) {
    return {fourcc(selector), scope, element};
  }

  testing::InstalledDriver installed;
  ManualAudioClock clock{0};
  AudioSystem system;
  ManualMainQueue queue;
};

TEST_F(PluginBridgeTest, PublishesTheDriversObjectsUnderSystemWideIds) {
  const AudioObjectID device = system.deviceForUID(kVirtualUID);
  ASSERT_NE(device, kUnknownObject);
  EXPECT_GE(device, AudioObjectTable::kFirstDynamicId);
  const auto devices = getArrayProperty<AudioObjectID>(system, kSystemObject, at("dev#"));
  EXPECT_NE(std::find(devices->begin(), devices->end(), device), devices->end());

  EXPECT_EQ(getStringProperty(system, device, at("lnam")), "Pelorin");
  EXPECT_EQ(getStringProperty(system, device, at("lmak")), "Brennick");
  EXPECT_EQ(getProperty<FourCC>(system, device, at("tran")), transport::kVirtual);
  EXPECT_EQ(getProperty<double>(system, device, at("nsrt")), 48000.0);
  // Walks up the ownership chain: the device belongs to the plug-in object and that to the system
  // object. The driver's own object ids must be translated at each step for this to hold.
  const auto owner = getProperty<AudioObjectID>(system, device, at("stdv"));
  ASSERT_TRUE(owner);
  EXPECT_EQ(system.objects().classOf(*owner), objectclass::kPlugIn);
  EXPECT_EQ(getProperty<AudioObjectID>(system, *owner, at("stdv")), kSystemObject);

  const auto owned = getArrayProperty<AudioObjectID>(system, device, at("ownd"));
  ASSERT_TRUE(owned);
  // The tests rely on this order: input stream, output stream, volume control, and last the mute
  // control. The output scope below lists just the second entry, which leaves the first as the
  // input stream.
  ASSERT_EQ(owned->size(), 4u);
  EXPECT_EQ(system.objects().classOf((*owned)[0]), objectclass::kStream);
  EXPECT_EQ(system.objects().classOf((*owned)[2]), fourcc("vlme"));
  EXPECT_EQ(getProperty<AudioObjectID>(system, (*owned)[0], at("stdv")), device);
  const auto outputStreams = getArrayProperty<AudioObjectID>(system, device, at("stm#", scope::kOutput));
  EXPECT_EQ(*outputStreams, std::vector<AudioObjectID>{(*owned)[1]});

  // The stream configuration comes from the streams, as on the platform.
  EXPECT_EQ(system.streamBufferCount(device, scope::kOutput), 1u);
  EXPECT_EQ(system.streamBufferCount(device, scope::kInput), 1u);
  std::uint32_t size = 0;
  ASSERT_EQ(system.getPropertyDataSize(device, at("slay", scope::kOutput), size), status::kOk);
  // Reads the buffer list as 32-bit words: word 0 is the number of buffers, word 1 is padding
  // because the buffer entry holds a pointer, and word 2 is the first buffer's channel count.
  std::vector<std::uint32_t> words(size / 4);
  ASSERT_EQ(system.getPropertyData(device, at("slay", scope::kOutput), size, words.data()), status::kOk);
  EXPECT_EQ(words[2], 2u);  // two channels
  EXPECT_EQ(system.hasProperty(device, at("slay", scope::kOutput)), true);
  EXPECT_EQ(getProperty<std::uint32_t>(system, device, at("zzzz")).error(), status::kUnknownProperty);
}

TEST_F(PluginBridgeTest, DeliversTheDriversNewsToListenersAndTakesSettings) {
  const AudioObjectID device = system.deviceForUID(kVirtualUID);
  std::vector<PropertyAddress> changes;
  auto listener = std::make_shared<AudioObjectTable::Listener>(
      [&](AudioObjectID, const std::vector<PropertyAddress>& a) { changes.insert(changes.end(), a.begin(), a.end()); });
  ASSERT_EQ(system.addPropertyListener(device, at("volm", scope::kOutput), queue, listener), status::kOk);
  EXPECT_EQ(setProperty(system, device, at("volm", scope::kOutput), 0.5f), status::kOk);
  // Flush first, then run the queue: the flush hands the driver's news on, and the listener is
  // called from runPending(). The other way round, changes could still be empty at the check.
  system.pluginHost()->flushNotifications();
  queue.runPending();
  ASSERT_EQ(changes.size(), 1u);
  EXPECT_EQ(changes[0], at("volm", scope::kOutput));
  EXPECT_EQ(getProperty<float>(system, device, at("volm", scope::kOutput)), 0.5f);

  cf::StringRef name = cf::stringCreate("Renamed");
  EXPECT_EQ(setProperty(system, device, at("plnm"), name), status::kOk);
  // The test gives up its own reference before reading the name back, so the device's name must
  // not depend on it.
  cf::release(name);
  EXPECT_EQ(getStringProperty(system, device, at("lnam")), "Renamed");
}

TEST_F(PluginBridgeTest, ApplicationsFollowTheDefaultOutputIntoTheVirtualDevice) {
  const AudioObjectID device = system.deviceForUID(kVirtualUID);
  // The last field, the device UID, is empty, so this player follows the default output; the
  // configured tone in the next test names its device there instead.
  auto player = system.playApplication({SimulatedApplicationConfig::Kind::Tone, 1000.0, 0.5f, {}, {}});
  ASSERT_TRUE(player) << player.error();
  EXPECT_EQ(system.applications()->deviceOf(*player), kUnknownObject);  // speakers: waits
  ASSERT_EQ(setProperty(system, kSystemObject, at("dOut"), device), status::kOk);
  EXPECT_EQ(system.applications()->deviceOf(*player), device);
  clock.advance(kHostTicksPerSecond / 10);
  // A tenth of a second is 4800 frames at 48000 Hz. The lower bound leaves room for a last period
  // that is not complete.
  EXPECT_GT((*player)->framesPlayed(), 4000u);
  EXPECT_EQ(getProperty<std::uint32_t>(system, device, at("goin")), 1u);
}

TEST_F(PluginBridgeTest, ConfiguredApplicationsStartWithTheSystemAndBadOnesAreReported) {
  AudioSystem::Options o = options();
  o.hardware.applications = {{SimulatedApplicationConfig::Kind::Tone, 440.0, 0.1f, {}, kVirtualUID},
                             {SimulatedApplicationConfig::Kind::WavFile, 0, 0, "/nonexistent.wav", {}}};
  auto logs = std::make_shared<log::CaptureSink>();
  // Configured applications start inside the constructor, so the capture sink is in place just
  // around it. The system built here is separate from the fixture's and has its own clock.
  log::setSink(logs);
  ManualAudioClock ownClock{0};
  o.clock = &ownClock;
  AudioSystem configured(o);
  log::setSink(nullptr);
  const auto players = configured.applications()->players();
  // The file that cannot be opened costs one player and a log line; the system is still built and
  // the tone still plays.
  ASSERT_EQ(players.size(), 1u);
  EXPECT_EQ(configured.applications()->deviceOf(players[0]), configured.deviceForUID(kVirtualUID));
  ownClock.advance(kHostTicksPerSecond / 10);
  EXPECT_GT(players[0]->framesPlayed(), 4000u);
  bool reported = false;
  for (const auto& m : logs->messages()) reported = reported || m.starts_with("Simulated application not started: ");
  EXPECT_TRUE(reported);
}

TEST_F(PluginBridgeTest, RestartingTheAudioServerRepublishesTheDeviceUnderNewIds) {
  const AudioObjectID before = system.deviceForUID(kVirtualUID);
  ASSERT_EQ(setProperty(system, kSystemObject, at("dOut"), before), status::kOk);
  std::vector<PropertyAddress> changes;
  auto listener = std::make_shared<AudioObjectTable::Listener>(
      [&](AudioObjectID, const std::vector<PropertyAddress>& a) { changes.insert(changes.end(), a.begin(), a.end()); });
  // Registered on the system object, whose id is fixed, so the listener lives through the restart
  // and sees both changes of the device list.
  system.addPropertyListener(kSystemObject, at("dev#"), queue, listener);
  EXPECT_TRUE(system.restartAudioServer().empty());
  const AudioObjectID after = system.deviceForUID(kVirtualUID);
  EXPECT_NE(after, kUnknownObject);
  EXPECT_NE(after, before);
  // The old id is not reused for the returning device: it answers kBadObject, so a client has to
  // look the device up by UID again.
  EXPECT_EQ(getStringProperty(system, before, at("lnam")).error(), status::kBadObject);
  EXPECT_NE(system.defaultOutputDevice(), before);  // the role went back to the speakers
  queue.runPending();
  EXPECT_EQ(changes.size(), 2u);  // gone, back
}


TEST_F(PluginBridgeTest, DerivesTheVirtualMainVolumeFromTheDevicesVolumeControl) {
  const AudioObjectID device = system.deviceForUID(kVirtualUID);
  const auto controls = getArrayProperty<AudioObjectID>(system, device, at("ctrl"));
  ASSERT_TRUE(controls && !controls->empty());
  const AudioObjectID volumeControl = (*controls)[0];
  ASSERT_EQ(system.objects().classOf(volumeControl), fourcc("vlme"));
  // This property is not read from the driver under its own name but worked out from the volume
  // control, so it exists where that control does: output scope, element 0.
  const auto vmvc = at("vmvc", scope::kOutput);

  EXPECT_TRUE(system.hasProperty(device, vmvc));
  bool settable = false;
  EXPECT_EQ(system.isPropertySettable(device, vmvc, settable), status::kOk);
  EXPECT_TRUE(settable);
  std::uint32_t size = 0;
  EXPECT_EQ(system.getPropertyDataSize(device, vmvc, size), status::kOk);
  EXPECT_EQ(size, 4u);
  EXPECT_FALSE(system.hasProperty(device, at("vmvc")));  // only in a scope with a volume control
  EXPECT_FALSE(system.hasProperty(device, at("vmvc", scope::kOutput, 1)));

  int fired = 0;
  // Besides counting, it checks that the news arrives under the device and the main volume's
  // address, although it was the control that changed. It expects the old device id, which is why
  // a second listener is used after the restart.
  auto listener = std::make_shared<AudioObjectTable::Listener>(
      [&](AudioObjectID object, const std::vector<PropertyAddress>& a) {
        EXPECT_EQ(object, device);
        EXPECT_EQ(a, std::vector<PropertyAddress>{vmvc});
        ++fired;
      });
  ASSERT_EQ(system.addPropertyListener(device, vmvc, queue, listener), status::kOk);
  auto settle = [&] {
    system.pluginHost()->flushNotifications();
    queue.runPending();
  };

  // The control moved (as the system's volume keys move it): the main volume follows and notifies.
  ASSERT_EQ(setProperty(system, volumeControl, at("lcsv"), 0.25f), status::kOk);
  settle();
  EXPECT_EQ(getProperty<float>(system, device, vmvc), 0.25f);
  EXPECT_EQ(fired, 1);

  // Written through the main volume, it lands in the control.
  ASSERT_EQ(setProperty(system, device, vmvc, 0.75f), status::kOk);
  settle();
  EXPECT_EQ(getProperty<float>(system, volumeControl, at("lcsv")), 0.75f);
  EXPECT_EQ(fired, 2);
  // The string literal is two bytes with its terminator, so the read stays in bounds while the
  // size differs from the four bytes of a float.
  EXPECT_EQ(system.setPropertyData(device, vmvc, 2, "x"), status::kBadPropertySize);

  // The mute control's news is no volume news.
  ASSERT_EQ(setProperty(system, (*controls)[1], at("bcvl"), std::uint32_t{1}), status::kOk);
  // Settling matters here too: without it the count would stay at 2 simply because nothing had
  // been delivered yet.
  settle();
  EXPECT_EQ(fired, 2);
  EXPECT_EQ(system.removePropertyListener(device, vmvc, listener), status::kOk);

  // A restarted audio server's device answers and notifies the same way.
  system.restartAudioServer();
  const AudioObjectID again = system.deviceForUID(kVirtualUID);
  ASSERT_NE(again, device);
  int firedAgain = 0;
  auto second = std::make_shared<AudioObjectTable::Listener>(
      [&](AudioObjectID, const std::vector<PropertyAddress>&) { ++firedAgain; });
  ASSERT_EQ(system.addPropertyListener(again, vmvc, queue, second), status::kOk);
  ASSERT_EQ(setProperty(system, again, vmvc, 0.5f), status::kOk);
  settle();
  EXPECT_EQ(getProperty<float>(system, again, vmvc), 0.5f);
  EXPECT_EQ(firedAgain, 1);
}

}  // namespace
}  // namespace pelorin::sim
