#pragma once
// The running program the main-view and sidebar pages show: the real audio
// engine on a simulated machine (the built driver installed in a temporary
// system root, a laptop's speakers, a headset and a microphone), a song
// playing through the virtual device and three applications in the driver's
// client list. Its audio clock and main queue are manual, so every run draws
// the same levels and spectrum. The control server's settings live in memory.
#include <QTemporaryDir>
#include <memory>

#include "ControlSettings.h"
#include "queue/ManualMainQueue.h"

namespace pelorin::audio {
class AudioEngine;
}
namespace pelorin::sim {
class AudioSystem;
class ManualAudioClock;
class SimulatedPlayer;
}  // namespace pelorin::sim

namespace pelorin::ui::gallery {

class GalleryMachine {
 public:
  // The one machine of the run, made on first use.
  static GalleryMachine& shared();
  // Ends the shared machine (before the application object goes).
  static void shutDown();

  ~GalleryMachine();

  audio::AudioEngine& engine() { return *engine_; }
  shell::ControlSettings& controlSettings() { return controlSettings_; }

  // A user at work: the equalizer on with a preset whose name holds "&",
  // the volume in boost under a limit above 100 %, balance to the left, the
  // headset chosen, reverb and separate left/right editing on, the control
  // API on, three applications playing.
  void showBusy();
  // The quiet states: the equalizer off, muted, bands edited away from any
  // preset ("Personalizado"), the microphone off, nothing playing.
  void showIdle();

  // Lets the engine hear the next moments of the song and its timers run.
  void run();

 private:
  GalleryMachine();
  void writeClients(bool playing);

  QTemporaryDir root_;
  std::unique_ptr<sim::ManualAudioClock> clock_;
  ManualMainQueue queue_;
  std::unique_ptr<sim::AudioSystem> system_;
  std::unique_ptr<audio::AudioEngine> engine_;
  std::shared_ptr<sim::SimulatedPlayer> song_;
  shell::MemoryControlSettings controlSettings_;
};

}  // namespace pelorin::ui::gallery
