#pragma once
// A simulated audio system whose one output device, "Speakers" (uid "spk"),
// records what it plays into memory: for tests of players that play into
// the default output.
#include "AudioClock.h"
#include "MemorySink.h"
#include "hal/AudioSystem.h"

namespace pelorin::testing {

inline sim::AudioSystem::Options memorySpeakers(sim::AudioClock& clock, std::size_t frames = 48000 * 2) {
  sim::AudioSystem::Options options;
  sim::HardwareDeviceConfig speakers;
  speakers.name = "Speakers";
  speakers.uid = "spk";
  speakers.outputChannels = 2;
  speakers.bufferFrameSize = 512;
  speakers.sink.kind = sim::HardwareDeviceConfig::Sink::Kind::Memory;
  speakers.sink.memoryFrames = frames;
  options.hardware.devices = {speakers};
  options.clock = &clock;
  return options;
}

// What the speakers of such a system recorded.
inline sim::MemorySink& speakerSink(sim::AudioSystem& system) {
  return static_cast<sim::MemorySink&>(*system.hardwareDeviceByUID("spk")->sink());
}

}  // namespace pelorin::testing
