#pragma once
// A simulated machine for engine tests: speakers (latency 10, safety offset
// 5, 512-frame buffers, a memory sink) and a microphone on a manual audio
// clock, optionally with the real PelorinDriver installed, a manual main
// queue, the engine's data folder in a temporary place and the log captured.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>

#include "AudioEngine.h"
#include "MemorySink.h"
#include "hal/PropertyAccess.h"
#include "queue/ManualMainQueue.h"
#include "support/InstalledDriver.h"

namespace pelorin::testing {

class EngineFixture : public ::testing::Test {
 public:
  explicit EngineFixture(bool withDriver = true) {
    if (withDriver) driver.emplace();
    ::setenv("XDG_DATA_HOME", ::testing::TempDir().c_str(), 1);
    log::setSink(logs);
  }
  ~EngineFixture() override {
    engine.reset();
    system.reset();
    log::setSink(nullptr);
  }

  static sim::HardwareDeviceConfig speakersConfig() {
    sim::HardwareDeviceConfig c;
    c.name = "Speakers";
    c.uid = "spk";
    c.outputChannels = 2;
    c.latency = 10;
    c.safetyOffset = 5;
    c.bufferFrameSize = 512;
    c.sink.kind = sim::HardwareDeviceConfig::Sink::Kind::Memory;
    c.sink.memoryFrames = 48000 * 12;
    return c;
  }
  static sim::HardwareDeviceConfig microphoneConfig() {
    sim::HardwareDeviceConfig c;
    c.name = "Microphone";
    c.uid = "mic";
    c.inputChannels = 1;
    return c;
  }

  // The machine, before the engine exists; tests may change it first.
  sim::AudioSystem& makeSystem() {
    sim::AudioSystem::Options o;
    o.hardware.devices = {speakersConfig(), microphoneConfig()};
    o.clock = &clock;
    if (driver) o.pluginFolder = driver->pluginFolder();
    system = std::make_unique<sim::AudioSystem>(o);
    return *system;
  }
  audio::AudioEngine& makeEngine() {
    if (!system) makeSystem();
    logs->clear();
    engine = std::make_unique<audio::AudioEngine>(*system, queue);
    return *engine;
  }

  sim::HardwareDevice& speakers() { return *system->hardwareDeviceByUID("spk"); }
  sim::MemorySink& sink() { return static_cast<sim::MemorySink&>(*speakers().sink()); }
  sim::AudioObjectID virtualDevice() { return system->deviceForUID(audio::AudioEngine::kVirtualDeviceUID); }
  std::vector<std::string> engineLog() const {
    std::vector<std::string> lines;
    for (const auto& r : logs->records())
      if (r.category == "AudioEngine") lines.push_back(r.message);
    return lines;
  }
  // The output ring as the driver created it.
  ring::PelorinSharedAudio& ringFile() {
    if (!ringMapping)
      ringMapping.emplace(*audio::SharedRingFile::open(driver->ringDir() / "pelorin_audio.shm",
                                                       audio::SharedRingFile::Access::ReadOnly));
    return *static_cast<ring::PelorinSharedAudio*>(ringMapping->data());
  }

  std::optional<InstalledDriver> driver;
  std::shared_ptr<log::CaptureSink> logs = std::make_shared<log::CaptureSink>();
  sim::ManualAudioClock clock{0};
  ManualMainQueue queue;
  std::unique_ptr<sim::AudioSystem> system;
  std::unique_ptr<audio::AudioEngine> engine;
  std::optional<audio::SharedRingFile> ringMapping;
};

}  // namespace pelorin::testing
