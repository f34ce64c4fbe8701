/*
 * Chooses between the PipeWire server and the simulated system from environment variables and from
 * whether a connection succeeds. The result carries a line to report; a null server in it means
 * the simulated system.
 */
#include "AudioSystemChoice.h"

#include <cstdlib>
#include <string_view>

#include "PipeWireAudioServer.h"

namespace pelorin::sim::pw {
namespace {

// An unset variable and an empty one look the same to the caller. The view points into the
// environment and does not own its text.
std::string_view variable(const char* name) {
  const char* value = std::getenv(name);
  return value ? std::string_view(value) : std::string_view();
}

}  // namespace

std::expected<AudioSystemChoice, std::string> chooseAudioSystem(const ClientFiles& files,
                                                                double answerTimeoutSeconds) {
  const std::string_view forced = variable("PELORIN_AUDIO_SYSTEM");
  if (!forced.empty() && forced != "pipewire" && forced != "simulated")
    return std::unexpected("PELORIN_AUDIO_SYSTEM must be \"pipewire\" or \"simulated\", not \"" + std::string(forced) +
                           "\"");
  if (forced == "simulated") return AudioSystemChoice{nullptr, "Audio system: simulated (PELORIN_AUDIO_SYSTEM)"};
  // Skipped when "pipewire" is forced, so that choice outranks a configured machine.
  if (forced.empty() && !variable("PELORIN_AUDIO_CONFIG").empty())
    return AudioSystemChoice{nullptr, "Audio system: simulated (PELORIN_AUDIO_CONFIG names the machine)"};

  PipeWireAudioServer::Options options;
  options.answerTimeoutSeconds = answerTimeoutSeconds;
  options.files = files;
  auto server = PipeWireAudioServer::connect(std::move(options));
  if (!server) {
    // A forced choice fails with an error; otherwise the same failure falls back to simulation and
    // its reason goes into the line.
    if (forced == "pipewire") return std::unexpected("PELORIN_AUDIO_SYSTEM=pipewire, but " + server.error());
    return AudioSystemChoice{nullptr, "Audio system: simulated (" + server.error() + ")"};
  }
  // Taken before the return moves the server away.
  std::string line = "Audio system: " + (*server)->description();
  return AudioSystemChoice{std::move(*server), std::move(line)};
}

}  // namespace pelorin::sim::pw
