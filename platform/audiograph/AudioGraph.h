#pragma once
// A small audio graph: player nodes that play scheduled segments of decoded
// audio from a common host time, one mixer node per player carrying a
// volume, and the main mix. The graph renders into the simulated audio
// system's default output device (start()) or, for tests, offline into a
// buffer at host times the caller chooses.
//
// Control calls (attach, connect, schedule, play, stop, volumes) come from
// the main thread. The render side never blocks: when a control call holds
// the graph, that block is rendered as silence.
#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "AudioClock.h"
#include "AudioTypes.h"

namespace pelorin::sim {
class AudioSystem;
class OutputUnit;
}  // namespace pelorin::sim

namespace pelorin::audiograph {

using sim::HostTime;

// Decoded audio: one plane of floats per channel at one rate.
struct AudioData {
  double sampleRate = 0;
  std::vector<std::vector<float>> planes;
  std::int64_t length() const { return planes.empty() ? 0 : static_cast<std::int64_t>(planes[0].size()); }
};

class MixerNode {
 public:
  void setOutputVolume(float volume) { volume_.store(volume, std::memory_order_relaxed); }
  float outputVolume() const { return volume_.load(std::memory_order_relaxed); }

 private:
  std::atomic<float> volume_{1.0f};
};

class PlayerNode {
 public:
  // Frames [start, start + count) of `data`, from host time `at` on.
  void scheduleSegment(std::shared_ptr<const AudioData> data, std::int64_t start, std::int64_t count, HostTime at);
  void play(HostTime at);
  // Drops what is scheduled.
  void stop();
  bool isPlaying() const { return playing_; }

 private:
  friend class AudioGraph;
  // Render side, under the graph's lock: adds this block's frames (times
  // `gain`) into left and right; the block starts at host time `blockStart`.
  void renderAdd(HostTime blockStart, double rate, std::uint32_t frames, float gain, float* left, float* right);

  std::shared_ptr<const AudioData> data_;
  std::int64_t next_ = 0;  // next frame of data_ to play
  std::int64_t end_ = 0;
  HostTime startAt_ = 0;
  bool playing_ = false;
};

class AudioGraph {
 public:
  AudioGraph();
  ~AudioGraph();

  void attach(const std::shared_ptr<PlayerNode>& player, const std::shared_ptr<MixerNode>& mixer);
  void detach(const std::shared_ptr<PlayerNode>& player);
  // The format of the main mix: its rate (2 channels, float).
  void setSampleRate(double rate);
  double sampleRate() const { return rate_; }
  // Calls made on nodes go through the graph so the render side sees them whole.
  template <typename F>
  void change(F&& f) {
    std::lock_guard lock(mutex_);
    f();
  }

  void prepare() {}
  // Plays into the default output device of `system`; false when the device
  // or its unit cannot be started.
  bool start(sim::AudioSystem& system);
  void stop();
  bool isRunning() const { return output_ != nullptr; }

  // Renders `frames` frames of the main mix starting at host time `at`
  // into interleaved stereo `out`.
  void render(HostTime at, std::uint32_t frames, float* out);

 private:
  static sim::Status renderOutput(void* refCon, std::uint32_t*, const sim::AudioTimeStamp* timeStamp, std::uint32_t,
                                  std::uint32_t frames, sim::AudioBufferList* data);

  struct Connection {
    std::shared_ptr<PlayerNode> player;
    std::shared_ptr<MixerNode> mixer;
  };
  static constexpr std::uint32_t kChunk = 1024;

  std::mutex mutex_;
  std::vector<Connection> connections_;
  double rate_ = 44100;
  std::array<float, kChunk> left_{};
  std::array<float, kChunk> right_{};
  std::unique_ptr<sim::OutputUnit> output_;
};

}  // namespace pelorin::audiograph
