#include "AudioHardwareConfig.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

namespace pelorin::sim {
namespace {

TEST(AudioHardwareConfig, BuiltInDefaultIsSpeakersAndAMicrophone) {
  const auto config = AudioHardwareConfig::builtInDefault();
  ASSERT_EQ(config.devices.size(), 2u);
  EXPECT_EQ(config.devices[0].outputChannels, 2u);
  EXPECT_EQ(config.devices[0].inputChannels, 0u);
  EXPECT_EQ(config.devices[1].outputChannels, 0u);
  EXPECT_GT(config.devices[1].inputChannels, 0u);
  EXPECT_NE(config.devices[0].uid, config.devices[1].uid);
}

TEST(AudioHardwareConfig, ParsesEveryField) {
  const auto config = AudioHardwareConfig::parse(R"({
    "devices": [
      {"name": "Desk Speakers", "uid": "desk", "manufacturer": "Acme", "transport": "usb ", "output": 2,
       "sampleRate": 44100, "sampleRates": [44100, 48000], "bufferFrameSize": 256, "latency": 10,
       "safetyOffset": 5, "volume": 0.5, "mute": true, "clockErrorPpm": -150,
       "sink": {"type": "wav", "path": "/tmp/x.wav"}},
      {"name": "Headset", "uid": "headset", "output": 2, "input": 1, "sink": {"type": "memory", "frames": 4800},
       "source": {"type": "tone", "frequency": 1000, "amplitude": 0.25}}
    ],
    "defaultOutput": "headset", "defaultInput": "headset",
    "applications": [{"play": "tone", "frequency": 220}, {"play": "wav", "path": "/tmp/a.wav", "device": "desk"}]
  })");
  ASSERT_TRUE(config) << config.error();
  const auto& desk = config->devices[0];
  EXPECT_EQ(desk.manufacturer, "Acme");
  EXPECT_EQ(desk.transportType, transport::kUSB);
  EXPECT_EQ(desk.nominalSampleRate, 44100.0);
  EXPECT_EQ(desk.availableSampleRates, (std::vector<double>{44100, 48000}));
  EXPECT_EQ(desk.bufferFrameSize, 256u);
  EXPECT_EQ(desk.latency, 10u);
  EXPECT_EQ(desk.safetyOffset, 5u);
  EXPECT_EQ(desk.volume, 0.5f);
  EXPECT_TRUE(desk.muted);
  EXPECT_EQ(desk.clockErrorPpm, -150.0);
  EXPECT_EQ(desk.sink.kind, HardwareDeviceConfig::Sink::Kind::WavFile);
  EXPECT_EQ(desk.sink.path, "/tmp/x.wav");
  const auto& headset = config->devices[1];
  EXPECT_EQ(headset.sink.kind, HardwareDeviceConfig::Sink::Kind::Memory);
  EXPECT_EQ(headset.sink.memoryFrames, 4800u);
  EXPECT_EQ(headset.source.kind, HardwareDeviceConfig::Source::Kind::Tone);
  EXPECT_EQ(headset.source.frequency, 1000.0);
  EXPECT_EQ(config->defaultOutputUID, "headset");
  ASSERT_EQ(config->applications.size(), 2u);
  EXPECT_EQ(config->applications[0].frequency, 220.0);
  EXPECT_EQ(config->applications[1].kind, SimulatedApplicationConfig::Kind::WavFile);
  EXPECT_EQ(config->applications[1].deviceUID, "desk");
}

TEST(AudioHardwareConfig, RejectsBadInputWithTheEntryItConcerns) {
  const struct {
    const char* json;
    const char* error;
  } cases[] = {
      {"{", "not valid JSON"},
      {"[]", "configuration: must be an object"},
      {R"({"devices": []})", "devices: must be a non-empty array"},
      {R"({"devices": [{"uid": "a", "output": 2}]})", "devices[0].name: is required"},
      {R"({"devices": [{"name": "A", "uid": "a"}]})", "devices[0]: needs \"output\" or \"input\" channels"},
      {R"({"devices": [{"name": "A", "uid": "a", "output": 2, "colour": 1}]})", "devices[0]: unknown key \"colour\""},
      {R"({"devices": [{"name": "A", "uid": "a", "output": 2}, {"name": "B", "uid": "a", "output": 2}]})",
       "devices[1].uid: is used by another device"},
      {R"({"devices": [{"name": "A", "uid": "a", "output": 2, "bufferFrameSize": 8}]})",
       "devices[0].bufferFrameSize: must be a whole number from 16 to 8192"},
      {R"({"devices": [{"name": "A", "uid": "a", "output": 2, "sampleRate": 96000, "sampleRates": [48000]}]})",
       "devices[0].sampleRate: must be one of \"sampleRates\""},
      {R"({"devices": [{"name": "A", "uid": "a", "output": 2, "transport": "usb"}]})",
       "devices[0].transport: must be a four-character code such as \"bltn\" or \"usb \""},
      {R"({"devices": [{"name": "A", "uid": "a", "output": 2, "volume": 2}]})",
       "devices[0].volume: must be a number from 0 to 1"},
      {R"({"devices": [{"name": "A", "uid": "a", "input": 1, "sink": {"type": "null"}}]})",
       "devices[0].sink: only output devices have a sink"},
      {R"({"devices": [{"name": "A", "uid": "a", "output": 2, "sink": {"type": "alsa"}}]})",
       "devices[0].sink.type: must be \"null\", \"wav\" or \"memory\""},
      {R"({"devices": [{"name": "A", "uid": "a", "output": 2, "sink": {"type": "wav"}}]})",
       "devices[0].sink.path: is required"},
      {R"({"devices": [{"name": "A", "uid": "a", "output": 2}], "defaultInput": "a"})",
       "defaultInput: \"a\" is not an input device of \"devices\""},
      {R"({"devices": [{"name": "A", "uid": "a", "output": 2}], "applications": [{"play": "noise"}]})",
       "applications[0].play: must be \"tone\" or \"wav\""},
  };
  for (const auto& tc : cases) {
    const auto config = AudioHardwareConfig::parse(tc.json);
    ASSERT_FALSE(config) << tc.json;
    EXPECT_EQ(config.error(), tc.error) << tc.json;
  }
}

TEST(AudioHardwareConfig, EnvironmentNamesTheFileAndFallsBackToTheDefault) {
  const auto file = ::testing::TempDir() + "/audio-config.json";
  std::ofstream(file) << R"({"devices": [{"name": "Only", "uid": "only", "output": 2}]})";
  ::setenv(AudioHardwareConfig::kEnvironmentVariable, file.c_str(), 1);
  auto config = AudioHardwareConfig::fromEnvironment();
  ASSERT_TRUE(config) << config.error();
  EXPECT_EQ(config->devices.at(0).name, "Only");

  ::setenv(AudioHardwareConfig::kEnvironmentVariable, "/nonexistent/audio.json", 1);
  config = AudioHardwareConfig::fromEnvironment();
  ASSERT_FALSE(config);
  EXPECT_EQ(config.error(), "/nonexistent/audio.json: cannot be read");

  ::unsetenv(AudioHardwareConfig::kEnvironmentVariable);
  config = AudioHardwareConfig::fromEnvironment();
  ASSERT_TRUE(config);
  EXPECT_EQ(config->devices.size(), 2u);
}

}  // namespace
}  // namespace pelorin::sim
