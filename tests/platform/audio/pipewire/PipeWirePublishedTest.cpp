// The driver's device published on the server: a sink where applications
// play (their mix reaches the driver's output ring) and a source where they
// record what the driver serves from the microphone ring; a unit of the
// program playing to the device goes through the server like any
// application; installing the driver again reloads it and publishes its
// device again while the server itself keeps running.
#include <thread>

#include "support/ServerSystem.h"

namespace pelorin::sim::pw {
namespace {

using testing::runTool;

class ServerPublished : public ServerSystem {
 protected:
  std::uint64_t levelInRing(MappedRing<ring::PelorinSharedAudio>& ring, double frequency, double expected) {
    return std::abs(steadyLevel(ring.latest(24000), frequency) - expected) < 0.01;
  }
};

// Feeds the microphone ring at the pace a capture would, as the engine does.
class MicrophoneFeed {
 public:
  MicrophoneFeed(const std::filesystem::path& path, double frequency, float amplitude)
      : ring_(path), thread_([this, frequency, amplitude] { run(frequency, amplitude); }) {}
  ~MicrophoneFeed() {
    stop_ = true;
    thread_.join();
  }

 private:
  void run(double frequency, float amplitude) {
    std::uint64_t frame = 0;
    const auto start = std::chrono::steady_clock::now();
    while (!stop_) {
      const auto due = static_cast<std::uint64_t>(
          std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() * 48000);
      for (; frame < due; ++frame) {
        const auto s = static_cast<float>(amplitude * std::sin(2 * std::numbers::pi * frequency * frame / 48000.0));
        ring_->samples[(frame % ring::kCapacity) * 2] = s;
        ring_->samples[(frame % ring::kCapacity) * 2 + 1] = s;
      }
      ring::atomicField(ring_->writeHead).store(static_cast<std::int64_t>(frame), std::memory_order_release);
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }

  MappedRing<ring::PelorinSharedMic> ring_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

TEST_F(ServerPublished, TheDriversDeviceIsASinkAndASourceNamedAfterIt) {
  const Json sink = testing::nodeProps("PelorinDevice_UID");
  ASSERT_TRUE(sink.is_object());
  EXPECT_EQ(sink.value("media.class", ""), "Audio/Sink");
  EXPECT_EQ(sink.value("node.description", ""), "Pelorin");
  const Json source = testing::nodeProps("PelorinDevice_UID.input");
  ASSERT_TRUE(source.is_object());
  EXPECT_EQ(source.value("media.class", ""), "Audio/Source");
  EXPECT_EQ(source.value("node.description", ""), "Pelorin");
  // The desktop's own tool lists it among the sinks.
  EXPECT_NE(runTool("wpctl status").find("Pelorin"), std::string::npos);
}

TEST_F(ServerPublished, WhatApplicationsPlayToItReachesTheOutputRing) {
  writeTone(scratch / "song.wav", 1000.0, 0.3, 20.0);
  MappedRing<ring::PelorinSharedAudio> ring(driver.ringDir() / "pelorin_audio.shm");
  ASSERT_TRUE(ring.mapped());
  const std::int64_t before = ring.writeHead();
  auto app = testing::playFile(scratch / "song.wav", "PelorinDevice_UID");
  ASSERT_TRUE(testing::waitUntil([&] { return ring.writeHead() - before > 96000; }));
  EXPECT_NEAR(steadyLevel(ring.latest(48000), 1000.0), 0.3, 0.005);
}

// The latency of the ports of the node named `node` (input ports), in frames.
std::vector<std::uint32_t> portLatencies(const std::string& node) {
  const std::string id = testing::nodeId(node);
  std::vector<std::uint32_t> frames;
  for (const auto& object : testing::serverObjects()) {
    if (!object.is_object() || object.value("type", "") != "PipeWire:Interface:Port") continue;
    const Json info = object.value("info", Json());
    if (!info.is_object() || info.value("direction", "") != "input") continue;
    if (!info["props"].is_object() || info["props"].value("node.id", Json()).dump() != id) continue;
    if (!info["params"].is_object() || !info["params"]["Latency"].is_array()) continue;
    for (const auto& l : info["params"]["Latency"])
      if (l.value("direction", "") == "Input") frames.push_back(l.value("minRate", 0u));
  }
  return frames;
}

TEST_F(ServerPublished, ApplicationsAreToldTheLatencyThePipelineBehindTheSinkReports) {
  writeTone(scratch / "song.wav", 1000.0, 0.3, 20.0);
  MappedRing<ring::PelorinSharedAudio> ring(driver.ringDir() / "pelorin_audio.shm");
  ASSERT_TRUE(ring.mapped());
  auto app = testing::playFile(scratch / "song.wav", "PelorinDevice_UID");
  // What the engine does once it plays: the pipeline's latency in the ring.
  ring::atomicField(ring->reportedLatency).store(3456, std::memory_order_relaxed);
  EXPECT_TRUE(testing::waitUntil([] {
    const auto latencies = portLatencies("PelorinDevice_UID");
    return !latencies.empty() && std::all_of(latencies.begin(), latencies.end(), [](auto f) { return f == 3456; });
  })) << testing::runTool("pw-dump " + testing::nodeId("PelorinDevice_UID"));
}

TEST_F(ServerPublished, RecordingFromItGivesTheMicrophoneRing) {
  MicrophoneFeed feed(driver.ringDir() / "pelorin_mic.shm", 660.0, 0.2f);
  EXPECT_NEAR(steadyLevel(testing::listen("PelorinDevice_UID.input", 2.0, scratch.path(), false), 660.0), 0.2, 0.005);
}

TEST_F(ServerPublished, AUnitPlayingToTheDeviceGoesThroughTheServer) {
  MappedRing<ring::PelorinSharedAudio> ring(driver.ringDir() / "pelorin_audio.shm");
  ASSERT_TRUE(ring.mapped());
  Tone tone{440.0, 0.2f};
  auto unit = startTone(device("PelorinDevice_UID"), tone);
  ASSERT_TRUE(unit->isRunning());
  const std::int64_t before = ring.writeHead();
  ASSERT_TRUE(testing::waitUntil([&] { return ring.writeHead() - before > 96000; }));
  EXPECT_NEAR(steadyLevel(ring.latest(48000), 440.0), 0.2, 0.005);
  // The program is one of the device's clients while it plays, and its
  // stream is no application of the device.
  EXPECT_EQ(server_->applicationClientCount(), 0u);
  unit->stop();
}

TEST_F(ServerPublished, InstallingTheDriverAgainPublishesItAgainWithoutRestartingTheServer) {
  const std::string pidFile = std::string(std::getenv("PELORIN_TEST_PIPEWIRE_DIR")) + "/pipewire.pid";
  const std::string server = runTool("cat " + pidFile);
  ASSERT_FALSE(server.empty());
  const std::string before = testing::nodeId("PelorinDevice_UID");
  ASSERT_NE(before, "0");
  const AudioObjectID oldDevice = device("PelorinDevice_UID");
  system->restartAudioServer();
  ASSERT_TRUE(testing::waitUntil([&] {
    const std::string now = testing::nodeId("PelorinDevice_UID");
    return now != "0" && now != before;
  }));
  EXPECT_TRUE(testing::nodeProps("PelorinDevice_UID.input").is_object());
  EXPECT_NE(device("PelorinDevice_UID"), kUnknownObject);
  EXPECT_NE(device("PelorinDevice_UID"), oldDevice);
  EXPECT_EQ(runTool("cat " + pidFile), server);
  EXPECT_EQ(::kill(std::stoi(server), 0), 0) << "the server still runs";
}

}  // namespace
}  // namespace pelorin::sim::pw
