#pragma once
// The system audio of a screen recording: what the engine hands to the
// speakers, taken from a recording tap while a capture runs and delivered
// every 10 ms as 48 kHz stereo float, stamped on the host clock. When the
// engine renders nothing (stopped, or no device) silence fills in, so the
// sound track runs continuously with the picture.
#include <atomic>
#include <thread>

#include "AudioSources.h"
#include "RecordingTap.h"

namespace pelorin::recording {

class TapAudioSource : public capture::AudioSource {
 public:
  explicit TapAudioSource(RecordingTap& tap) : tap_(tap) {}
  ~TapAudioSource() override { stop(); }

  void start(Sink sink) override;
  void stop() override;

 private:
  void run(Sink sink);

  RecordingTap& tap_;
  std::atomic<bool> running_{false};
  std::thread thread_;
};

}  // namespace pelorin::recording
