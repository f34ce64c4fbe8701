// The private server's sinks and sources as the audio system's devices:
// the machine's speakers, headset and microphone are there with their
// names, transports and rates; a null sink that says no bus is virtual; the
// default roles follow the server and setting one sets the server's
// configured default; a sink plugged in or removed, a new graph rate and a
// volume changed elsewhere reach the listeners; nodes that announce
// nonsense are refused and the rest stays.
#include "AudioSystemChoice.h"
#include "support/ServerSystem.h"

namespace pelorin::sim::pw {
namespace {

class ServerDevices : public ServerSystem {};

using testing::Json;
using testing::runTool;

TEST_F(ServerDevices, TheServersSinksAndSourcesAreTheDevices) {
  struct Case {
    const char* uid;
    const char* name;
    FourCC transport;
    FourCC scope;
  };
  for (const Case& c : {Case{"speakers_builtin", "Altavoces internos", transport::kBuiltIn, scope::kOutput},
                        Case{"speakers_usb", "USB Audio", transport::kUSB, scope::kOutput},
                        Case{"mic_feed", "mic feed", transport::kVirtual, scope::kOutput},
                        Case{"mic_builtin", "Micrófono interno", transport::kBuiltIn, scope::kInput}}) {
    SCOPED_TRACE(c.uid);
    const AudioObjectID id = device(c.uid);
    ASSERT_NE(id, kUnknownObject);
    EXPECT_EQ(name(id), c.name);
    EXPECT_EQ(property<FourCC>(id, selector::kTransportType), c.transport);
    EXPECT_EQ(property<double>(id, selector::kNominalSampleRate), 48000.0);
    EXPECT_EQ(system->streamBufferCount(id, c.scope), 1u);
    EXPECT_EQ(system->streamBufferCount(id, c.scope == scope::kOutput ? scope::kInput : scope::kOutput), 0u);
  }
  // The loopback's own streams are no devices; the driver's device is one,
  // but as a plug-in device, not as a node of the server.
  EXPECT_EQ(device("mic_feed_capture"), kUnknownObject);
  EXPECT_NE(device("PelorinDevice_UID"), kUnknownObject);
  EXPECT_EQ(system->hardwareDevice(device("PelorinDevice_UID")), nullptr);
}

TEST_F(ServerDevices, WithAServerAnsweringItIsChosenAndTheLogSaysItsVersion) {
  ::unsetenv("PELORIN_AUDIO_SYSTEM");
  ::unsetenv("PELORIN_AUDIO_CONFIG");
  const auto choice = chooseAudioSystem({}, 5.0);
  ASSERT_TRUE(choice) << choice.error();
  EXPECT_NE(choice->server, nullptr);
  EXPECT_EQ(choice->logLine.rfind("Audio system: PipeWire 0.3.", 0), 0u) << choice->logLine;
}

TEST_F(ServerDevices, TheDefaultRolesAreTheServersAndSettingOneSetsTheServersConfiguredDefault) {
  EXPECT_EQ(system->defaultOutputDevice(), device("speakers_builtin"));
  EXPECT_EQ(system->defaultInputDevice(), device("mic_builtin"));

  Heard heard(*system, queue, kSystemObject, {selector::kDefaultOutput, scope::kGlobal, kMainElement});
  const AudioObjectID usb = device("speakers_usb");
  ASSERT_EQ(setProperty(*system, kSystemObject, {selector::kDefaultOutput, scope::kGlobal, kMainElement}, usb),
            status::kOk);
  EXPECT_TRUE(testing::waitUntil([] { return testing::defaultMetadata("default.configured.audio.sink") == "speakers_usb"; }));
  EXPECT_TRUE(testing::waitUntil([] { return testing::defaultMetadata("default.audio.sink") == "speakers_usb"; }));
  EXPECT_TRUE(settle([&] { return heard.count() >= 1; }));
  EXPECT_EQ(system->defaultOutputDevice(), usb);

  // Chosen in the desktop's settings: the system follows and says so.
  const std::string builtin = testing::nodeId("speakers_builtin");
  const std::string said = runTool("wpctl set-default " + builtin);
  EXPECT_TRUE(settle([&] { return system->defaultOutputDevice() == device("speakers_builtin"); }))
      << builtin << " " << said << runTool("pw-metadata -n default 0");
  EXPECT_GE(heard.count(), 2);

  // The driver's device takes the role as its sink node.
  const AudioObjectID virtualDevice = device("PelorinDevice_UID");
  ASSERT_EQ(setProperty(*system, kSystemObject, {selector::kDefaultOutput, scope::kGlobal, kMainElement},
                        virtualDevice),
            status::kOk);
  EXPECT_TRUE(testing::waitUntil([] { return testing::defaultMetadata("default.audio.sink") == "PelorinDevice_UID"; }));
  EXPECT_TRUE(settle([&] { return system->defaultOutputDevice() == virtualDevice; }));
}

TEST_F(ServerDevices, ASinkPluggedInOrRemovedWhileRunningReachesTheListeners) {
  Heard heard(*system, queue, kSystemObject, {selector::kDeviceList, scope::kGlobal, kMainElement});
  const std::string created = runTool(
      "pw-cli create-node adapter '{ factory.name = support.null-audio-sink node.name = hotplug_usb "
      "node.description = \"Auriculares USB\" media.class = Audio/Sink audio.position = [ FL FR ] "
      "device.bus = usb object.linger = true }'");
  ASSERT_TRUE(settle([&] { return device("hotplug_usb") != kUnknownObject; })) << created;
  EXPECT_GE(heard.count(), 1);
  const AudioObjectID plugged = device("hotplug_usb");
  EXPECT_EQ(name(plugged), "Auriculares USB");
  EXPECT_EQ(property<FourCC>(plugged, selector::kTransportType), transport::kUSB);

  const int before = heard.count();
  runTool("pw-cli destroy hotplug_usb");
  EXPECT_TRUE(settle([&] { return device("hotplug_usb") == kUnknownObject; }));
  EXPECT_TRUE(settle([&] { return heard.count() > before; }));
  EXPECT_FALSE(system->hardwareDevice(plugged));
}

TEST_F(ServerDevices, ANewGraphRateReachesTheRateListeners) {
  const AudioObjectID speakers = device("speakers_builtin");
  Heard heard(*system, queue, speakers, {selector::kNominalSampleRate, scope::kGlobal, kMainElement});
  runTool("pw-metadata -n settings 0 clock.force-rate 44100");
  EXPECT_TRUE(settle([&] { return property<double>(speakers, selector::kNominalSampleRate) == 44100.0; }));
  EXPECT_GE(heard.count(), 1);
  runTool("pw-metadata -n settings 0 clock.force-rate 0");
  EXPECT_TRUE(settle([&] { return property<double>(speakers, selector::kNominalSampleRate) == 48000.0; }));
}

TEST_F(ServerDevices, VolumeAndMuteAreTheNodesBothWays) {
  const AudioObjectID usb = device("speakers_usb");
  const PropertyAddress volume{selector::kVirtualMainVolume, scope::kOutput, kMainElement};
  const PropertyAddress mute{selector::kMute, scope::kOutput, kMainElement};
  ASSERT_EQ(setProperty(*system, usb, volume, 0.5f), status::kOk);
  EXPECT_TRUE(testing::waitUntil([] {
    const auto v = testing::channelVolumes("speakers_usb");
    return v.size() == 2 && std::abs(v[0] - 0.125f) < 1e-4f && std::abs(v[1] - 0.125f) < 1e-4f;
  }));
  ASSERT_EQ(setProperty(*system, usb, mute, std::uint32_t{1}), status::kOk);
  EXPECT_TRUE(testing::waitUntil([] {
    const Json props = testing::nodeParams("speakers_usb", "Props");
    return props.is_array() && !props.empty() && props[0].value("mute", false);
  }));

  // Changed in the desktop's mixer: the device shows it and says so.
  Heard heard(*system, queue, usb, volume);
  const std::string id = testing::nodeId("speakers_usb");
  runTool("wpctl set-volume " + id + " 0.8");
  runTool("wpctl set-mute " + id + " 0");
  EXPECT_TRUE(settle([&] {
    const auto v = property<float>(usb, selector::kVirtualMainVolume, scope::kOutput);
    return v && std::abs(*v - 0.8f) < 0.01f;
  }));
  EXPECT_GE(heard.count(), 1);
  EXPECT_TRUE(settle([&] { return property<std::uint32_t>(usb, selector::kMute, scope::kOutput) == 0u; }));
}

TEST_F(ServerDevices, NodesThatAnnounceNonsenseAreRefusedAndTheRestStays) {
  for (const char* props : {"node.name = bad_rate audio.rate = 0", "node.name = bad_channels audio.channels = 1000000",
                            "node.name = bad_rate_text audio.rate = fast"}) {
    // The server makes these nodes all the same; this program must not.
    runTool(std::string("pw-cli create-node adapter '{ factory.name = support.null-audio-sink media.class = Audio/Sink "
                        "object.linger = true ") + props + " }'");
  }
  runTool("pw-cli create-node adapter '{ factory.name = support.null-audio-sink media.class = Audio/Sink "
          "object.linger = true node.name = fine_after device.bus = usb }'");
  ASSERT_TRUE(settle([&] { return device("fine_after") != kUnknownObject; }));
  for (const char* made : {"bad_rate", "bad_channels", "bad_rate_text"}) ASSERT_TRUE(testing::nodeInfo(made).is_object()) << made;
  for (const char* refused : {"bad_rate", "bad_channels", "bad_rate_text"}) EXPECT_EQ(device(refused), kUnknownObject) << refused;
  EXPECT_NE(device("speakers_builtin"), kUnknownObject);
}

}  // namespace
}  // namespace pelorin::sim::pw
