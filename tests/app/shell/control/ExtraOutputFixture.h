#pragma once
// The engine fixture's machine with one more output device, named as the
// test needs (names with quotation marks or markup).
#include <string>

#include "support/EngineFixture.h"

namespace pelorin::testing {

class ExtraOutputFixture : public EngineFixture {
 protected:
  audio::AudioEngine& makeEngineWithOutput(const std::string& name) {
    sim::AudioSystem::Options o;
    auto extra = speakersConfig();
    extra.name = name;
    extra.uid = "extra";
    o.hardware.devices = {speakersConfig(), microphoneConfig(), extra};
    o.clock = &clock;
    o.pluginFolder = driver->pluginFolder();
    system = std::make_unique<sim::AudioSystem>(o);
    return makeEngine();
  }
};

}  // namespace pelorin::testing
