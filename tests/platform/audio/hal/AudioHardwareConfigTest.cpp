/*
 * Checks how a simulated set of audio devices is described: by a built-in default, by JSON text,
 * or by a file that an environment variable names. Parsing yields either a configuration or one
 * error text that begins with the entry at fault, and loading a file puts its path in front. The
 * tests compare those texts in full, so a change of wording must be made here too. The file tests
 * write into the test's temporary folder, and the environment test changes a variable of the whole
 * process.
 */
#include "AudioHardwareConfig.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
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
  // Defaults and applications refer to devices by UID, so the two must differ.
  EXPECT_NE(config.devices[0].uid, config.devices[1].uid);
}

TEST(AudioHardwareConfig, ParsesEveryField) {
  // The first device sets nearly every optional field and the second leaves most of them out, so
  // both full and sparse entries must parse. The transport is a four-character code, which is why
  // "usb " has a trailing space.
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
  // One half is exact in binary, so the float can be compared for equality.
  EXPECT_EQ(desk.volume, 0.5f);
  EXPECT_TRUE(desk.muted);
  // The sign matters: the error of a clock may be negative.
  EXPECT_EQ(desk.clockErrorPpm, -150.0);
  EXPECT_EQ(desk.sink.kind, HardwareDeviceConfig::Sink::Kind::WavFile);
  EXPECT_EQ(desk.sink.path, "/tmp/x.wav");
  const auto& headset = config->devices[1];
  EXPECT_EQ(headset.sink.kind, HardwareDeviceConfig::Sink::Kind::Memory);
  EXPECT_EQ(headset.sink.memoryFrames, 4800u);
  EXPECT_EQ(headset.source.kind, HardwareDeviceConfig::Source::Kind::Tone);
  EXPECT_EQ(headset.source.frequency, 1000.0);
  // The default is the second device, so a parser that just took the first one would fail here.
  EXPECT_EQ(config->defaultOutputUID, "headset");
  ASSERT_EQ(config->applications.size(), 2u);
  EXPECT_EQ(config->applications[0].frequency, 220.0);
  EXPECT_EQ(config->applications[1].kind, SimulatedApplicationConfig::Kind::WavFile);
  // Applications keep the order of the text, and this UID refers back to the first device.
  EXPECT_EQ(config->applications[1].deviceUID, "desk");
}

// Most rows break a single rule in an otherwise valid text, so the expected message can come only
// from that rule. For the memory sink, 172,800,000 frames of 32 channels at four bytes a sample
// are 22,118,400,000 bytes, or 21093.75 MiB, reported rounded down as 21093. A three-letter "usb"
// is refused, while the padded "usb " passes in the test above.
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
      // 48000 * 3600 frames of 32 channels would be 22 GB allocated at start.
      {R"({"devices": [{"name": "A", "uid": "a", "output": 32, "sink": {"type": "memory", "frames": 172800000}}]})",
       "devices[0].sink.frames: needs 21093 MiB for 32 channels; the limit is 512 MiB"},
      {R"({"devices": [{"name": "A", "uid": "a", "output": 2}], "defaultInput": "a"})",
       "defaultInput: \"a\" is not an input device of \"devices\""},
      {R"({"devices": [{"name": "A", "uid": "a", "output": 2}], "applications": [{"play": "noise"}]})",
       "applications[0].play: must be \"tone\" or \"wav\""},
  };
  for (const auto& tc : cases) {
    const auto config = AudioHardwareConfig::parse(tc.json);
    // An assertion, because error() has a meaning only for a result that failed.
    ASSERT_FALSE(config) << tc.json;
    EXPECT_EQ(config.error(), tc.error) << tc.json;
  }
}

TEST(AudioHardwareConfig, EnvironmentNamesTheFileAndFallsBackToTheDefault) {
  const auto file = ::testing::TempDir() + "/audio-config.json";
  std::ofstream(file) << R"({"devices": [{"name": "Only", "uid": "only", "output": 2}]})";
  ::setenv(AudioHardwareConfig::kEnvironmentVariable, file.c_str(), 1);
  // The variable is read anew at each call, so the three settings in this test take effect one
  // after the other.
  auto config = AudioHardwareConfig::fromEnvironment();
  ASSERT_TRUE(config) << config.error();
  EXPECT_EQ(config->devices.at(0).name, "Only");

  ::setenv(AudioHardwareConfig::kEnvironmentVariable, "/nonexistent/audio.json", 1);
  config = AudioHardwareConfig::fromEnvironment();
  ASSERT_FALSE(config);
  // A named file that cannot be read is an error; falling back to the default here would hide a
  // mistyped path.
  EXPECT_EQ(config.error(), "/nonexistent/audio.json: cannot be read");

  ::unsetenv(AudioHardwareConfig::kEnvironmentVariable);
  config = AudioHardwareConfig::fromEnvironment();
  ASSERT_TRUE(config);
  // With the variable unset the built-in pair comes back, told from the file's single device by
  // its count.
  EXPECT_EQ(config->devices.size(), 2u);
}

// Only a regular file of at most 1 MiB is read: /dev/zero would be read
// until memory ran out, and a FIFO would wait for a writer for ever.
TEST(AudioHardwareConfig, ReadsOnlyARegularFileOfBoundedSize) {
  const std::filesystem::path dir = ::testing::TempDir() + "/config-files";
  std::filesystem::create_directories(dir);
  const auto fifo = dir / "fifo.json";
  // mkfifo() fails if the path exists, so a FIFO left by an interrupted run is removed first.
  std::filesystem::remove(fifo);
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const auto big = dir / "big.json";
  {
    // The inner scope closes the stream, so the whole text is on disk before it is loaded.
    std::ofstream out(big);
    out << R"({"devices": [{"name": "Only", "uid": "only", "output": 2}]})";
    // The padding alone fills the limit, so the file exceeds it by the length of the JSON in
    // front. Spaces are used because JSON allows them after the value, which the resize below
    // relies on.
    out << std::string(AudioHardwareConfig::kMaxFileBytes, ' ');
  }
  // Each path is refused for what it is, before its contents matter: the FIFO has no writer, and
  // the folder and /dev/zero hold no configuration to parse.
  const std::pair<std::filesystem::path, std::string> cases[] = {
      {"/dev/zero", "/dev/zero: is not a regular file"},
      {fifo, fifo.string() + ": is not a regular file"},
      {dir, dir.string() + ": is not a regular file"},
      {big, big.string() + ": is larger than 1 MiB"},
  };
  for (const auto& [path, error] : cases) {
    const auto config = AudioHardwareConfig::load(path);
    ASSERT_FALSE(config) << path;
    EXPECT_EQ(config.error(), error);
  }
  // The cut removes only trailing spaces, so the JSON stays whole and the size becomes the one
  // varying factor.
  std::filesystem::resize_file(big, AudioHardwareConfig::kMaxFileBytes);  // exactly the limit: read
  EXPECT_TRUE(AudioHardwareConfig::load(big)) << "a file of exactly 1 MiB";
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace pelorin::sim
