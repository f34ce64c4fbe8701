#pragma once
// The sound of the editor's preview: each clip's stretch of its file's audio,
// scheduled back to back on an audio graph that plays into the simulated
// system's default output. Decoding happens off the main thread (decode());
// the rest is main-thread only. Clips without sound are silent stretches.
#include <cstdint>
#include <memory>
#include <vector>

#include "AudioGraph.h"
#include "FrameSource.h"

namespace pelorin::sim {
class AudioSystem;
class AudioClock;
}  // namespace pelorin::sim

namespace pelorin::editor {

class PreviewSound {
 public:
  // One clip's sound: frames [first, first + count) of `data`, heard from
  // `timelineStart` seconds on.
  struct Piece {
    std::shared_ptr<const audiograph::AudioData> data;
    std::int64_t first = 0;
    std::int64_t count = 0;
    double timelineStart = 0;
  };
  struct Decoded {
    double sampleRate = 0;
    std::vector<Piece> pieces;
  };

  // Decodes the segments' sound, every file at the rate of the first one
  // that has sound. Any thread; unreadable sound is left out.
  static Decoded decode(const std::vector<PlayerSegment>& segments);

  // `system` may be null (no output: the graph can still be rendered offline).
  PreviewSound(sim::AudioSystem* system, sim::AudioClock& clock);
  ~PreviewSound();

  // Replaces what plays (stops first).
  void install(Decoded decoded);
  bool hasSound() const { return !pieces_.empty(); }
  // Plays the timeline from `seconds`, starting now.
  void start(double seconds);
  void stop();

  audiograph::AudioGraph& graph() { return graph_; }
  sim::AudioClock& clock() { return clock_; }

 private:
  sim::AudioSystem* system_;
  sim::AudioClock& clock_;
  audiograph::AudioGraph graph_;
  double rate_ = 48000;
  struct Voice {
    Piece piece;
    std::shared_ptr<audiograph::PlayerNode> player;
  };
  std::vector<Voice> pieces_;
  std::shared_ptr<audiograph::MixerNode> mixer_ = std::make_shared<audiograph::MixerNode>();
  bool startFailed_ = false;
};

}  // namespace pelorin::editor
