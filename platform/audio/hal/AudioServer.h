#pragma once
// A real audio server behind the audio system. With one, the server's
// devices are the hardware (added and removed as the server announces
// them), its default roles are the system's, and the plug-in host's devices
// are published on the server, where applications play to them, and run on
// its cycle instead of paced threads of their own. Without one the audio
// system simulates all of this.
#include <memory>
#include <string>

#include "AudioTypes.h"
#include "ServerDevice.h"

namespace pelorin::sim {

class AudioSystem;

class AudioServer {
 public:
  virtual ~AudioServer() = default;

  // "PipeWire 0.3.65": what the log says the program runs on.
  virtual std::string description() const = 0;
  // A plug-in device as the server publishes it: a unit that plays to the
  // device joins the server's graph like any application (null when the
  // device is not published).
  virtual std::shared_ptr<ServerDevice> publishedDevice(AudioObjectID device) = 0;
  // Called once the audio system's tables and plug-in host exist: mirror
  // the server's devices and roles into `system`, publish the drivers.
  virtual void attach(AudioSystem& system) = 0;
  // Before the audio system goes: no call into it after this returns.
  virtual void detach() = 0;
  // Cycles of the server's data thread that never returned from a unit and
  // were let go (see UnitStream).
  virtual std::size_t cyclesLetGo() const = 0;
  // A client set a default role (scope::kOutput or scope::kInput) to
  // `device`; called with no lock of the audio system held.
  virtual void requestDefault(FourCC direction, AudioObjectID device) = 0;
};

}  // namespace pelorin::sim
