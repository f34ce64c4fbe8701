#pragma once
// Which audio system the program runs on. PELORIN_AUDIO_SYSTEM=pipewire or
// =simulated forces one. Otherwise the session's PipeWire server is used
// when one answers and PELORIN_AUDIO_CONFIG names no simulated machine;
// else the simulated system. `logLine` says which, with the server's version
// or why there is none.
#include <expected>
#include <memory>
#include <string>

#include "ApplicationClients.h"
#include "AudioServer.h"

namespace pelorin::sim::pw {

struct AudioSystemChoice {
  std::unique_ptr<AudioServer> server;  // null: the simulated system
  std::string logLine;
};

// An error (PELORIN_AUDIO_SYSTEM forces a server that does not answer, or
// names no system) ends the program.
std::expected<AudioSystemChoice, std::string> chooseAudioSystem(const ClientFiles& files,
                                                                double answerTimeoutSeconds = 2.0);

}  // namespace pelorin::sim::pw
