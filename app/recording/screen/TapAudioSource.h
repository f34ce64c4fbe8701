#pragma once
// Sound for a screen recording taken from a recording tap while a capture
// runs: delivered every 10 ms as stereo float, each buffer stamped with the
// host time its sound was rendered (see TapClock), so it keeps its place
// against the picture across missed render periods and pauses.
// The engine registers two: its processed output (what it hands to the
// speakers, 48 kHz) and its microphone input (at the microphone's rate).
// When the tap yields nothing (the engine is stopped, no device, the
// microphone not yet running) silence fills in, so the track runs
// continuously with the picture.
#include <atomic>
#include <functional>
#include <thread>

#include "AudioSources.h"
#include "RecordingTap.h"

namespace pelorin::recording {

class TapAudioSource : public capture::AudioSource {
 public:
  struct Options {
    // The rate of what the tap carries, read when a capture starts.
    std::function<int()> sampleRate;
    // Told true when a capture starts reading and false when it stops, on
    // the thread that starts or stops it: the tap's writer can run only
    // while someone listens.
    std::function<void(bool active)> onActive;
    // The clock the render stamps are on, when it is not the host clock the
    // capture stamps with (a simulated one): its time now, in nanoseconds.
    std::function<std::int64_t()> renderClockNow;
  };

  explicit TapAudioSource(RecordingTap& tap, Options options = {}) : tap_(tap), options_(std::move(options)) {}
  ~TapAudioSource() override { stop(); }

  void start(Sink sink) override;
  void stop() override;

 private:
  void run(Sink sink, int rate, std::int64_t start);

  RecordingTap& tap_;
  Options options_;
  std::atomic<bool> running_{false};
  std::thread thread_;
};

}  // namespace pelorin::recording
