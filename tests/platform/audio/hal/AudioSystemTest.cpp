/*
 * Checks the simulated audio system as a client sees it: properties read and set by object id and
 * address, with status codes for what is refused and notifications for what changed. The fixture
 * plugs in three devices, on a manual clock, and logs each changed address once a test has called
 * watch(). Notifications wait in the manual queue, so a test makes its changes, runs the queue and
 * then compares the log in order. Refused and repeated settings must leave no trace there.
 */
#include "AudioSystem.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "PropertyAccess.h"
#include "queue/ManualMainQueue.h"

namespace pelorin::sim {
namespace {

// Latency and safety offset differ, so a mix-up of the two shows in the property tests. Fields not
// set here, such as the sample rate, keep their defaults.
HardwareDeviceConfig device(std::string name, std::string uid, std::uint32_t out, std::uint32_t in) {
  HardwareDeviceConfig c;
  c.name = std::move(name);
  c.uid = std::move(uid);
  c.outputChannels = out;
  c.inputChannels = in;
  c.latency = 10;
  c.safetyOffset = 5;
  return c;
}

class AudioSystemTest : public ::testing::Test {
 protected:
  // Static because it runs while `system` is being initialised. The devices are output only, input
  // only and both, so that the headset is the one other candidate for either default role.
  static AudioSystem::Options options() {
    AudioSystem::Options o;
    o.hardware.devices = {device("Speakers", "spk", 2, 0), device("Microphone", "mic", 0, 1),
                          device("Headset", "headset", 2, 1)};
    o.clock = &clock;
    return o;
  }
  AudioSystemTest() : system(options()) {}

  // The UID must belong to a plugged-in device, as the result is dereferenced directly.
  AudioObjectID id(const std::string& uid) { return system.hardwareDeviceByUID(uid)->id(); }
  // Selectors are four characters long, so short ones carry a trailing space, as in "dIn " and
  // "uid ".
  PropertyAddress at(const char* selector, FourCC scope = scope::kGlobal, std::uint32_t element = 0) {
    return {fourcc(selector), scope, element};
  }
  // Every change notification, in order.
  void watch(AudioObjectID object) {
    auto listener = std::make_shared<AudioObjectTable::Listener>(
        [this](AudioObjectID o, const std::vector<PropertyAddress>& addresses) {
          // One call may bring several addresses; they are flattened so that tests can compare a
          // single ordered list.
          for (const auto& a : addresses) changes.push_back({o, a});
        });
    listeners.push_back(listener);
    // Wildcards in all three parts match every address of the object.
    system.addPropertyListener(object, {kWildcardSelector, scope::kWildcard, kWildcardElement}, queue, listener);
  }

