#pragma once
// Engine scenarios around the microphone: the simulated machine of
// EngineFixture plus a tone microphone, a simulated application that records
// from the virtual input through the plug-in host (the driver counts its
// reads in the microphone ring), and a loop that moves the audio clock and
// the main queue forward together in small slices of virtual time.
#include <chrono>
#include <functional>

#include "SimulatedRecorder.h"
#include "EngineFixture.h"

namespace pelorin::testing {

class MicrophoneFixture : public EngineFixture {
 public:
  static constexpr std::chrono::milliseconds kSlice{5};

  // Both clocks forward by `duration`, slice by slice; real-time log records
  // are written out afterwards.
  void run(std::chrono::milliseconds duration) {
    for (std::chrono::milliseconds t{0}; t < duration; t += kSlice) {
      clock.advance(std::chrono::duration_cast<std::chrono::nanoseconds>(kSlice).count());
      queue.advance(kSlice);
    }
    log::drainRealtime();
  }
  // Runs until `done` holds; returns the time it took, or `limit` and fails.
  std::chrono::milliseconds runUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    std::chrono::milliseconds t{0};
    for (; t < limit && !done(); t += kSlice) run(kSlice);
    EXPECT_TRUE(done()) << "not within " << limit.count() << " ms";
    return t;
  }

  // A microphone hearing a tone, added to the machine.
  sim::HardwareDevice& addToneMic(double rate, float amplitude = 0.5f, double frequency = 440.0) {
    sim::HardwareDeviceConfig c;
    c.name = "Tone Mic";
    c.uid = "tonemic";
    c.inputChannels = 1;
    c.nominalSampleRate = rate;
    c.availableSampleRates = {44100.0, 48000.0};
    c.source = {sim::HardwareDeviceConfig::Source::Kind::Tone, frequency, amplitude, {}};
    return system->addHardwareDevice(c);
  }
  sim::HardwareDevice& mic() { return *system->hardwareDeviceByUID("mic"); }

  // A new machine with a fresh driver installation, for a table's next case.
  sim::AudioSystem& freshMachine() {
    engine.reset();
    micMapping.reset();
    system.reset();
    driver.emplace();
    return makeSystem();
  }

  // The engine capturing from a new tone microphone while an application
  // records from the virtual input.
  audio::AudioEngine& captureFromToneMic(double rate) {
    if (!system) makeSystem();
    sim::HardwareDevice& toneMic = addToneMic(rate);
    audio::AudioEngine& e = makeEngine();
    e.setSelectedInputDeviceID(toneMic.id());
    startRecording();
    runUntil([&] { return e.isCapturingMic(); }, std::chrono::seconds(1));
    return e;
  }
  sim::HardwareDevice& toneMic() { return *system->hardwareDeviceByUID("tonemic"); }

  // An application starts or stops recording from the virtual input.
  std::shared_ptr<sim::SimulatedRecorder> startRecording(std::size_t capacityFrames = 48000 * 20) {
    const auto where = system->pluginBridge()->driverObject(virtualDevice());
    EXPECT_TRUE(where.has_value());
    auto recorder = std::make_shared<sim::SimulatedRecorder>(capacityFrames);
    const auto client = system->pluginHost()->attachClient(where->first, where->second, recorder);
    EXPECT_TRUE(client.has_value());
    recordingClient = client.value_or(0);
    return recorder;
  }
  void stopRecording() { EXPECT_EQ(system->pluginHost()->detachClient(recordingClient), sim::status::kOk); }

  std::filesystem::path micRingPath() const { return driver->ringDir() / "pelorin_mic.shm"; }
  // The microphone ring as the driver created it.
  ring::PelorinSharedMic& micRingFile() {
    if (!micMapping)
      micMapping.emplace(*audio::SharedRingFile::open(micRingPath(), audio::SharedRingFile::Access::ReadOnly));
    return *static_cast<ring::PelorinSharedMic*>(micMapping->data());
  }
  std::int64_t micWriteHead() { return ring::atomicField(micRingFile().writeHead).load(std::memory_order_acquire); }
  float micSample(std::int64_t frame, std::uint32_t channel) {
    auto& r = micRingFile();
    return r.samples[static_cast<std::uint64_t>(frame) % r.capacity * r.channelCount + channel];
  }

  bool logged(const std::string& line) const {
    const auto lines = engineLog();
    return std::find(lines.begin(), lines.end(), line) != lines.end();
  }
  std::size_t countLogged(const std::string& line) const {
    const auto lines = engineLog();
    return static_cast<std::size_t>(std::count(lines.begin(), lines.end(), line));
  }

  sim::IOClientId recordingClient = 0;
  std::optional<audio::SharedRingFile> micMapping;
};

}  // namespace pelorin::testing