  // Static so that options() can take its address before the fixture's members exist; all tests
  // here share it.
  static inline ManualAudioClock clock{0};
  AudioSystem system;
  ManualMainQueue queue;
  std::vector<AudioObjectTable::ListenerRef> listeners;
  std::vector<std::pair<AudioObjectID, PropertyAddress>> changes;
};

TEST_F(AudioSystemTest, TheSystemObjectListsDevicesAndHoldsTheDefaultRoles) {
  const auto devices = getArrayProperty<AudioObjectID>(system, kSystemObject, at("dev#"));
  ASSERT_TRUE(devices);
  // Devices are listed in the order of the configuration.
  EXPECT_EQ(*devices, (std::vector<AudioObjectID>{id("spk"), id("mic"), id("headset")}));
  EXPECT_EQ(getProperty<AudioObjectID>(system, kSystemObject, at("dOut")), id("spk"));
  EXPECT_EQ(getProperty<AudioObjectID>(system, kSystemObject, at("dIn ")), id("mic"));
  EXPECT_EQ(getProperty<FourCC>(system, kSystemObject, at("clas")), objectclass::kSystem);

  watch(kSystemObject);
  EXPECT_EQ(setProperty(system, kSystemObject, at("dOut"), id("headset")), status::kOk);
  EXPECT_EQ(setProperty(system, kSystemObject, at("dOut"), id("headset")), status::kOk);  // same: no news
  // Each refusal has its own status: the microphone exists but has no output, 0 and 999 name no
  // device, and a 16-bit value is too small for an id.
  EXPECT_EQ(setProperty(system, kSystemObject, at("dOut"), id("mic")), status::kIllegalOperation);
  EXPECT_EQ(setProperty(system, kSystemObject, at("dOut"), AudioObjectID{0}), status::kBadDevice);
  EXPECT_EQ(setProperty(system, kSystemObject, at("dOut"), AudioObjectID{999}), status::kBadDevice);
  EXPECT_EQ(setProperty(system, kSystemObject, at("dOut"), std::uint16_t{1}), status::kBadPropertySize);
  EXPECT_EQ(system.defaultOutputDevice(), id("headset"));
  queue.runPending();
  // Of the six settings only the first changed anything. It gives two entries, because the "sOut"
  // role follows "dOut" and is announced after it.
  ASSERT_EQ(changes.size(), 2u);
  EXPECT_EQ(changes[0].second, at("dOut"));
  EXPECT_EQ(changes[1].second, at("sOut"));
}

TEST_F(AudioSystemTest, TranslatesAUIDToItsDevice) {
  auto lookup = [&](const char* uid) {
    cf::StringRef ref = cf::stringCreate(uid);
    // A start value that is neither answer, so a lookup that succeeds without writing its result
    // is noticed.
    AudioObjectID found = 77;
    std::uint32_t size = sizeof found;
    // The qualifier holds the bytes of the string reference itself, not the characters, so the
    // reference may be released only after the call.
    const Status s = system.getPropertyData(kSystemObject, at("uidd"), size, &found,
                                            Qualifier(reinterpret_cast<const std::byte*>(&ref), sizeof ref));
    cf::release(ref);
    EXPECT_EQ(s, status::kOk);
    return found;
  };
  EXPECT_EQ(lookup("headset"), id("headset"));
  // An unknown UID is not an error: the status is still kOk and the answer is the unknown object.
  EXPECT_EQ(lookup("nobody"), kUnknownObject);
}

TEST_F(AudioSystemTest, HardwareDevicesAnswerTheirPropertiesPerScope) {
  const AudioObjectID spk = id("spk"), mic = id("mic");
  EXPECT_EQ(getStringProperty(system, spk, at("lnam")), "Speakers");
  EXPECT_EQ(getStringProperty(system, spk, at("uid ")), "spk");
  EXPECT_EQ(getProperty<FourCC>(system, spk, at("tran")), transport::kBuiltIn);
  EXPECT_EQ(getProperty<double>(system, spk, at("nsrt")), 48000.0);
  EXPECT_EQ(getProperty<std::uint32_t>(system, spk, at("ltnc", scope::kOutput)), 10u);
  EXPECT_EQ(getProperty<std::uint32_t>(system, spk, at("saft", scope::kOutput)), 5u);
  EXPECT_EQ(getProperty<std::uint32_t>(system, spk, at("fsiz")), 512u);
  EXPECT_EQ(getProperty<std::uint32_t>(system, spk, at("livn")), 1u);
  EXPECT_EQ(system.streamBufferCount(spk, scope::kOutput), 1u);
  EXPECT_EQ(system.streamBufferCount(spk, scope::kInput), 0u);
  EXPECT_EQ(system.streamBufferCount(mic, scope::kInput), 1u);
  // The microphone has no output side, so even a common property is unknown in that scope.
  EXPECT_EQ(getProperty<std::uint32_t>(system, mic, at("ltnc", scope::kOutput)).error(), status::kUnknownProperty);
  EXPECT_EQ(getProperty<float>(system, spk, at("vmvc", scope::kOutput)), 1.0f);
  // Elements count channels from 1, so 2 is the last one of this stereo device and 3 does not
  // exist.
  EXPECT_EQ(getProperty<float>(system, spk, at("volm", scope::kOutput, 2)), 1.0f);
  EXPECT_FALSE(system.hasProperty(spk, at("volm", scope::kOutput, 3)));
  bool settable = false;
  EXPECT_EQ(system.isPropertySettable(spk, at("mute", scope::kOutput), settable), status::kOk);
  EXPECT_TRUE(settable);
  // Mute belongs to the output scope alone; asking in the global scope finds no such property.
  EXPECT_EQ(system.isPropertySettable(spk, at("mute", scope::kGlobal), settable), status::kUnknownProperty);
  // The object is checked first, so a bad id is reported before the selector or the value type
  // matters.
  EXPECT_EQ(getProperty<std::uint32_t>(system, 4242, at("lnam")).error(), status::kBadObject);
  EXPECT_EQ(getProperty<std::uint32_t>(system, spk, at("zzzz")).error(), status::kUnknownProperty);

  std::uint32_t small = 0;
  // Two bytes are offered for a four-byte value, which must be refused instead of cut short.
  std::uint32_t size = 2;
  EXPECT_EQ(system.getPropertyData(spk, at("fsiz"), size, &small), status::kBadPropertySize);

  const auto streams = getArrayProperty<AudioObjectID>(system, spk, at("stm#", scope::kOutput));
  ASSERT_TRUE(streams);
  ASSERT_EQ(streams->size(), 1u);
  EXPECT_EQ(getProperty<std::uint32_t>(system, streams->front(), at("sdir")), 0u);
  // The link runs both ways: the device lists the stream and the stream names its device.
  EXPECT_EQ(getProperty<AudioObjectID>(system, streams->front(), at("stdv")), spk);
  EXPECT_EQ(getProperty<plugin::StreamFormat>(system, streams->front(), at("sfmt"))->channelsPerFrame, 2u);
}

TEST_F(AudioSystemTest, ChangesMadeByTestsAndClientsNotifyLikeThePlatform) {
  const AudioObjectID spk = id("spk");
  HardwareDevice& speakers = *system.hardwareDevice(spk);
  watch(spk);
  speakers.setName("Renamed");
  // The same name again is no change and must add nothing to the log.
  speakers.setName("Renamed");
  EXPECT_EQ(speakers.setNominalSampleRate(44100.0), status::kOk);
  // A rate the device does not offer, a buffer of 4 frames and a client's attempt to set the name
  // are all refused, so none of them appears in the expected list.
  EXPECT_EQ(speakers.setNominalSampleRate(50000.0), status::kIllegalOperation);
  EXPECT_EQ(setProperty(system, spk, at("vmvc", scope::kOutput), 0.25f), status::kOk);
  EXPECT_EQ(setProperty(system, spk, at("mute", scope::kOutput), std::uint32_t{1}), status::kOk);
  EXPECT_EQ(setProperty(system, spk, at("fsiz"), std::uint32_t{4}), status::kIllegalOperation);
  EXPECT_EQ(setProperty(system, spk, at("lnam"), std::uint32_t{4}), status::kUnsupportedOperation);
  queue.runPending();

  std::vector<PropertyAddress> seen;
  for (const auto& c : changes) seen.push_back(c.second);
  // Name and rate are announced in the global and the output scope. The one volume setting also
  // announces both channels, since each channel's volume follows it.
  const std::vector<PropertyAddress> expected = {
      at("lnam"), at("lnam", scope::kOutput), at("nsrt"), at("nsrt", scope::kOutput),
      at("vmvc", scope::kOutput), at("volm", scope::kOutput, 1), at("volm", scope::kOutput, 2),
      at("mute", scope::kOutput)};
  EXPECT_EQ(seen, expected);
  EXPECT_EQ(getStringProperty(system, spk, at("lnam")), "Renamed");
  // Mute brings the gain to zero but keeps the volume, so unmuting below gives 0.25 again without
  // setting it anew.
  EXPECT_EQ(speakers.outputGain(), 0.0f);
  EXPECT_EQ(setProperty(system, spk, at("mute", scope::kOutput), std::uint32_t{0}), status::kOk);
  EXPECT_EQ(speakers.outputGain(), 0.25f);
}

TEST_F(AudioSystemTest, TheSimulatedSystemRootLivesInTheUsersDataFolder) {
  ::setenv("XDG_DATA_HOME", "/data/me", 1);
  // XDG_DATA_HOME comes first when set; without it the path is built from HOME and .local/share.
  // The variables are read at each call.
  EXPECT_EQ(AudioSystem::defaultSystemRoot(), "/data/me/Pelorin/system");
  ::unsetenv("XDG_DATA_HOME");
  ::setenv("HOME", "/home/me", 1);
  EXPECT_EQ(AudioSystem::defaultSystemRoot(), "/home/me/.local/share/Pelorin/system");
}

TEST_F(AudioSystemTest, UnpluggingTheDefaultDeviceMovesTheRoleAndTellsListeners) {
  watch(kSystemObject);
  const AudioObjectID spk = id("spk");
  system.removeHardwareDevice(spk);
  // The headset takes over because the microphone, though listed earlier, has no output.
  EXPECT_EQ(system.defaultOutputDevice(), id("headset"));
  EXPECT_EQ(getProperty<std::uint32_t>(system, spk, at("livn")).error(), status::kBadObject);
  queue.runPending();
  // Further changes may follow, so only the first two are fixed: the device list is announced
  // before the role, and a listener told of the new default can already have seen the list change.
  ASSERT_GE(changes.size(), 2u);
  EXPECT_EQ(changes[0].second, at("dev#"));
  EXPECT_EQ(changes[1].second, at("dOut"));

  HardwareDevice& added = system.addHardwareDevice(device("USB DAC", "dac", 2, 0));
  // A device added later goes to the end of the list.
  EXPECT_EQ(getArrayProperty<AudioObjectID>(system, kSystemObject, at("dev#"))->back(), added.id());
  EXPECT_EQ(system.defaultOutputDevice(), id("headset"));  // a new device does not take the role
}

}  // namespace
}  // namespace pelorin::sim
